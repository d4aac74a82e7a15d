#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The data plan's 100 % alert on a metered connection offers "Disconnect",
# and only the user's click takes the connection down: a real NetworkManager
# (private system bus, the test's own namespace) has a metered wired
# connection up on a veth link; a plan of 100 kB counts that link. Traffic
# passes the allowance; the notification service of the test (private
# session bus) sees the Notify call with the action, and clicks it
# (ActionInvoked). NetworkManager then reports the connection down.
# Then a failure: the connection is up again, a fresh start passes the
# allowance again, and the connection is taken down by someone else before
# the click; the program's request fails, and the failure is logged and
# shown in a window of its own.
#
#   networks_disconnect_e2e.sh <build/bin folder> <notification_server>     (as root)
set -uo pipefail

bin_dir=$1
server_bin=$2
source "$(dirname "${BASH_SOURCE[0]}")/../tools/netns.sh"
run_in_own_netns --host none "$0" "$@"

bus_pid=
server_pid=
source "$(dirname "${BASH_SOURCE[0]}")/../tools/fail.sh"
fail_logs=(app.log server.log)
source "$(dirname "${BASH_SOURCE[0]}")/app_session.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../tools/networkmanager.sh"
app_session_start "$bin_dir" || fail "cannot copy $bin_dir"
stop() { [[ -n "$1" ]] && kill -TERM "$1" 2>/dev/null && wait "$1" 2>/dev/null; }
stop_services() {
    stop "$server_pid"
    stop "$bus_pid"
    nm_stop
}
on_exit+=(stop_services)

link=ftnd0
nm_start_on_veth "$work/nm" "$link" 169.254.64.2/24
nmc connection add type ethernet ifname "$link" con-name ft-M autoconnect no connection.metered yes \
    ipv4.method manual ipv4.addresses 169.254.64.1/24 ipv4.gateway 169.254.64.2 ipv6.method disabled \
    >/dev/null || fail "cannot add the connection"
nmc connection up ft-M >/dev/null || fail "the connection did not come up"
active() { nmc -g GENERAL.STATE connection show ft-M 2>/dev/null | grep -q activated; }
active || fail "the connection is not active"

# A session bus of the test's own, with its notification service.
dbus-daemon --session --nofork --address="unix:path=$work/bus" >/dev/null 2>&1 &
bus_pid=$!
wait_until 100 test -S "$work/bus" || fail "dbus-daemon did not start"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
"$server_bin" disconnect >"$work/server.log" 2>&1 &
server_pid=$!
owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications | grep -q 'boolean true'
}
wait_until 100 owned || fail "the notification service did not start"

write_settings "$work/bin/settings.ini" PLAN.Enabled=1 PLAN.BillingDay=1 PLAN.Allowance=100000 \
    PLAN.Count=both PLAN.Interfaces=chosen PLAN.Chosen=$link PLAN.Alerts=100
"$work/bin/flowtally" >"$work/app.log" 2>&1 &
app_pid=$!
wait_until 150 bash -c "xdotool search --all --pid $app_pid --name '^Bandwidth Information\$'" ||
    fail "the program did not start within 15 s"

# Under the allowance: no alert, and the connection stays up.
ping -q -c 10 -i 0.02 -s 1000 169.254.64.2 >/dev/null 2>&1 || fail "ping failed"
sleep 2
grep -q '^notify' "$work/server.log" && fail "an alert came before the allowance was used"
active || fail "the connection went down before any alert"
# Past it: one alert offering "Disconnect", clicked by the service.
ping -q -c 60 -i 0.02 -s 1000 169.254.64.2 >/dev/null 2>&1 || fail "ping failed"
wait_until 100 grep -q '^notify .* | disconnect Disconnect' "$work/server.log" ||
    fail "no alert with the Disconnect action"
wait_until 50 grep -q '^clicked' "$work/server.log" || fail "the service did not click"
wait_until 100 bash -c "! nmcli -g GENERAL.STATE connection show ft-M 2>/dev/null | grep -q activated" ||
    fail "the connection is still up after the click"
state=$(nmcli -t -f DEVICE,STATE device status | grep "^$link:")
echo "after the click: $state"
kill -0 "$app_pid" || fail "the program ended"
kill -TERM "$app_pid"
app_wait_exit 100 || fail "the program did not end on SIGTERM"

# A click that comes too late: the connection went down meanwhile.
stop "$server_pid"
"$server_bin" disconnect 4000 >"$work/server.log" 2>&1 &
server_pid=$!
wait_until 100 owned || fail "the notification service did not start again"
nmc connection up ft-M >/dev/null || fail "the connection did not come up again"
rm -f "$work/bin/usage.db"* "$work/bin/bandwidth.log"
write_settings "$work/bin/settings.ini" PLAN.Enabled=1 PLAN.BillingDay=1 PLAN.Allowance=100000 \
    PLAN.Count=both PLAN.Interfaces=chosen PLAN.Chosen=$link PLAN.Alerts=100
"$work/bin/flowtally" >>"$work/app.log" 2>&1 &
app_pid=$!
wait_until 150 bash -c "xdotool search --all --pid $app_pid --name '^Bandwidth Information\$'" ||
    fail "the program did not start again within 15 s"
ping -q -c 70 -i 0.02 -s 1000 169.254.64.2 >/dev/null 2>&1 || fail "ping failed"
wait_until 100 grep -q '^notify .* | disconnect Disconnect' "$work/server.log" ||
    fail "no second alert with the Disconnect action"
nmc connection down ft-M >/dev/null || fail "cannot take the connection down"
wait_until 60 grep -q '^clicked' "$work/server.log" || fail "the service did not click"
wait_until 50 grep -q 'could not be disconnected' "$work/bin/bandwidth.log" ||
    fail "the failed disconnect was not logged"
wait_until 50 bash -c "xdotool search --all --pid $app_pid --name '^Disconnect\$'" ||
    fail "the failed disconnect was not shown"
echo "failure reported: $(grep -m1 'could not be disconnected' "$work/bin/bandwidth.log")"
echo "PASS"
