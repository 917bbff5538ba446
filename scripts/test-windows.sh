#!/usr/bin/env bash
# Cross-builds the Windows program and runs its tests under Wine: the
# in-process suites, then the end-to-end tests, whose harness runs here and
# starts vureroz.exe on a pseudo-terminal; then makes the ZIP package and
# checks what it holds. Wine gets a prefix of its own for the run, in a
# temporary folder, never in the home directory.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset windows >/dev/null
cmake --build --preset windows

WINEPREFIX="$(mktemp -d)"
# Wine turns Windows names into Unix ones through the locale's character set:
# in the C locale a name such as HÉROS.VOQ has no Unix form at all.
export WINEPREFIX WINEDEBUG=-all LC_ALL=C.UTF-8
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX" "$WINEPREFIX.log"' EXIT
# Wine's own chatter is left out, but not when a step fails: then it is all
# there is to go by. A file, not a pipe: what Wine starts in the background
# would hold a pipe open.
quietly() {
    if ! "$@" >"$WINEPREFIX.log" 2>&1; then
        cat "$WINEPREFIX.log" >&2
        echo "test-windows.sh: failed: $*" >&2
        return 1
    fi
}
# On a freshly installed system the set-up of Wine once failed without a
# word and passed when run again: the boot gets a second try.
quietly wineboot --init || { wineserver -k 2>/dev/null || true; quietly wineboot --init; }
# The prefix's services go on starting after wineboot; until they have
# settled, the first key a console reads (Wine's console maps keys through
# its desktop) can take seconds.
wineserver -w
# One server for all the tests' starts of Wine. The prefix's services start
# again with the next program, here, and not inside a test, whose output
# they would hold open.
wineserver -p
# Tests show paths on one row of 80 columns, which the prefix's own
# temporary folder (C:\users\...\Temp) would fill: a short one, as /tmp is.
mkdir -p "$WINEPREFIX/drive_c/T"
quietly wine reg add 'HKCU\Environment' /v TMP /t REG_SZ /d 'C:\T' /f

# A crash ends as it does on Windows with no debugger set up: Wine's own
# would print its report over the console the tests look at.
quietly wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger \
    /t REG_SZ /d 'cmd.exe /c exit %ld %ld' /f

ctest --preset windows

# The harness compares with the program built for this machine: the
# default build's, brought up to date, where there is one; else its own.
host=""
if [ -f build/CMakeCache.txt ]; then
    cmake --build build --target vureroz
    host="$PWD/build/vureroz"
fi
cmake --preset windows-e2e -DVUREROZ_HOST_PROGRAM="$host" >/dev/null
cmake --build --preset windows-e2e
ctest --preset windows-e2e
# The tests as GoogleTest counts them: ctest counts each in-process suite,
# which runs whole in one start of Wine, as one.
passedTests() {
    grep -hoE '^\[  PASSED  \] [0-9]+ tests?\.' "$1/Testing/Temporary/LastTest.log" |
        awk '{sum += $4} END {print sum + 0}'
}
echo "== $(( $(passedTests build-windows) + $(passedTests build-windows-e2e) )) Windows tests passed under Wine"

(cd build-windows && cpack -G ZIP >/dev/null)
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)"
package="build-windows/vureroz-$version-win64.zip"
# The package holds one folder with the program and its documents.
listing="$(unzip -Z1 "$package" | grep -v '/$' | sed 's|^[^/]*/||' | sort)"
expected="$(printf '%s\n' vureroz.exe README.TXT VUREROZ.TXT LICENSE.TXT hero.voq | sort)"
if [ "$listing" != "$expected" ]; then
    echo "$package holds:" >&2
    echo "$listing" >&2
    exit 1
fi
unpacked="$(mktemp -d)"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX" "$WINEPREFIX.log" "$unpacked"' EXIT
unzip -q "$package" -d "$unpacked"
# The guide for Notepad: every line ends in CR LF, and no CR stands alone.
# It is the guide for Windows: the common sections 1 to 10, then those of
# docs/VUREROZ-WINDOWS.TXT, numbered on from 11, none wider than 80
# columns; nothing of Linux (its files, the manual page, the terminal's
# settings, signals), and the reasons in Windows' own words.
guide="$(find "$unpacked" -name VUREROZ.TXT)"
if [ "$(grep -c $'\r$' "$guide")" != "$(wc -l <"$guide")" ] ||
        ! cmp -s <(tr -d '\r' <"$guide" | sed -n '/^11\. /,$p') docs/VUREROZ-WINDOWS.TXT ||
        ! cmp -s <(tr -d '\r' <"$guide" | sed -n '1,/^3\. /p') <(sed -n '1,/^3\. /p' docs/VUREROZ.TXT); then
    echo "$package: VUREROZ.TXT is not the guide for Windows with CR LF line ends" >&2
    exit 1
fi
sections="$(tr -d '\r' <"$guide" | sed -n 's/^\([0-9][0-9]*\)\. [A-Z].*/\1/p' | tr '\n' ' ')"
if [ "$sections" != "$(seq -s ' ' 1 15) " ]; then
    echo "$package: VUREROZ.TXT has the sections $sections, not 1 to 15 in order" >&2
    exit 1
fi
if tr -d '\r' <"$guide" | grep -nE 'locale|/usr/|/etc/|vureroz\(1\)|man(ual)? page|man vureroz|TERM=|COLORTERM|stty|ESCDELAY|kill|SIG[A-Z]|Permission denied|No such file|examples/|(^|[^[:alnum:]])(cp|sudo|apt)[[:space:]]|~/' >&2 ||
        tr -d '\r' <"$guide" | awk 'length > 80 {print FNR": "$0; bad = 1} END {exit !bad}' >&2; then
    echo "$package: VUREROZ.TXT holds the lines above, which are not for Windows" >&2
    exit 1
fi
if ! grep -qF '"Access is denied"' "$guide"; then
    echo "$package: VUREROZ.TXT does not quote Windows' own \"Access is denied\"" >&2
    exit 1
fi
license="$(find "$unpacked" -name LICENSE.TXT)"
if [ "$(grep -c $'\r$' "$license")" != "$(wc -l <"$license")" ] ||
        ! cmp -s <(tr -d '\r' <"$license") LICENSE; then
    echo "$package: LICENSE.TXT is not the LICENSE with CR LF line ends" >&2
    exit 1
fi
# The README for Windows players, for Notepad too: CR LF, the Windows way to
# put the backup back, and nothing of Linux (its commands, the build folder,
# the picture that only the repository holds).
readme="$(find "$unpacked" -name README.TXT)"
if [ "$(grep -c $'\r$' "$readme")" != "$(wc -l <"$readme")" ] ||
        ! cmp -s <(tr -d '\r' <"$readme") docs/README-WINDOWS.TXT; then
    echo "$package: README.TXT is not docs/README-WINDOWS.TXT with CR LF line ends" >&2
    exit 1
fi
# What a Windows player stumbles on first: a start inside the ZIP, the
# warning of the first start, the window that closes once the save is done,
# the game that holds the file, where a typed name goes, the backup.
while IFS='|' read -r topic text; do
    if ! tr -d '\r' <"$readme" | tr '\n' ' ' | tr -s ' ' | grep -qF -- "$text"; then
        echo "$package: README.TXT does not tell $topic (\"$text\")" >&2
        exit 1
    fi
done <<'TOPICS'
to extract the ZIP first|Extract All...
what SmartScreen's first-start warning is|"Windows protected your PC": SmartScreen
that the window closes once a save is done|the window closes as soon as the save is done
to close the game first (a sharing violation)|being used by another process" (a sharing violation)
where a name typed at "save as" goes|goes into the program's current folder
how to put the backup back on Windows|copy /y HERO.VOQ.bak HERO.VOQ
TOPICS
if grep -nE '(^|[^[:alnum:]])(cp|bash|sh|sudo|apt|cmake|ls)[[:space:]]|build[-a-z]*/|scripts/|\.png|!\[|```' \
            "$readme" >&2; then
    echo "$package: README.TXT holds the lines above, which are not for Windows" >&2
    exit 1
fi
if ! cmp -s "$(find "$unpacked" -name hero.voq)" examples/hero.voq; then
    echo "$package: hero.voq is not the sample" >&2
    exit 1
fi
# KERNEL32, ADVAPI32 (the backup's security descriptor; it loads no USER32)
# and the C run-time only: a console program that loads USER32 or GDI32
# (SHELL32 brings both) is not told of a log-off or a shut-down.
imports="$(x86_64-w64-mingw32-objdump -p build-windows/vureroz.exe |
    sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'a-z' 'A-Z' | sort | tr '\n' ' ')"
if [ "$imports" != "ADVAPI32.DLL KERNEL32.DLL MSVCRT.DLL " ]; then
    echo "vureroz.exe imports $imports; it may import ADVAPI32.DLL, KERNEL32.DLL and MSVCRT.DLL only" >&2
    exit 1
fi
# The manifest is the program's first resource: long paths, the systems it
# was made for, well-formed (Windows refuses to start a program whose
# manifest it cannot read).
manifest="$(x86_64-w64-mingw32-windres -i build-windows/vureroz.exe -O rc |
    sed -n '/^1 24 /,/^END/{s/^  "\(.*\)"$/\1/p}' | sed 's/""/"/g; s/\\n$//')"
if ! grep -q '<longPathAware [^>]*>true</longPathAware>' <<<"$manifest" ||
        ! grep -q '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' <<<"$manifest" ||
        ! python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parseString(sys.stdin.read())' \
            <<<"$manifest"; then
    echo "vureroz.exe: no well-formed manifest with longPathAware and Windows 10 in it" >&2
    exit 1
fi
# ASLR with high entropy, no-execute data, and relocations to move the image
# with (a set DYNAMIC_BASE means nothing without them).
headers="$(x86_64-w64-mingw32-objdump -p build-windows/vureroz.exe)"
for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    if ! grep -q "^[[:space:]]*$flag\$" <<<"$headers"; then
        echo "vureroz.exe: the PE header lacks $flag in its DllCharacteristics" >&2
        exit 1
    fi
done
if ! grep -Eq '^Entry 5 [0-9a-f]+ 0*[1-9a-f][0-9a-f]* Base Relocation Directory' <<<"$headers" ||
        (( $(sed -n 's/^Characteristics[[:space:]]*0x//p' <<<"$headers" | sed -n 1p | sed 's/^/0x/') & 1 )); then
    echo "vureroz.exe: the image has no relocations" >&2
    exit 1
fi
# The version resource, which Explorer shows in Properties, Details: the
# project's version in both its forms.
resources="$(x86_64-w64-mingw32-windres -i build-windows/vureroz.exe -O rc)"
if ! grep -qE "^ *FILEVERSION ${version//./, }, 0\$" <<<"$resources" ||
        ! grep -qF "VALUE \"ProductVersion\", \"$version\"" <<<"$resources" ||
        ! grep -qF 'VALUE "OriginalFilename", "vureroz.exe"' <<<"$resources"; then
    echo "vureroz.exe: no version resource of version $version" >&2
    exit 1
fi
# The stack protector, as in the Linux build: functions with arrays on the
# stack check their guard on the way out.
guarded="$(x86_64-w64-mingw32-objdump -d build-windows/vureroz.exe | grep -c 'call.*<__stack_chk_fail>' || true)"
if (( guarded < 10 )); then
    echo "vureroz.exe: $guarded calls of __stack_chk_fail; it is built without the stack protector" >&2
    exit 1
fi
stripped="$(mktemp)"
x86_64-w64-mingw32-strip -o "$stripped" build-windows/vureroz.exe
size="$(stat -c %s "$stripped")"
rm -f "$stripped"
echo "== vureroz.exe: $size bytes stripped"
if (( size > 450000 )); then
    echo "vureroz.exe: $size bytes stripped, more than the 450,000 it may take" >&2
    exit 1
fi
echo "== $package: $(stat -c %s "$package") bytes"
