#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# One running copy per data folder, seen from outside. In a network namespace
# of its own (so the only traffic is the test's, over loopback) and a private
# X session with a tray host:
#   a copy A starts and its window is hidden to the tray; a second start on
#   the same folder ends with status 0 and brings A's window back; A's saved
#   Total then equals the kernel's growth of the loopback counters over the
#   run, to the byte (the second start counted and saved nothing over it);
#   a copy on another folder runs beside A.
#
#   single_instance_e2e.sh <build/bin folder> <wm_close helper>
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin_dir=$1
wm_close=$2

source "$here/../tools/netns.sh"
run_in_own_netns "$0" "$@"

fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/*.log; do
        [[ -f "$f" ]] && { echo "--- $f" >&2; cat "$f" >&2; }
    done
    exit 1
}
source "$here/app_session.sh"
app_session_start "$bin_dir" || fail "cannot copy $bin_dir"
cp -r "$bin_dir" "$work/other" || fail "cannot make the second folder"
other_pid=
trap 'app_session_cleanup; [[ -n "$other_pid" ]] && kill -KILL "$other_pid" 2>/dev/null' EXIT

lo_bytes() { echo $(($(cat /sys/class/net/lo/statistics/"$1"_bytes))); }
window_visible() { xdotool search --onlyvisible --name '^Bandwidth Information$' | grep -q .; }
window_hidden() { ! window_visible; }
traffic() { ping -f -q -c "$1" -s 1400 127.0.0.1 >/dev/null || fail "ping over loopback failed"; }
docked() { grep -q "$1" <(dbus-send --session --print-reply=literal --dest=org.kde.StatusNotifierWatcher \
    /StatusNotifierWatcher org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems 2>/dev/null); }

# Loopback is the only link here, so the periods count it too.
write_settings "$ini" GENERAL.Desktop=1 GENERAL.Value=0 COUNTING.Interfaces=all
"$work/bin/flowtally" >"$work/first.log" 2>&1 &
app_pid=$!
wait_until 150 window_visible || fail "the first copy's window did not show"
wait_until 150 docked StatusNotifierItem || fail "the first copy's icon did not dock"
# The first copy has taken its first readings by now; from here on, every
# byte over loopback must end up in its Total.
sleep 1
rx0=$(lo_bytes rx)
tx0=$(lo_bytes tx)
traffic 2000

window=$(xdotool search --onlyvisible --name '^Bandwidth Information$' | head -n1)
"$wm_close" "$window" || fail "could not send the close request"
wait_until 100 window_hidden || fail "the close box did not hide the window"

"$work/bin/flowtally" >"$work/second.log" 2>&1 &
second_pid=$!
wait_until 100 bash -c "! kill -0 $second_pid 2>/dev/null" || fail "the second start on one folder kept running"
wait "$second_pid"
second_status=$?
((second_status == 0)) || fail "the second start ended with status $second_status"
wait_until 50 window_visible || fail "the second start did not bring the first copy's window forward"
kill -0 "$app_pid" 2>/dev/null || fail "the first copy ended"

traffic 3000

# A copy on another folder is another user of the meter: it runs.
"$work/other/flowtally" >"$work/other.log" 2>&1 &
other_pid=$!
sleep 3
kill -0 "$other_pid" 2>/dev/null || fail "a copy on another folder did not keep running"
kill -0 "$app_pid" 2>/dev/null || fail "the first copy ended when a copy on another folder started"
kill -TERM "$other_pid"
wait_until 100 bash -c "! kill -0 $other_pid 2>/dev/null" || fail "the copy on another folder did not end"
wait "$other_pid"
other_status=$?
other_pid=
((other_status == 0)) || fail "the copy on another folder ended with status $other_status"

# Let the first copy take one more reading of the now quiet counters.
sleep 1
rx1=$(lo_bytes rx)
tx1=$(lo_bytes tx)
kill -TERM "$app_pid"
app_wait_exit 100 || fail "the first copy did not end within 10 s of SIGTERM"
((status == 0)) || fail "the first copy ended with status $status"

recv=$(sed -n 's/^RecvTotal=//p' "$ini" | tr -d '\r')
sent=$(sed -n 's/^SentTotal=//p' "$ini" | tr -d '\r')
echo "kernel: received $((rx1 - rx0)), sent $((tx1 - tx0)); saved: received $recv, sent $sent"
((recv == rx1 - rx0)) || fail "RecvTotal $recv is not the kernel's growth $((rx1 - rx0))"
((sent == tx1 - tx0)) || fail "SentTotal $sent is not the kernel's growth $((tx1 - tx0))"
echo "PASS"
