#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Traffic is filed under the network it went over, as a real NetworkManager
# says: in a network namespace of the test's own, NetworkManager (on a
# private system bus) manages a veth link with two wired connections, A and
# B. Traffic over A, a switch to B on the same link, traffic, a switch back
# to A, traffic. The ledger's rows per network equal the kernel's growth of
# the link during each connection (to within what one update carries at a
# switch), and add up to the link's own row exactly. Marking B metered while
# it is up shows "metered" in the tray tip within 2 s, and a plan is offered
# for it (remembered in settings.ini, so it is offered once).
#
#   networks_e2e.sh <build/bin folder>     (as root)
set -uo pipefail

bin_dir=$1
source "$(dirname "${BASH_SOURCE[0]}")/../tools/netns.sh"
run_in_own_netns --host sni "$0" "$@"

fail() {
    echo "FAIL: $*" >&2
    [[ -f "$work/app.log" ]] && { echo "--- program output" >&2; tail -n 40 "$work/app.log" >&2; }
    [[ -f "$work/nm/nm.log" ]] && { echo "--- NetworkManager" >&2; grep -E '<(warn|error)>' "$work/nm/nm.log" | tail -n 20 >&2; }
    exit 1
}
source "$(dirname "${BASH_SOURCE[0]}")/app_session.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../tools/networkmanager.sh"
source "$(dirname "${BASH_SOURCE[0]}")/tray_tools.sh"
app_session_start "$bin_dir" || fail "cannot copy $bin_dir"
on_exit+=(nm_stop)

link=ftnm0
# The far end answers for both connections' gateways.
nm_start_on_veth "$work/nm" "$link" 169.254.61.2/24 169.254.62.2/24
for c in A:61 B:62; do
    nmc connection add type ethernet ifname "$link" con-name "ft-${c%%:*}" autoconnect no \
        ipv4.method manual ipv4.addresses "169.254.${c#*:}.1/24" ipv4.gateway "169.254.${c#*:}.2" \
        ipv6.method disabled >/dev/null || fail "cannot add connection ${c%%:*}"
done
nmc connection up ft-A >/dev/null || fail "connection A did not come up"
uuid_a=$(nmc -g connection.uuid connection show ft-A)
uuid_b=$(nmc -g connection.uuid connection show ft-B)

write_settings "$work/bin/settings.ini" COUNTING.Interfaces=all
"$work/bin/flowtally" >"$work/app.log" 2>&1 &
app_pid=$!

wait_until 150 our_item || fail "the tray icon did not dock within 15 s"
item=$(our_item)
tip() {
    dbus-send --session --print-reply=literal --dest="${item%%/*}" "/${item#*/}" \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem string:ToolTip
}

# The kernel's counters of the link, received + sent.
bytes() { echo $(($(cat /sys/class/net/$link/statistics/rx_bytes) + $(cat /sys/class/net/$link/statistics/tx_bytes))); }
traffic() { ping -q -c 40 -i 0.02 -s 1200 "$1" >/dev/null 2>&1 || fail "ping $1 failed"; }
# A quiet moment around each switch: the program's next updates (four a
# second) have counted what went before.
settle() { sleep 1; }

settle
k0=$(bytes)
traffic 169.254.61.2
settle
k1=$(bytes)
nmc connection up ft-B >/dev/null || fail "the switch to B failed"
settle
k2=$(bytes)
traffic 169.254.62.2
# B marked metered while it is up: the tip says so within 2 s.
tip | grep -q metered && fail "the tip says metered before B was marked: $(tip)"
nmc connection modify ft-B connection.metered yes || fail "cannot mark B metered"
start=$(date +%s%N)
wait_until 20 bash -c "$(declare -f tip); item='$item'; tip | grep -q 'metered'" ||
    fail "the tip did not say metered within 2 s: $(tip)"
echo "metered in the tip after $((($(date +%s%N) - start) / 1000000)) ms"
# No plan counts it: a plan is offered for it, once, and that is remembered.
wait_until 30 grep -q "^Offered=nm:$uuid_b" "$work/bin/settings.ini" ||
    fail "no plan was offered for the metered connection: $(grep -A2 NETWORKS "$work/bin/settings.ini")"
settle
k3=$(bytes)
nmc connection up ft-A >/dev/null || fail "the switch back to A failed"
settle
k4=$(bytes)
traffic 169.254.61.2
settle
k5=$(bytes)
wait_until 30 bash -c "$(declare -f tip); item='$item'; ! tip | grep -q 'metered'" ||
    fail "the tip still says metered on A: $(tip)"

kill -TERM "$app_pid"
app_wait_exit 100 || fail "the program did not end on SIGTERM"
((status == 0)) || fail "exit status $status"

csv=$("${report[@]}" --networks --interface "$link" --csv) || fail "flowtally-report --networks failed"
echo "$csv"
net_bytes() { awk -F, -v k="$1" '$1 == k { print $8 + $9 }' <<<"$csv"; }
ledger_a=$(net_bytes "nm:$uuid_a")
ledger_b=$(net_bytes "nm:$uuid_b")
[[ -n "$ledger_a" && -n "$ledger_b" ]] || fail "the report lacks A or B"
link_total=$("${report[@]}" --days 1 --interface "$link" --csv | awk -F, '$4 == "'$link'" { s += $6 + $7 } END { print s + 0 }')
other=$(awk -F, -v a="nm:$uuid_a" -v b="nm:$uuid_b" 'NR > 1 && $1 != a && $1 != b { s += $8 + $9 } END { print s + 0 }' <<<"$csv")
kernel_a=$((k1 - k0 + k5 - k4))
kernel_b=$((k3 - k2))
echo "A: ledger $ledger_a, kernel $kernel_a; B: ledger $ledger_b, kernel $kernel_b; link $link_total; elsewhere $other"
((ledger_a + ledger_b + other == link_total)) || fail "the networks add up to $((ledger_a + ledger_b + other)), the link to $link_total"
# What came between the readings around a switch (the switch's own
# announcements) may fall to either side: at most a few small frames.
slack=1500
within() { local d=$(($1 - $2)); ((d < 0)) && d=$((-d)); ((d <= slack)); }
within "$ledger_a" "$kernel_a" || fail "A: ledger $ledger_a, kernel $kernel_a"
within "$ledger_b" "$kernel_b" || fail "B: ledger $ledger_b, kernel $kernel_b"
((kernel_b > 40000 && kernel_a > 80000)) || fail "too little traffic counted (A $kernel_a, B $kernel_b)"
# Only the program's own reading is asked by name or UUID.
"${report[@]}" --network ft-B --days 1 --json | grep -q '"network": "ft-B"' || fail "--network ft-B failed"
"${report[@]}" --network "$uuid_a" --days 1 --csv >/dev/null || fail "--network by UUID failed"
echo "PASS"
