#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Traffic up to the moment of quitting is kept: the program runs in a network
# namespace of its own (with its X server and an XEmbed tray) whose only
# traffic is a burst of 100 MB sent over a veth pair; 50, 150 and 300 ms after
# the burst a SIGTERM ends it, and once the burst is followed at once by Exit
# from the icon's menu. Each time the totals saved in settings.ini equal the
# kernel's growth of the link's counters to the byte.
#
#   quit_counts_last_e2e.sh <build/bin folder> <udp_burst helper>
#
# Needs root for the namespaces (tests/tools/netns.sh; skipped with 77
# otherwise). Every wait is bounded.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tools/netns.sh"
run_in_own_netns --host xembed "$0" "$@"
bin=${1:?usage: quit_counts_last_e2e.sh <bin folder> <udp_burst>}
burst=$2

pid=
source "$(dirname "${BASH_SOURCE[0]}")/../tools/fail.sh"
trap '[[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null' EXIT

source "$here/../tools/wait.sh"
source "$here/../tools/settings.sh"
source "$here/xembed_menu.sh"

# The far end's address known in advance, so the burst is the only traffic.
# The burst goes to an address the far end does not hold: it takes the
# frames and drops them without an answer.
netns_peer ftq0 169.254.63.1/24 ftq1 169.254.63.2/24 || fail "cannot make the veth pair"
peer_mac=$(ip netns exec "$FT_NETNS-peer" cat /sys/class/net/ftq1/address)
ip neigh add 169.254.63.3 lladdr "$peer_mac" dev ftq0 nud permanent || fail "cannot add the neighbour"

work=$FT_XSESSION_DIR/work
mkdir -p "$work/app"
cp -r "$bin/flowtally" "$bin/nwsystray" "$work/app/" || fail "cannot copy the program from $bin"
ini=$work/app/settings.ini

# Received and sent bytes of the link (/proc/net/dev is this namespace's own).
link_bytes() { awk -F'[: ]+' '$2 == "ftq0" { print $3 + $11 }' /proc/net/dev; }
saved() { sed -n "s/^$1=//p" "$ini" | tr -d '\r'; }

# start_program: fresh periods for today, the main window shown at start (its
# load follows the first reading of the counters).
start_program() {
    write_settings "$ini" HYSTORY.DateToday="$(date +%-m/%-d/%Y)" HYSTORY.DateMonth="$(date +%-m)" \
        HYSTORY.DateTotal="$(date +%-m/%-d/%Y)"
    "$work/app/flowtally" >>"$work/app.log" 2>&1 &
    pid=$!
    wait_until 150 bash -c "xdotool search --all --onlyvisible --pid $pid --name '^Bandwidth Information\$' | grep -q ." ||
        fail "the program did not show its window within 15 s"
}

# one_quit <how> <delay>: a burst, then the program ended by <how>; the saved
# totals must equal the link's growth.
one_quit() {
    local how=$1 delay=$2 before after total
    start_program
    before=$(link_bytes)
    "$burst" 169.254.63.3 9000 100000000 || fail "the burst could not be sent"
    if [[ "$how" == exit ]]; then
        wait_until 50 find_icon || fail "the icon was not docked in the tray"
        choose e
    else
        sleep "$delay"
        kill -TERM "$pid"
    fi
    wait_until 100 bash -c "! kill -0 $pid 2>/dev/null" || fail "the program did not end ($how)"
    wait "$pid"
    local status=$?
    pid=
    ((status == 0)) || fail "exit status $status ($how)"
    after=$(link_bytes)
    total=$(($(saved SentTotal) + $(saved RecvTotal)))
    ((after - before >= 100000000)) || fail "the burst was not sent: $((after - before)) bytes"
    ((total == after - before)) ||
        fail "$how after $delay s: saved $total bytes, the link carried $((after - before))"
    echo "ok: $how after $delay s, $total bytes saved"
}

one_quit SIGTERM 0.05
one_quit SIGTERM 0.15
one_quit SIGTERM 0.3
one_quit exit 0
echo "PASS"
