#!/usr/bin/env bash
# Builds and runs every test: the fuzz targets for a bounded time, the
# benchmarks built, the manual page lint and the package checks, the whole
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, then the whole
# suite in the normal build, the unit suites with clang and libc++, the
# Windows program under Wine and the web edition in headless Chromium;
# one line at the end tells what ran and passed, and the time of each step.
#
# FUZZ_SECONDS (default 60): the time given to each fuzz target.
# FUZZ_MERGE=1: merge what the fuzz run found into fuzz/corpus/ afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
export FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
# The cores this process may use: under taskset, that is its set.
cores="$(nproc)"
work="$(mktemp -d)"
# A step that fails ends the script; what it started beside that step ends
# too, each with all it started in turn (a process group of its own).
declare -A besidePid=()
endBeside() {
    local pid
    for pid in "${besidePid[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
}
trap 'endBeside; rm -rf "$work"' EXIT
times=()

# Runs a step and keeps its time for the summary.
step() {
    local name="$1" start="$SECONDS"
    shift
    "$@"
    echo "== $name: $((SECONDS - start)) s"
    times+=("$name $((SECONDS - start)) s")
}

build() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" "${@:2}"
}

# A test preset's run, its output on the terminal; the count of tests it ran
# is kept under the preset's name.
declare -A ran=()
tests() {
    ctest --preset "$1" "${@:2}" 2>&1 | tee "$work/ctest.out"
    ran[$1]="$(grep -oE 'tests failed out of [0-9]+' "$work/ctest.out" | awk '{print $5}')"
}

# Steps that spend their time waiting (on terminals, Wine, the browser,
# lintian) or that take only what the others leave idle run beside the
# rest, each into a file of its own; collect waits for them and shows each
# one whole, with its status and its own time. In a group of its own a step
# must not read the terminal, which would stop it: it reads nothing.
beside() {
    local name="$1"
    shift
    set -m
    (
        start="$SECONDS" status=0
        "$@" </dev/null >"$work/$name.out" 2>&1 || status=$?
        echo "$status $((SECONDS - start))" >"$work/$name.end"
    ) &
    set +m
    besidePid[$name]=$!
}
collect() {
    local name status seconds failed=""
    for name in "$@"; do
        wait "${besidePid[$name]}"
        unset "besidePid[$name]"
    done
    for name in "$@"; do
        read -r status seconds <"$work/$name.end"
        echo "== $name (exit status $status, $seconds s)"
        cat "$work/$name.out"
        times+=("$name $seconds s")
        [ "$status" -eq 0 ] || failed="$failed $name"
    done
    if [ -n "$failed" ]; then
        echo "test.sh: failed:$failed" >&2
        return 1
    fi
}

# The number conversions against the libraries' on one single in 61;
# NUMBER_CHECK_STRIDE=1 checks every one (some two and a half CPU hours).
# It runs from its build to the end under the idle policy, one thread a
# core, on what the other steps leave idle: at nice 19 with a thread for
# each of the machine's cores it still slowed the builds beside it by half
# on 2 cores.
step "number check build" build default --target vureroz_number_check
idle=(chrt --idle 0)
"${idle[@]}" true 2>/dev/null || idle=(nice -n 19)
stride="${NUMBER_CHECK_STRIDE:-61}"
beside "number check" "${idle[@]}" build/vureroz_number_check "$stride" "$stride" "$cores"

# The fuzz targets need nothing of each other: ctest runs them side by
# side, one core each.
step "fuzz build" build fuzz
step "fuzz" tests fuzz --parallel "$cores"

step "default build" build default
step "sanitize build" build sanitize
step "sanitize tests" tests sanitize
step "default tests" tests default
# clang with libc++, the standard library of the web and macOS builds: its
# presets build and run the unit suites alone.
step "libcxx build" build libcxx
step "libcxx tests" tests libcxx

# The page's figures are left out: beside the other steps they would
# measure those. The package check keeps no clock: it gives way.
export VUREROZ_WEB_FIGURES=0
beside windows bash scripts/test-windows.sh
beside web bash scripts/test-web.sh
beside "package check" nice -n 10 bash scripts/check-package.sh
step "windows, web and package side by side" collect windows web "package check"
windows="$(grep -oE '^== [0-9]+ Windows tests passed' "$work/windows.out" | awk '{print $2}')"
web="$(grep -oE '^# pass [0-9]+' "$work/web.out" | awk '{print $3}')"

step "the wait for the number check" collect "number check"

summary="$(printf ', %s' "${times[@]}")"
echo "test.sh: all passed in $((SECONDS / 60)) min $((SECONDS % 60)) s on $cores cores:" \
    "${ran[fuzz]} fuzz targets for ${FUZZ_SECONDS} s each, the benchmarks built," \
    "the manual page lint, the package check and lintian," \
    "${ran[sanitize]} tests under the sanitizers, ${ran[default]} tests in the normal build," \
    "the number conversions checked, ${ran[libcxx]} unit tests with clang and libc++," \
    "$windows Windows tests under Wine, ${web:-0} web edition tests in headless Chromium" \
    "(${summary#, })"
