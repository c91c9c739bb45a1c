#!/usr/bin/env bash
# Runs a command with an X display: the caller's own when DISPLAY is set, otherwise a private
# virtual one (Xvfb) that lives as long as the command.
#
# A bare Xvfb has no window manager. JUCE looks some of the window manager's atoms up "only if
# they exist" and, finding none, sends atom 0 to the server, and that X error ends the process.
# So the atoms are created on the new display before the command starts.
set -euo pipefail

if [ -n "${DISPLAY:-}" ] && [ "${SIBREL_PRIVATE_DISPLAY:-0}" != 1 ]; then
    exec "$@"
fi

# The screen holds the hosted editor at 1x and, beside it, at a content scale of 2 (1920 × 1132).
number=$((90 + RANDOM % 400))
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
    number=$((number + 1))
done

Xvfb ":$number" -screen 0 2960x1200x24 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
export DISPLAY=":$number"

for _ in $(seq 100); do
    xprop -root >/dev/null 2>&1 && break
    sleep 0.05
done

atoms=(
    WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE
    _NET_SUPPORTED _NET_WM_NAME _NET_WM_PID _NET_WM_PING _NET_ACTIVE_WINDOW _NET_WM_ICON
    _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_DIALOG
    _NET_WM_WINDOW_TYPE_TOOLTIP _NET_WM_WINDOW_TYPE_COMBO _NET_WM_WINDOW_TYPE_DND
    _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_WM_STATE_SKIP_TASKBAR
    _NET_WM_STATE_ABOVE _NET_FRAME_EXTENTS _NET_WORKAREA _NET_WM_ALLOWED_ACTIONS
    _NET_WM_ACTION_RESIZE _NET_WM_ACTION_FULLSCREEN _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_CLOSE
    _MOTIF_WM_HINTS _WIN_HINTS KWM_WIN_DECORATION _KDE_NET_WM_WINDOW_TYPE_OVERRIDE
)
for atom in "${atoms[@]}"; do
    xprop -root -f "$atom" 8s -set "$atom" x
done

"$@"
