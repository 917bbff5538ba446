#!/usr/bin/env bash
# One fuzz target's run, as ctest starts it in the fuzz build: FUZZ_SECONDS
# (default 60) from a writable corpus of its own in the build folder, seeded
# read-only from the repository's corpus folder where that exists, so that
# the run writes nothing into the repository; an input that fails is kept in
# the build folder. FUZZ_MERGE=1 then adds to the repository's folder what
# reaches new coverage.
#
# Usage: run.sh FUZZER SEEDS
set -euo pipefail
fuzzer="$1" seeds="$2"
name="$(basename "$fuzzer")"
build="$(dirname "$fuzzer")"
corpus="$build/corpus/$name"
rm -rf "$corpus"
mkdir -p "$corpus"
seedFolders=()
[ -d "$seeds" ] && seedFolders=("$seeds")
"$fuzzer" -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 \
    -artifact_prefix="$build/$name-" "$corpus" "${seedFolders[@]}"
if [ "${FUZZ_MERGE:-0}" = 1 ]; then
    mkdir -p "$seeds"
    "$fuzzer" -set_cover_merge=1 "$seeds" "$corpus" 2>&1 | tail -n 1
fi
