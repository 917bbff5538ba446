#!/bin/sh
# Runs a Windows program under Wine. Wine would otherwise make its prefix in
# the user's home; the caller chooses one (scripts/test-windows.sh makes a temporary
# one per run).
if [ -z "${WINEPREFIX:-}" ]; then
    echo "wine-run.sh: set WINEPREFIX to a Wine prefix made for this run" >&2
    exit 125
fi
export WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$@"
