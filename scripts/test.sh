#!/usr/bin/env bash
# Builds and runs every test: the fuzz targets for a bounded time, the
# manual page lint and the package checks, the whole suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the whole suite in the
# normal build and with clang and libc++, the Windows program under Wine and
# the web edition in headless Chromium;
# one line at the end tells what ran and passed.
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
log="$(mktemp)"
# The count of tests that ctest ran, summed over every run in the output of
# the command; the output goes on to the terminal as well.
counted() {
    "$@" 2>&1 | tee "$log"
    grep -oE 'tests failed out of [0-9]+' "$log" | awk '{sum += $5} END {print sum + 0}' >"$log.count"
}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
corpus_root="$(mktemp -d)"
trap 'rm -rf "$corpus_root" "$log" "$log.count"' EXIT
fuzzers=0
for fuzzer in build-fuzz/*_fuzzer; do
    fuzzers=$((fuzzers + 1))
    name="$(basename "$fuzzer")"
    mkdir -p "$corpus_root/$name"
    echo "== fuzzing $name for ${FUZZ_SECONDS}s"
    "$fuzzer" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 \
        -artifact_prefix="$corpus_root/$name-" "$corpus_root/$name" 2>&1 | tail -n 12
done

cmake --preset bench >/dev/null
cmake --build --preset bench

bash scripts/check-package.sh

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
counted ctest --preset sanitize
sanitized="$(cat "$log.count")"

cmake --preset default >/dev/null
cmake --build --preset default
counted ctest --preset default
normal="$(cat "$log.count")"
# The number conversions against the libraries' on one single in 61;
# NUMBER_CHECK_STRIDE=1 checks every one (some six CPU hours).
build/vureroz_number_check "${NUMBER_CHECK_STRIDE:-61}" "${NUMBER_CHECK_STRIDE:-61}"

# clang with libc++: the standard library of the web and macOS builds.
cmake --preset libcxx >/dev/null
cmake --build --preset libcxx
counted ctest --preset libcxx
libcxx="$(cat "$log.count")"

counted bash scripts/test-windows.sh
windows="$(cat "$log.count")"

bash scripts/test-web.sh 2>&1 | tee "$log"
web="$(grep -oE '^# pass [0-9]+' "$log" | awk '{print $3}')"

echo "test.sh: all passed in $((SECONDS / 60)) min $((SECONDS % 60)) s:" \
    "$fuzzers fuzz targets for ${FUZZ_SECONDS} s each, the benchmarks built," \
    "the manual page lint, the package check and lintian," \
    "$sanitized tests under the sanitizers, $normal tests in the normal build," \
    "the number conversions checked, $libcxx tests with clang and libc++," \
    "$windows Windows tests under Wine, ${web:-0} web edition tests in headless Chromium"
