#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The whole program's cost per link: two copies of Flowtally (offscreen, main
# window closed) side by side for the same span, one in a network namespace
# with 10 links and one in a namespace with 1000 (lo and veth pairs, both
# ends inside), and in the same run the kernel's counter-only dump of those
# links (BM_BareStatsDump of bench_counting). The extra CPU per link and per
# update of the program is set against the dump's extra time per link.
# Needs root and the "ip" tool.
#
# The program takes the dump once per update, when whatever ran in between
# has evicted the links' data from the processor's caches, and the kernel
# spends several times as long per link on it as on the same dump taken over
# and over. So the program is judged against the dump at the updates' pace
# (BM_BareStatsDumpPaced, one every 250 ms): like with like. The dump taken
# back to back is shown too, with the program's ratio to it.
#
#   bench/traffic/links_footprint.sh [build folder] [seconds]
#
# CPU time as in bench/ui/tray_footprint.sh. The goal: the program's extra
# cost per link at most 2 times the dump's.
set -euo pipefail

source "$(dirname "$0")/../ui/footprint.sh"
footprint_start links-footprint --offscreen "${1:-}" "${2:-30}"
updates_per_second=4

declare -A pid
for links in 10 1000; do
    ns=ft-links-$links-$$
    ip netns add "$ns" || { echo "SKIP: cannot make a network namespace (needs root and ip)" >&2; exit 77; }
    namespaces+=("$ns")
    ip -n "$ns" link set lo up
    for ((i = 0; i < (links - 1) / 2; i++)); do
        echo "link add fa$i type veth peer name fb$i"
    done >"$work/links$links.batch"
    ip -n "$ns" -batch "$work/links$links.batch"
    start_copy "$links" ip netns exec "$ns" env QT_QPA_PLATFORM=offscreen -- GENERAL.Bandwidth=0 GENERAL.Value=0
    pid[$links]=$copy_pid
done

sleep 5 # let both settle after start-up
span_begin "${pid[10]}" "${pid[1000]}"
# The dump runs in the same span, so both see the same load.
"$build/bench/bench_counting" --benchmark_filter='BM_BareStatsDump(Paced)?/(10|1000)($|/)' --benchmark_format=csv \
    >"$work/dump.csv" 2>/dev/null &
dump_pid=$!
sleep "$seconds"
span_end "${pid[10]}" "${pid[1000]}"
wait "$dump_pid"

dump10=$(awk -F, '$1 ~ /BM_BareStatsDump\/10"?$/ { print $4 }' "$work/dump.csv")
dump1000=$(awk -F, '$1 ~ /BM_BareStatsDump\/1000"?$/ { print $4 }' "$work/dump.csv")
paced10=$(awk -F, '$1 ~ /BM_BareStatsDumpPaced\/10\// { print $4 }' "$work/dump.csv")
paced1000=$(awk -F, '$1 ~ /BM_BareStatsDumpPaced\/1000\// { print $4 }' "$work/dump.csv")
awk -v f="${spent_ns[${pid[10]}]}" -v m="${spent_ns[${pid[1000]}]}" -v s="$seconds" -v u="$updates_per_second" \
    -v d10="$dump10" -v d1000="$dump1000" -v p10="$paced10" -v p1000="$paced1000" 'BEGIN {
    n = s * u
    few = f / n / 1000; many = m / n / 1000
    printf "%d s side by side, %d updates each\n", s, n
    printf "%-34s %12s %12s\n", "", "10 links", "1000 links"
    printf "%-34s %12.1f %12.1f\n", "flowtally, CPU us per update", few, many
    printf "%-34s %12.1f %12.1f\n", "bare RTM_GETSTATS dump, CPU us", d10, d1000
    printf "%-34s %12.1f %12.1f\n", "the same, one per 250 ms, CPU us", p10, p1000
    pl = (many - few) / 990; dl = (d1000 - d10) / 990; pp = (p1000 - p10) / 990
    printf "against the dump back to back: %.3f us per link, ratio %.2f\n", dl, (dl > 0) ? pl / dl : 0
    r = (pp > 0) ? pl / pp : 0
    printf "extra per link: flowtally %.3f us, dump at the updates\047 pace %.3f us, ratio %.2f (goal at most 2): %s\n",
        pl, pp, r, (r <= 2) ? "met" : "MISSED"
}'
