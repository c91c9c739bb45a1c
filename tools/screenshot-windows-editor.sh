#!/usr/bin/env bash
# Opens the Windows build's editor in a real window under Wine on a virtual X display (Xvfb),
# through JUCE's VST3 hosting as a DAW does, and saves a screenshot of the window:
# BUILD_DIR/editor-window.png unless OUT is given. The picture is taken once the window is on
# screen and has been redrawn (sibrel_show_editor says so), not after a fixed wait. Fails when
# no window appears or it shows a single flat colour. Rerun it after any editor change and
# look at the picture: Wine draws text with its own fonts, so it is no reference for the look
# on Windows.
#
# Usage: tools/screenshot-windows-editor.sh [BUILD_DIR] [OUT]   (default: build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."

windows="${1:-build-windows}"
out="${2:-$windows/editor-window.png}"
program="$windows/tests/sibrel_show_editor.exe"

if [ "${SIBREL_ON_VIRTUAL_DISPLAY:-}" != 1 ]; then
    if [ ! -f "$program" ]; then
        echo "screenshot-windows-editor: $program is not built (tools/build-windows.sh)" >&2
        exit 1
    fi
    SIBREL_ON_VIRTUAL_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x900x24" bash "$0" "$windows" "$out"
fi

work="$(mktemp -d "$windows/.editor-window-XXXXXX")"
log="$work/log"
trap 'rm -rf "$work"' EXIT

tools/wine-run.sh --x11 --prefix "$windows/wine" "$program" "$work/stop" > "$log" 2>&1 &
pid=$!

stop_program() {
    touch "$work/stop"
    wait "$pid" || true
}

# Up to two minutes for the window: a new Wine prefix is made on first use.
for _ in $(seq 1200); do
    if grep -q '^shown' "$log"; then
        break
    fi
    if ! kill -0 "$pid" 2> /dev/null; then
        echo "screenshot-windows-editor: the program ended without showing the editor:" >&2
        cat "$log" >&2
        exit 1
    fi
    sleep 0.1
done
if ! grep -q '^shown' "$log"; then
    stop_program
    echo "screenshot-windows-editor: no editor window appeared" >&2
    cat "$log" >&2
    exit 1
fi

window="$(xwininfo -root -tree | awk '/"Orvanel Sibrel"/ { print $1; exit }')"
import -window "${window:-root}" "$work/window.png"
stop_program

colours="$(convert "$work/window.png" -format %k info:)"
geometry="$(identify -format '%wx%h' "$work/window.png")"
mv "$work/window.png" "$out"
echo "Editor window ($(sed -n 's/^shown //p' "$log") editor, ${geometry} window, $colours colours): $out"
if [ "$colours" -lt 16 ]; then
    echo "screenshot-windows-editor: the window shows almost nothing ($colours colours)" >&2
    exit 1
fi
