#!/usr/bin/env bash
# Installs what building the program alone needs on a Debian machine: a C++
# compiler, CMake and Ninja. The tests need more: scripts/install-deps.sh.
set -euo pipefail
run_as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
run_as_root apt-get update -qq
run_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    cmake ninja-build g++ >/dev/null
