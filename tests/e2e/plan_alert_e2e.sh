#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The data plan's alert reaches a real notification service, once: the
# program runs in a network namespace of its own with a 100 kB allowance,
# loopback traffic inside the namespace passes it, and the next ledger save
# sends one Notify call to dunst on a private session bus (seen by
# dbus-monitor). After a restart within the same billing period, with more
# traffic and another save, no second call is made.
#
#   plan_alert_e2e.sh <build/bin folder>     (as root)
set -uo pipefail

bin_dir=$1
source "$(dirname "${BASH_SOURCE[0]}")/../tools/netns.sh"
run_in_own_netns --host none "$0" "$@"

bus_pid=
dunst_pid=
monitor_pid=

source "$(dirname "${BASH_SOURCE[0]}")/../tools/fail.sh"
fail_logs=(app.log dunst.log monitor.log)
source "$(dirname "${BASH_SOURCE[0]}")/app_session.sh"
command -v dunst >/dev/null && command -v dbus-monitor >/dev/null ||
    { echo "SKIP: needs dunst and dbus-monitor"; exit 77; }
app_session_start "$bin_dir" || fail "cannot copy $bin_dir"

stop() { [[ -n "$1" ]] && kill -TERM "$1" 2>/dev/null && wait "$1" 2>/dev/null; }
plan_cleanup() {
    stop "$monitor_pid"
    stop "$dunst_pid"
    stop "$bus_pid"
    app_session_cleanup
}
trap plan_cleanup EXIT

# A bus of the test's own, for dunst, its monitor and the program.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
dbus-daemon --session --nofork --address="unix:path=$work/bus" --print-address=1 >"$work/bus.address" &
bus_pid=$!
wait_until 100 test -S "$work/bus" || fail "dbus-daemon did not start"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"

dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
    >"$work/monitor.log" 2>&1 &
monitor_pid=$!
dunst >"$work/dunst.log" 2>&1 &
dunst_pid=$!
owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications | grep -q 'boolean true'
}
wait_until 100 owned || fail "dunst did not take the notification service"

write_settings "$work/bin/settings.ini" GENERAL.Value=0 PLAN.Enabled=1 PLAN.BillingDay=1 PLAN.Allowance=100000 \
    PLAN.Count=both PLAN.Interfaces=all PLAN.Alerts=80,100

notifies() { grep -c 'member=Notify' "$work/monitor.log"; }
start_app() {
    "$work/bin/flowtally" >>"$work/app.log" 2>&1 &
    app_pid=$!
    wait_until 150 bash -c "xdotool search --all --pid $app_pid --name '^Bandwidth Information\$'" ||
        fail "the program did not start within 15 s"
}
traffic() {
    ping -q -c "$1" -i 0.02 -s 1000 127.0.0.1 >/dev/null 2>&1 || fail "ping on loopback failed"
}

start_app
traffic 60 # about 124 kB counted on lo, received and sent
sleep 1    # counted by the program's next updates, four a second
app_save_now || fail "SIGUSR1 did not save settings.ini within 10 s"
# The plan follows the traffic live: a projection may come first, while the
# allowance is still being used up; the allowance's own alert follows.
used_up() { grep -Ec 'string "Data plan: [1-9][0-9]{2,}\.[0-9] % of the allowance used"' "$work/monitor.log"; }
projected() { grep -c 'string "Data plan: on course to exceed the allowance"' "$work/monitor.log"; }
wait_until 50 bash -c "(( \$(grep -Ec 'string \"Data plan: [1-9][0-9]{2,}\\.[0-9] % of the allowance used\"' '$work/monitor.log') >= 1 ))" ||
    fail "no notification that the allowance is used up within 5 s of the save"
grep -q '^\[PLANALERTS\]' "$work/bin/settings.ini" || fail "the alert was not remembered in settings.ini"

kill -TERM "$app_pid"
app_wait_exit 100 || fail "the program did not end on SIGTERM"
((status == 0)) || fail "exit status $status"

# Restarted within the period, with more traffic and a save after it.
start_app
traffic 20
sleep 1
app_save_now || fail "SIGUSR1 did not save settings.ini within 10 s of the restart"
sleep 2 # a second notification would come with the save
kill -TERM "$app_pid"
app_wait_exit 100 || fail "the program did not end on SIGTERM"
# Each alert once in the period, across the restart.
[[ "$(used_up)" == 1 ]] || fail "expected the used-up alert once in all, saw $(used_up)"
(($(projected) <= 1)) || fail "the projection was given $(projected) times"
# The plan follows the traffic every second, so on a slow machine a second
# may fall between the two thresholds: the 80 % alert may then come too,
# once.
nearly() { grep -Ec 'string "Data plan: [89][0-9]\.[0-9] % of the allowance used"' "$work/monitor.log"; }
(($(nearly) <= 1)) || fail "the 80 % alert was given $(nearly) times"
[[ "$(notifies)" == $(($(used_up) + $(projected) + $(nearly))) ]] || fail "other notifications than the plan's: $(notifies)"
echo "PASS"
