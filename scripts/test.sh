#!/usr/bin/env bash
# Builds and runs every test: the fuzz targets for a bounded time, the
# manual page lint and the package checks, the whole suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the whole suite in the
# normal build and with clang and libc++.
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_SECONDS="${FUZZ_SECONDS:-60}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
corpus_root="$(mktemp -d)"
trap 'rm -rf "$corpus_root"' EXIT
for fuzzer in build-fuzz/*_fuzzer; do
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
ctest --preset sanitize

cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default
# The number conversions against the libraries' on one single in 61;
# NUMBER_CHECK_STRIDE=1 checks every one (some six CPU hours).
build/vureroz_number_check "${NUMBER_CHECK_STRIDE:-61}" "${NUMBER_CHECK_STRIDE:-61}"

# clang with libc++: the standard library of the web and macOS builds.
cmake --preset libcxx >/dev/null
cmake --build --preset libcxx
ctest --preset libcxx

bash scripts/test-windows.sh
bash scripts/test-web.sh
