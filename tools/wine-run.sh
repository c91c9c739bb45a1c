#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own, made on first use and kept.
#
# Usage: tools/wine-run.sh [--prefix DIR] [--x11] PROGRAM [ARGS...]
#   --prefix DIR  the Wine prefix (default: $SIBREL_WINEPREFIX, else ~/.cache/orvanel-sibrel/wine)
#   --x11         draw windows on $DISPLAY (a prefix of its own, DIR-x11); without it the prefix
#                 uses Wine's null graphics driver, so a program can make JUCE's hidden message
#                 window and run its message loop with no display at all.
# The exit status is the program's.
set -euo pipefail

prefix="${SIBREL_WINEPREFIX:-${HOME:-/tmp}/.cache/orvanel-sibrel/wine}"
graphics=null
while [ $# -gt 0 ]; do
    case "$1" in
        --prefix) prefix="$2"; shift 2 ;;
        --x11) graphics=x11; shift ;;
        *) break ;;
    esac
done
if [ $# -eq 0 ]; then
    echo "usage: $0 [--prefix DIR] [--x11] PROGRAM [ARGS...]" >&2
    exit 2
fi
if [ "$graphics" = x11 ]; then
    prefix="$prefix-x11"
fi
prefix="$(realpath -m "$prefix")" # Wine takes absolute prefixes only

export WINEPREFIX="$prefix"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: nothing here needs .NET or a browser, and Wine would ask to install them.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
export WINELOADER="$wine"

# One process makes the prefix; others started meanwhile (ctest -j) wait for it.
mkdir -p "$(dirname "$prefix")"
exec 9> "$prefix.lock"
flock 9
if [ ! -f "$prefix/.sibrel-ready" ]; then
    rm -rf "$prefix"
    log="$prefix.log"
    # Debian's Wine leaves its own fonts (Tahoma among them) out of a new prefix; Windows keeps
    # them in its Fonts folder, and so does the prefix here.
    if ! { "$wine" wineboot --init &&
           cp /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/" &&
           if [ "$graphics" = null ]; then
               "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
           fi &&
           wineserver -w; } > "$log" 2>&1; then
        cat "$log" >&2
        echo "wine-run: could not make the Wine prefix $prefix" >&2
        exit 1
    fi
    rm -f "$log"
    touch "$prefix/.sibrel-ready"
fi
flock -u 9
exec 9>&-

exec "$wine" "$@"
