#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The tray menu's windows, used the way a person uses them: right-click on the
# tray icon, keys in the menu and the dialogs. Checks that the statistics
# window shows live counters, that a new icon set chosen in the settings is
# stored and shown in the tray, that the about box opens and closes, and that
# Exit saves the traffic history and ends the program with status 0.
#
#   dialogs_e2e.sh <folder holding flowtally and its nwsystray folder>
#
# Runs itself inside a private network namespace (only loopback, so the tray
# icon shows activity only when this script makes traffic) and a private X
# session with an XEmbed tray (tests/tools/xsession.sh). Where no namespace
# can be made it runs on the host's network and leaves out the one check that
# needs a quiet network: that the tray picture changes with the icon set.
# Every wait is bounded.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)

bin=${1:?usage: dialogs_e2e.sh <bin folder>}
source "$here/../tools/netns.sh"
run_in_own_netns --host xembed --or-host "$0" "$@"

source "$(dirname "${BASH_SOURCE[0]}")/../tools/fail.sh"
step() { echo "--- $*"; }

source "$(dirname "${BASH_SOURCE[0]}")/../tools/wait.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../tools/settings.sh"
source "$(dirname "${BASH_SOURCE[0]}")/xembed_menu.sh"

work=$FT_XSESSION_DIR/work
shots=${FT_E2E_SHOTS:-$work/shots}
fail_shot=$shots/failure.png
mkdir -p "$work/app" "$shots"
# A portable copy: settings.ini and bandwidth.log land beside the program.
cp -r "$bin/flowtally" "$bin/nwsystray" "$work/app/" || fail "cannot copy the program from $bin"
ini=$work/app/settings.ini
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The traffic made here goes over loopback, so the periods count it too.
write_settings "$ini" GENERAL.Desktop=1 GENERAL.Value=0 COUNTING.Interfaces=all

"$work/app/flowtally" >"$work/app.log" 2>&1 &
pid=$!

icon_picture() { window_shot "$icon" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1; }
# The picture while nothing is sent or received: the same over half a second.
idle_picture() {
    local a b
    a=$(icon_picture) && sleep 0.5 && b=$(icon_picture) && [[ "$a" == "$b" ]] && echo "$a"
}

# window_shot <window> <output>: the window's pixels as the screen shows them.
window_shot() {
    local info x y w h
    info=$(xwininfo -id "$1") || return 1
    x=$(awk '/Absolute upper-left X:/ {print $NF}' <<<"$info")
    y=$(awk '/Absolute upper-left Y:/ {print $NF}' <<<"$info")
    w=$(awk '/Width:/ {print $NF}' <<<"$info")
    h=$(awk '/Height:/ {print $NF}' <<<"$info")
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$2"
}

# Makes TCP traffic on loopback: connections refused by a closed port.
make_traffic() {
    local i
    for i in 1 2 3 4 5; do
        (exec 3<>/dev/tcp/127.0.0.1/9) 2>/dev/null
    done
}

step "the icon docks"
wait_until 100 find_icon || fail "no tray icon appeared"
wait_until 50 icon_settled || fail "the tray icon did not settle"

step "right-click opens the menu; Bandwidth Statistics shows live counters"
choose s
wait_until 50 visible_window "Bandwidth Statistics" || fail "the statistics window did not open"
stats=$(visible_window "Bandwidth Statistics")
sleep 0.6
before=$(window_shot "$stats" rgb:- | md5sum)
changed() {
    make_traffic
    [[ "$(window_shot "$stats" rgb:- | md5sum)" != "$before" ]]
}
wait_until 50 changed || fail "the statistics window did not change while TCP counters grew"
window_shot "$stats" "$shots/stats-window.png"

step "Settings: another icon set, OK"
grep -qi '^Icon=1' "$ini" 2>/dev/null && fail "the settings file already holds Icon=1"
idle_before=
if [[ -n "$FT_NETNS" ]]; then
    wait_until 50 idle_picture || fail "the tray icon does not come to rest"
    idle_before=$(idle_picture)
fi
choose t
wait_until 50 visible_window "Bandwidth Settings" || fail "the settings dialog did not open"
settings=$(visible_window "Bandwidth Settings")
window_shot "$settings" "$shots/settings-dialog.png"
# Launch, Desktop, Bandwidth, On top, period list, interface list, icon sets.
xdotool key --delay 60 Tab Tab Tab Tab Tab Tab Down
sleep 0.2
xdotool key alt+o
wait_until 50 window_gone "$settings" || fail "OK did not close the settings dialog"
wait_until 30 grep -q '^Icon=1' "$ini" || fail "settings.ini does not hold Icon=1: $(grep -A1 ICONS "$ini")"
new_icon() {
    local p
    p=$(idle_picture) && [[ -n "$p" && "$p" != "$idle_before" ]]
}
if [[ -n "$FT_NETNS" ]]; then
    wait_until 30 new_icon || fail "the tray icon did not change to the new set"
fi

step "About opens the about box; Enter presses OK"
choose a
wait_until 50 visible_window "About Flowtally" || fail "the about box did not open"
about=$(visible_window "About Flowtally")
window_shot "$about" "$shots/about-box.png"
xdotool key Return
wait_until 50 window_gone "$about" || fail "the about box did not close"

step "Exit saves the history and ends the program with status 0"
grep -q '^SentToday=[1-9]' "$ini" && fail "history saved before Exit"
choose e
ended() { ! kill -0 "$pid" 2>/dev/null; }
wait_until 100 ended || fail "the program did not end after Exit"
wait "$pid"
status=$?
pid=
((status == 0)) || fail "exit status $status"
grep -q '^SentToday=[1-9]' "$ini" || fail "Exit did not save the traffic made: $(grep -A12 HYSTORY "$ini")"
grep -q '^RecvToday=[1-9]' "$ini" || fail "Exit did not save the traffic made"
echo "PASS"
