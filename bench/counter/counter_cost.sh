#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The cost of flowtally-counterd's programs per packet, on one UDP flow over
# a veth pair, sent once with the programs detached and once attached in the
# same run: the kernel's own run-time statistics of the two programs
# (kernel.bpf_stats_enabled, run_time_ns / run_cnt), and the sender's CPU
# time per packet both ways (it also carries the receiving side's softirq
# work, where the ingress program runs).
#
# Usage: bench/counter/counter_cost.sh [BUILD_DIR] [MEGABYTES]   (root)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
megabytes=${2:-300}
counterd=$build/bin/flowtally-counterd
burst=$build/tests/udp_burst
traffic=$here/../../tests/counter/traffic.py
[[ $EUID -eq 0 ]] || { echo "needs root" >&2; exit 1; }
[[ -x "$counterd" && -x "$burst" ]] || { echo "build flowtally-counterd and udp_burst first" >&2; exit 1; }

ns_a=ft-cost-$$-a ns_b=ft-cost-$$-b
stats_before=$(sysctl -n kernel.bpf_stats_enabled)
mounted= daemon= sink=
cleanup() {
    set +e
    [[ -n "$sink" ]] && kill "$sink" 2>/dev/null && wait "$sink" 2>/dev/null
    [[ -n "$daemon" ]] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
    ip netns del "$ns_a" 2>/dev/null
    ip netns del "$ns_b" 2>/dev/null
    sysctl -qw kernel.bpf_stats_enabled="$stats_before"
    [[ -n "$mounted" ]] && umount /sys/fs/bpf
}
trap cleanup EXIT
if [[ "$(stat -f -c %T /sys/fs/bpf)" != bpf_fs ]]; then
    mount -t bpf bpf /sys/fs/bpf
    mounted=1
fi

ip netns add "$ns_a"
ip netns add "$ns_b"
ip link add va netns "$ns_a" type veth peer vb netns "$ns_b"
ip -n "$ns_a" addr add 169.254.78.1/24 dev va
ip -n "$ns_b" addr add 169.254.78.2/24 dev vb
ip -n "$ns_a" link set va up
ip -n "$ns_b" link set vb up
ip -n "$ns_b" link set lo up
ip netns exec "$ns_b" python3 -u "$traffic" serve 169.254.78.2 >/dev/null &
sink=$!
sleep 0.5
ip netns exec "$ns_a" ping -c1 -q 169.254.78.2 >/dev/null

bytes=$((megabytes * 1000000))
packets=$(((bytes + 1471) / 1472))
# CPU nanoseconds per packet of one burst.
burst_cost() {
    local TIMEFORMAT='%3U %3S' times
    times=$({ time ip netns exec "$ns_a" "$burst" 169.254.78.2 7002 "$bytes"; } 2>&1)
    awk -v t="$times" -v n="$packets" 'BEGIN { split(t, f, " "); printf "%.0f", (f[1] + f[2]) * 1e9 / n }'
}
prog_stats() { # name -> "run_time_ns run_cnt"
    bpftool -j prog show | python3 -c '
import json, sys
for p in json.load(sys.stdin):
    if p.get("name", "").startswith(sys.argv[1]):
        print(p.get("run_time_ns", 0), p.get("run_cnt", 0)); break
else:
    print(0, 0)' "$1"
}

sysctl -qw kernel.bpf_stats_enabled=1
burst_cost >/dev/null # warm-up
detached=$(burst_cost)
"$counterd" 2>/dev/null &
daemon=$!
for _ in $(seq 100); do [[ -e /sys/fs/bpf/flowtally/state ]] && break; sleep 0.05; done
read -r in_t0 in_n0 <<<"$(prog_stats countIngress)"
read -r eg_t0 eg_n0 <<<"$(prog_stats countEgress)"
attached=$(burst_cost)
read -r in_t1 in_n1 <<<"$(prog_stats countIngress)"
read -r eg_t1 eg_n1 <<<"$(prog_stats countEgress)"
kill "$daemon"
wait "$daemon" 2>/dev/null || true
daemon=
detached_again=$(burst_cost)

echo "flow: $packets UDP packets of 1,472 bytes over a veth pair"
echo "kernel statistics, programs attached:"
echo "  egress:  $(((eg_t1 - eg_t0) / (eg_n1 - eg_n0 > 0 ? eg_n1 - eg_n0 : 1))) ns a run over $((eg_n1 - eg_n0)) runs"
echo "  ingress: $(((in_t1 - in_t0) / (in_n1 - in_n0 > 0 ? in_n1 - in_n0 : 1))) ns a run over $((in_n1 - in_n0)) runs"
echo "sender's CPU per packet: detached $detached ns, attached $attached ns, detached again $detached_again ns"
