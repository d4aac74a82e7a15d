#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Without NetworkManager (no system bus at all) the program counts as
# before: in a network namespace of the test's own, traffic over a veth link
# whose default gateway is the far end, and over loopback. The ledger's
# interfaces equal the Today period to the byte; the link's traffic is filed
# under the gateway's hardware address, loopback's under "unknown"; nothing
# is logged and no window but the main one appears.
#
#   networks_absent_e2e.sh <build/bin folder>     (as root)
set -uo pipefail

bin_dir=$1
source "$(dirname "${BASH_SOURCE[0]}")/../tools/netns.sh"
run_in_own_netns --host none "$0" "$@"

source "$(dirname "${BASH_SOURCE[0]}")/../tools/fail.sh"
source "$(dirname "${BASH_SOURCE[0]}")/app_session.sh"
app_session_start "$bin_dir" || fail "cannot copy $bin_dir"

netns_peer ftgw0 169.254.63.1/24 ftgw0p 169.254.63.2/24 || fail "cannot make the veth pair"
ip route add default via 169.254.63.2 dev ftgw0 || fail "cannot add the default route"
gateway_mac=$(ip -n "$FT_NETNS-peer" -br link show ftgw0p | awk '{print $3}')

# No system bus: the address names a socket nobody listens on.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus"
write_settings "$work/bin/settings.ini" COUNTING.Interfaces=all
"$work/bin/flowtally" >"$work/app.log" 2>&1 &
app_pid=$!
window_up() { xdotool search --all --pid "$app_pid" --name '^Bandwidth Information$' >/dev/null 2>&1; }
wait_until 150 window_up || fail "the program did not start within 15 s"

ping -q -c 40 -i 0.02 -s 1200 169.254.63.2 >/dev/null 2>&1 || fail "ping over the link failed"
ping -q -c 20 -i 0.02 -s 1000 127.0.0.1 >/dev/null 2>&1 || fail "ping on loopback failed"
sleep 1
boxes=$(xdotool search --all --pid "$app_pid" --onlyvisible --name '.' 2>/dev/null | while read -r w; do
    xdotool getwindowname "$w"; done | grep -v '^Bandwidth Information$')
[[ -z "$boxes" ]] || fail "a window appeared: $boxes"
kill -TERM "$app_pid"
app_wait_exit 100 || fail "the program did not end on SIGTERM"
((status == 0)) || fail "exit status $status"

# Counting and the periods as ever: the ledger's Today equals settings.ini's.
today=$("${report[@]}" --json | grep -m1 '"period": "today"') || fail "no today in the report"
recv=$(sed -E 's/.*"received": ([0-9]+), "sent": ([0-9]+), "interfaces".*/\1/' <<<"$today")
sent=$(sed -E 's/.*"received": ([0-9]+), "sent": ([0-9]+), "interfaces".*/\2/' <<<"$today")
ini_recv=$(sed -n 's/^RecvToday=//p' "$work/bin/settings.ini" | tr -d '\r')
ini_sent=$(sed -n 's/^SentToday=//p' "$work/bin/settings.ini" | tr -d '\r')
[[ "$recv" == "$ini_recv" && "$sent" == "$ini_sent" ]] ||
    fail "ledger $recv/$sent, Today period $ini_recv/$ini_sent"

csv=$("${report[@]}" --networks --csv) || fail "flowtally-report --networks failed"
echo "$csv"
on() { "${report[@]}" --networks --interface "$1" --csv | tail -n +2; }
link_rows=$(on ftgw0)
[[ "$(wc -l <<<"$link_rows")" == 1 && "$link_rows" == "gw:$gateway_mac,Gateway $gateway_mac,"* ]] ||
    fail "the link's traffic is not filed under its gateway $gateway_mac: $link_rows"
lo_rows=$(on lo)
[[ "$(wc -l <<<"$lo_rows")" == 1 && "$lo_rows" == '*unknown,unknown,'* ]] || fail "loopback is not unknown: $lo_rows"
# The networks add up to the interfaces.
networks_total=$(awk -F, 'NR > 1 { s += $8 + $9 } END { print s + 0 }' <<<"$csv")
((networks_total == recv + sent)) || fail "the networks add up to $networks_total, the interfaces to $((recv + sent))"
[[ ! -s "$work/bin/bandwidth.log" ]] || fail "something was logged: $(cat "$work/bin/bandwidth.log")"
grep -qi 'Fout Melding\|error' "$work/app.log" && fail "the program reported an error"
echo "PASS"
