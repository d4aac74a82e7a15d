#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs a copy of build/bin in an X session of tests/tools/xsession.sh that has
# no tray host, and checks from outside the process:
#   with no tray to hide into, the close box saves the history and ends the
#   program with status 0;
#   a tray that starts later (trayer, XEmbed) brings hiding back: the close box
#   then only hides the window, and SIGTERM still saves and ends with 0.
#
#   close_without_tray_e2e.sh <build/bin folder> <wm_close helper>
set -uo pipefail

bin_dir=$1
wm_close=$2
here=$(dirname "${BASH_SOURCE[0]}")
xsession="$here/../tools/xsession.sh"

fail() {
    echo "FAIL: $*" >&2
    if [[ -n "$app_pid" ]] && kill -0 "$app_pid" 2>/dev/null; then
        echo "the program is still running ($(grep State /proc/$app_pid/status)); shown windows:" >&2
        for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
            echo "  $w \"$(xdotool getwindowname "$w")\"" >&2
        done
        [[ -n "${FT_DEBUG_SHOT:-}" ]] && import -window root "$FT_DEBUG_SHOT"
        [[ -n "${FT_DEBUG_STACK:-}" ]] && gdb -p "$app_pid" -batch -ex 'thread apply all bt' >&2 2>/dev/null
    fi
    [[ -f "$work/app.log" ]] && { echo "--- program output" >&2; cat "$work/app.log" >&2; }
    exit 1
}
source "$here/app_session.sh"
source "$here/tray_tools.sh"
app_session_start "$bin_dir" || fail "cannot copy $bin_dir"

window_visible() { xdotool search --onlyvisible --name '^Bandwidth Information$' | grep -q .; }
window_hidden() { ! window_visible; }

# Asks the window manager's way for a close, as the close box does.
close_window() {
    local window
    window=$(xdotool search --onlyvisible --name '^Bandwidth Information$' | head -n1)
    [[ -n "$window" ]] || return 1
    "$wm_close" "$window" || return 1
    wait_until 100 "$@"
}
program_ended() { ! kill -0 "$app_pid" 2>/dev/null; }

start_program() {
    write_tray_settings "$ini"
    "$work/bin/flowtally" >"$work/app.log" 2>&1 &
    app_pid=$!
    wait_until 150 window_visible || fail "the main window was not shown at start"
}

# 1. No tray host at all.
start_program
close_window program_ended || fail "the close box did not end the program without a tray"
app_wait_exit 100 || fail "the program did not end"
((status == 0)) || fail "exit status $status after the close box"
old_history_saved "$ini"
echo "no tray: the close box saved and ended with 0"

# 2. A tray that starts after the program.
start_program
FT_TRAY_HOST=xembed "$xsession" restart-host || fail "trayer did not start"
FT_TRAY_HOST=xembed tray_icon_centre >/dev/null || fail "the icon did not dock in the tray that started later"
close_window window_hidden || fail "the close box did not hide the window once a tray was running"
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "the close box ended the program although a tray was running"
kill -TERM "$app_pid"
app_wait_exit 100 || fail "the program did not end within 10 s of SIGTERM"
((status == 0)) || fail "exit status $status after SIGTERM"
old_history_saved "$ini"
echo "PASS"
