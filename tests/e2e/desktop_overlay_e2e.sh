#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The desktop overlay used the way a person uses it, in a private X session with
# an XEmbed tray (trayer) and a private network namespace:
#   with "Show Desktop on start" ticked and "Show Bandwidth on start" not, the
#   program starts with the overlay and its tray icon only;
#   the icon's menu item "Bandwidth Desktop" closes and opens it;
#   the overlay is a 312 x 213 window at opacity 150/255 that no taskbar lists;
#   its download speed follows real traffic (ping over a veth pair);
#   a drag with the left button moves it, a right click gives the icon's menu,
#   a double click shows the main window;
#   after Exit and a new start it opens where it was dragged to.
#
#   desktop_overlay_e2e.sh <build/bin folder>
#
# Needs root for the namespaces (skipped with 77 otherwise). Every wait is
# bounded.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)

bin=${1:?usage: desktop_overlay_e2e.sh <bin folder>}
# The program, the X server and the tray share one new network namespace, so
# the only traffic the program counts is the traffic made here.
source "$here/../tools/netns.sh"
run_in_own_netns --host xembed "$0" "$@"

pid=
source "$here/../tools/fail.sh"
fail_shot=${TMPDIR:-/tmp}/desktop_overlay_e2e.png
step() { echo "--- $*"; }
ping_pid=
cleanup() {
    [[ -n "$ping_pid" ]] && kill "$ping_pid" 2>/dev/null
    [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null
}
trap cleanup EXIT

source "$here/../tools/wait.sh"
source "$here/xembed_menu.sh"
source "$here/../tools/settings.sh"

# The far end of a veth pair lives in a namespace of its own; link-local
# addresses only.
netns_peer ftov0 169.254.61.1/30 ftov1 169.254.61.2/30 || fail "cannot make the veth pair"

work=$FT_XSESSION_DIR/work
mkdir -p "$work/app"
cp -r "$bin/flowtally" "$bin/nwsystray" "$work/app/" || fail "cannot copy the program from $bin"
ini=$work/app/settings.ini
write_settings "$ini" GENERAL.Desktop=1 GENERAL.Bandwidth=0 GENERAL.Value=0

overlay_window() { xdotool search --all --onlyvisible --pid "$pid" --name '^Bandwidth Desktop' 2>/dev/null | head -n1; }
geometry() { xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)='; }
# The download speed the overlay shows, in whole KB/s (its title says the
# same as its face).
down_speed() { xdotool getwindowname "$1" | sed -n 's/.*down \([0-9]*\)[.,]\{0,1\}[0-9]* KB\/s.*/\1/p'; }
main_shown() { [[ -n "$(visible_window 'Bandwidth Information')" ]]; }

start_program() {
    "$work/app/flowtally" >>"$work/app.log" 2>&1 &
    pid=$!
    wait_until 100 find_icon || fail "no tray icon appeared"
    wait_until 50 icon_settled || fail "the tray icon did not settle"
    wait_until 50 overlay_window || fail "the overlay was not opened at start"
    overlay=$(overlay_window)
}

step "start: the overlay and the icon, no main window"
start_program
main_shown && fail "the main window was shown although Show Bandwidth on start is off"

step "the menu item closes and opens it"
choose d
wait_until 30 window_gone "$overlay" || fail "Bandwidth Desktop did not close the overlay"
choose d
wait_until 30 overlay_window || fail "Bandwidth Desktop did not open the overlay"
overlay=$(overlay_window)

step "312 x 213, opacity 150/255, no taskbar entry"
eval "$(geometry "$overlay")"
((WIDTH == 312 && HEIGHT == 213)) || fail "the overlay is ${WIDTH}x$HEIGHT"
opacity=$(xprop -id "$overlay" _NET_WM_WINDOW_OPACITY | awk '{print $NF}')
# 150/255 of 0xffffffff.
((opacity == 2526451350)) || fail "_NET_WM_WINDOW_OPACITY is '$opacity'"
xprop -id "$overlay" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR ||
    fail "no _NET_WM_STATE_SKIP_TASKBAR: $(xprop -id "$overlay" _NET_WM_STATE)"
xprop -id "$overlay" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_UTILITY ||
    fail "not a utility window: $(xprop -id "$overlay" _NET_WM_WINDOW_TYPE)"
xprop -id "$overlay" _MOTIF_WM_HINTS >/dev/null || fail "no frame hints"

step "the download speed follows traffic over the veth pair"
quiet_speed() { local s; s=$(down_speed "$overlay"); [[ -n "$s" ]] && ((s < 5)); }
wait_until 100 quiet_speed || fail "the overlay shows traffic on a quiet network: $(xdotool getwindowname "$overlay")"
# About 20 echo requests of 16000 bytes a second each way: some 300 KB/s.
ping -q -i 0.05 -s 16000 169.254.61.2 >/dev/null 2>&1 &
ping_pid=$!
busy_speed() { local s; s=$(down_speed "$overlay"); [[ -n "$s" ]] && ((s >= 60)); }
wait_until 100 busy_speed || fail "the speed did not rise with traffic: $(xdotool getwindowname "$overlay")"
echo "with traffic: $(xdotool getwindowname "$overlay")"
kill "$ping_pid" && wait "$ping_pid" 2>/dev/null
ping_pid=
wait_until 100 quiet_speed || fail "the speed did not fall when the traffic stopped: $(xdotool getwindowname "$overlay")"
echo "after: $(xdotool getwindowname "$overlay")"

step "a drag moves it and its place is saved"
eval "$(geometry "$overlay")"
x0=$X y0=$Y
xdotool mousemove $((x0 + 40)) $((y0 + 40)) mousedown 1
for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((x0 + 40 - i * 40)) $((y0 + 40 - i * 25))
    sleep 0.05
done
xdotool mouseup 1
eval "$(geometry "$overlay")"
((X == x0 - 320 && Y == y0 - 200)) || fail "the drag put the overlay at $X,$Y, not $((x0 - 320)),$((y0 - 200))"
saved() { grep -q "^Left=$X" "$ini" && grep -q "^Top=$Y" "$ini"; }
wait_until 30 saved || fail "the place $X,$Y was not saved: $(cat "$ini")"
grep -q '^\[DESKTOP\]' "$ini" || fail "no [DESKTOP] section: $(cat "$ini")"
moved_x=$X moved_y=$Y

step "a right click gives the icon's menu, a double click the main window"
xdotool mousemove --window "$overlay" 60 60 click 3
wait_until 50 menu_open || fail "a right click on the overlay opened no menu"
xdotool key Escape
wait_until 30 menu_closed || fail "the menu stayed open"
xdotool mousemove --window "$overlay" 60 60 click --repeat 2 --delay 80 1
wait_until 50 main_shown || fail "a double click on the overlay did not show the main window"

step "Exit, then a new start opens it at the new place"
choose e
wait_until 100 bash -c "! kill -0 $pid 2>/dev/null" || fail "Exit did not end the program"
wait "$pid"
status=$?
pid=
((status == 0)) || fail "exit status $status after Exit"
start_program
eval "$(geometry "$overlay")"
((X == moved_x && Y == moved_y)) || fail "the overlay opened at $X,$Y after the restart, not $moved_x,$moved_y"
main_shown && fail "the main window was shown at the second start"
kill -TERM "$pid"
wait_until 100 bash -c "! kill -0 $pid 2>/dev/null" || fail "SIGTERM did not end the program"
wait "$pid"
status=$?
pid=
((status == 0)) || fail "exit status $status after SIGTERM"
echo "PASS"
