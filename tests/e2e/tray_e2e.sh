#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs a copy of build/bin in the X session that tests/tools/xsession.sh made
# (StatusNotifierItem host) and checks, from outside the process:
#   the icon docks; its tip shows the period chosen in settings.ini; the close
#   box only hides the window; a double click on the icon shows it again, and
#   it takes keys and clicks;
#   the quit signal (SIGTERM unless given) saves the history into
#   settings.ini and ends the program with status 0.
#
#   tray_e2e.sh <build/bin folder> <wm_close helper> [TERM|INT|HUP]
set -uo pipefail

bin_dir=$1
wm_close=$2
signal=${3:-TERM}

fail() {
    echo "FAIL: $*" >&2
    for w in $(xdotool search --name 'Bandwidth' 2>/dev/null); do
        echo "window $w \"$(xdotool getwindowname "$w")\": $(xwininfo -id "$w" | grep 'Map State')" >&2
    done
    [[ -f "$work/app.log" ]] && { echo "--- program output" >&2; cat "$work/app.log" >&2; }
    exit 1
}
source "$(dirname "${BASH_SOURCE[0]}")/app_session.sh"
source "$(dirname "${BASH_SOURCE[0]}")/tray_tools.sh"
app_session_start "$bin_dir" || fail "cannot copy $bin_dir"
# Total chosen for the first tab and the tip; 5 MB received, 1 MB sent so far.
write_tray_settings "$work/bin/settings.ini"

"$work/bin/flowtally" >"$work/app.log" 2>&1 &
app_pid=$!

window_visible() { xdotool search --onlyvisible --name '^Bandwidth Information$' | grep -q .; }

wait_until 150 our_item || fail "the tray icon did not dock within 15 s"
item=$(our_item)
service=${item%%/*}
path=/${item#*/}
echo "docked as $service$path"

wait_until 100 window_visible || fail "the main window was not shown at start"

tip() {
    dbus-send --session --print-reply=literal --dest="$service" "$path" org.freedesktop.DBus.Properties.Get \
        string:org.kde.StatusNotifierItem string:ToolTip
}
tip_shows_total() { tip | tr -d '\r' | grep -q 'Recv: 5.0 MB' && tip | grep -q 'Sent: 1.0 MB' && tip | grep -q Flowtally; }
wait_until 50 tip_shows_total || fail "the tip does not show the Total period: $(tip)"

# The close box hides the window; the program and its icon stay.
window=$(xdotool search --onlyvisible --name '^Bandwidth Information$' | head -n1)
window_hidden() { ! xdotool search --onlyvisible --name '^Bandwidth Information$' | grep -q .; }
"$wm_close" "$window" || fail "could not send the close request"
wait_until 100 window_hidden || fail "the close box did not hide the window"
kill -0 "$app_pid" 2>/dev/null || fail "the close box ended the program"
our_item >/dev/null || fail "the icon went away with the window"

# Two activations in quick succession are the host's double click.
activate() {
    dbus-send --session --type=method_call --dest="$service" "$path" org.kde.StatusNotifierItem.Activate \
        int32:700 int32:20
}
activate && activate
wait_until 50 window_visible || fail "a double click on the icon did not show the window"

# Shown again, the window (its native window made anew) takes keys and
# clicks: the History tab by its key, then Today's Reset button, which asks
# first; Escape answers No.
question_shown() { xdotool search --onlyvisible --name '^Reset the Total Counter$' | grep -q .; }
window=$(xdotool search --onlyvisible --name '^Bandwidth Information$' | head -n1)
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key alt+h
xdotool mousemove --window "$window" 167 144 click 1
wait_until 50 question_shown || fail "the window shown again did not answer the key and the click"
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Reset the Total Counter$' | head -n1)" 2>/dev/null
xdotool key Escape
wait_until 50 bash -c '! xdotool search --onlyvisible --name "^Reset the Total Counter\$" | grep -q .' ||
    fail "Escape did not close the question"

kill "-$signal" "$app_pid"
app_wait_exit 100 || fail "the program did not end within 10 s of SIG$signal"
((status == 0)) || fail "exit status $status after SIG$signal"

# The old day and month were rolled over at start and the history saved.
grep -q '^DateMonth=[0-9]' "$ini" || fail "no history in settings.ini"
grep -q '^DateToday=1/1/2020' "$ini" && fail "DateToday was not saved: $(cat "$ini")"
grep -Eq '^RecvTotal=[0-9]+' "$ini" || fail "RecvTotal missing"
recv_total=$(sed -n 's/^RecvTotal=//p' "$ini" | tr -d '\r')
((recv_total >= 5242880)) || fail "RecvTotal went down: $recv_total"
grep -q '^Value=3' "$ini" || fail "the settings were changed"
dbus-send --session --print-reply=literal --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems | grep -q "$service" && fail "the icon is still registered"
echo "PASS"
