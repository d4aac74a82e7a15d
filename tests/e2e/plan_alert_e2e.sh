#!/usr/bin/env bash
# The data plan's alert reaches a real notification service, once: the
# program runs in a network namespace of its own with a 100 kB allowance,
# loopback traffic inside the namespace passes it, and the next ledger save
# sends one Notify call to dunst on a private session bus (seen by
# dbus-monitor). After a restart within the same billing period, with more
# traffic and another save, no second call is made.
#
#   plan_alert_e2e.sh <build/bin folder>     (inside xsession.sh, as root)
set -uo pipefail

bin_dir=$1
ns=ft-plan-$$
bus_pid=
dunst_pid=
monitor_pid=

fail() {
    echo "FAIL: $*" >&2
    for f in app.log dunst.log monitor.log; do
        [[ -f "$work/$f" ]] && { echo "--- $f" >&2; tail -n 40 "$work/$f" >&2; }
    done
    exit 1
}
source "$(dirname "${BASH_SOURCE[0]}")/app_session.sh"
((EUID == 0)) && command -v dunst >/dev/null && command -v dbus-monitor >/dev/null ||
    { echo "SKIP: needs root, dunst and dbus-monitor"; exit 77; }
app_session_start "$bin_dir" || fail "cannot copy $bin_dir"

stop() { [[ -n "$1" ]] && kill -TERM "$1" 2>/dev/null && wait "$1" 2>/dev/null; }
plan_cleanup() {
    stop "$monitor_pid"
    stop "$dunst_pid"
    stop "$bus_pid"
    ip netns del "$ns" 2>/dev/null
    app_session_cleanup
}
trap plan_cleanup EXIT

# A bus on a socket file: an abstract socket would stay behind in the host's
# network namespace, out of the program's reach.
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

ip netns add "$ns" || fail "cannot create a network namespace"
ip -n "$ns" link set lo up || fail "cannot bring lo up in $ns"

cat >"$work/bin/settings.ini" <<'INI'
[GENERAL]
Interface=1
Value=0
[ICONS]
Icon=0
[PLAN]
Enabled=1
BillingDay=1
Allowance=100000
Count=both
Interfaces=all
Alerts=80,100
INI

notifies() { grep -c 'member=Notify' "$work/monitor.log"; }
start_app() {
    ip netns exec "$ns" "$work/bin/flowtally" >>"$work/app.log" 2>&1 &
    app_pid=$!
    wait_until 150 bash -c "xdotool search --all --pid $app_pid --name '^Bandwidth Information\$'" ||
        fail "the program did not start within 15 s"
}
traffic() {
    ip netns exec "$ns" ping -q -c "$1" -i 0.02 -s 1000 127.0.0.1 >/dev/null 2>&1 || fail "ping in $ns failed"
}

start_app
traffic 60 # about 124 kB counted on lo, received and sent
wait_until 800 bash -c "(( \$(grep -c 'member=Notify' '$work/monitor.log') >= 1 ))" ||
    fail "no notification within 80 s"
grep -Eq 'string "Data plan: [1-9][0-9]{2,}\.[0-9] % of the allowance used"' "$work/monitor.log" ||
    fail "the notification does not say the allowance is used up"
grep -q '^\[PLANALERTS\]' "$work/bin/settings.ini" || fail "the alert was not remembered in settings.ini"

kill -TERM "$app_pid"
app_wait_exit 100 || fail "the program did not end on SIGTERM"
((status == 0)) || fail "exit status $status"

# Restarted within the period, with more traffic and a minute save after it.
start_app
before=$(stat -c %Y "$work/bin/settings.ini")
traffic 20
saved() { (($(stat -c %Y "$work/bin/settings.ini") > before)); }
wait_until 800 saved || fail "no minute save within 80 s of the restart"
sleep 2
kill -TERM "$app_pid"
app_wait_exit 100 || fail "the program did not end on SIGTERM"
[[ "$(notifies)" == 1 ]] || fail "expected one notification in all, saw $(notifies)"
echo "PASS"
