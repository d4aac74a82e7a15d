#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The cost of the desktop overlay: two copies of Flowtally side by side for
# the same span in one private X session, one showing the overlay
# ([GENERAL] Desktop=1) and one hidden in the tray (Desktop=0), both with the
# main window closed. Both run in a network namespace of their own whose veth
# link carries a steady ping, so the speeds and amounts change every second
# as they do on a machine in use (needs root and the "ip" tool). CPU time and
# wakeups as in tray_footprint.sh, and the threads each copy runs at the end. The goals: the overlay's copy wakes at
# most 8 times a second and uses at most 1.2 times the hidden copy's CPU.
#
#   bench/ui/overlay_footprint.sh [build folder] [seconds] [sni|xembed]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-60}
host=${3:-sni}

source "$root/tests/tools/netns.sh"
run_in_own_netns --host "$host" "$0" "$build" "$seconds" "$host"

work=$(mktemp -d "${TMPDIR:-/tmp}/ft-overlay-footprint.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

cpu_ns() {
    local total=0 t
    for t in /proc/"$1"/task/*/schedstat; do
        total=$((total + $(cut -d' ' -f1 "$t" 2>/dev/null || echo 0)))
    done
    echo "$total"
}
switches() {
    local total=0 t
    for t in /proc/"$1"/task/*/status; do
        total=$((total + $(awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 } END { print n + 0 }' "$t" 2>/dev/null || echo 0)))
    done
    echo "$total"
}
threads() { ls /proc/"$1"/task | wc -l; }

netns_peer ftov0 169.254.77.1/24 ftov1 169.254.77.2/24
ping -q -i 0.1 -s 1200 169.254.77.2 >/dev/null 2>&1 &
pids+=("$!")

declare -A pid
for desktop in 1 0; do
    cp -r "$build/bin" "$work/bin$desktop"
    printf '[GENERAL]\nDesktop=%s\nBandwidth=0\nInterface=1\nValue=0\n' "$desktop" >"$work/bin$desktop/settings.ini"
    "$work/bin$desktop/flowtally" >"$work/flowtally$desktop.log" 2>&1 &
    pid[$desktop]=$!
    pids+=("${pid[$desktop]}")
done

sleep 5 # let both settle after start-up
on_cpu0=$(cpu_ns "${pid[1]}")
off_cpu0=$(cpu_ns "${pid[0]}")
on_sw0=$(switches "${pid[1]}")
off_sw0=$(switches "${pid[0]}")
sleep "$seconds"
on_ms=$((($(cpu_ns "${pid[1]}") - on_cpu0) / 1000000))
off_ms=$((($(cpu_ns "${pid[0]}") - off_cpu0) / 1000000))
on_sw=$(($(switches "${pid[1]}") - on_sw0))
off_sw=$(($(switches "${pid[0]}") - off_sw0))
awk -v on="$on_ms" -v off="$off_ms" -v onw="$on_sw" -v offw="$off_sw" -v s="$seconds" -v h="$host" \
    -v ont="$(threads "${pid[1]}")" -v offt="$(threads "${pid[0]}")" 'BEGIN {
    printf "tray host %s, %d s side by side\n", h, s
    printf "%-24s %10s %12s %10s\n", "", "CPU ms", "wakeups/s", "threads"
    printf "%-24s %10d %12.2f %10d\n", "overlay shown", on, onw / s, ont
    printf "%-24s %10d %12.2f %10d\n", "hidden in the tray", off, offw / s, offt
    r = (off > 0) ? on / off : 0
    printf "ratio CPU %.2f (goal at most 1.20), overlay wakeups %.2f/s (goal at most 8): %s\n", r, onw / s,
        (r <= 1.2 && onw / s <= 8) ? "met" : "MISSED"
}'
