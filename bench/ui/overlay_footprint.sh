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

source "$(dirname "$0")/footprint.sh"
footprint_start overlay-footprint --netns "$@"

netns_peer ftov0 169.254.77.1/24 ftov1 169.254.77.2/24
ping -q -i 0.1 -s 1200 169.254.77.2 >/dev/null 2>&1 &
pids+=("$!")

declare -A pid
for desktop in 1 0; do
    start_copy "$desktop" -- GENERAL.Desktop="$desktop" GENERAL.Bandwidth=0 GENERAL.Value=0
    pid[$desktop]=$copy_pid
done

measure_span 5 "${pid[1]}" "${pid[0]}"
on=${pid[1]} off=${pid[0]}
awk -v on="${spent_ms[$on]}" -v off="${spent_ms[$off]}" -v onw="${wakeups[$on]}" -v offw="${wakeups[$off]}" \
    -v s="$seconds" -v h="$host" -v ont="$(threads "$on")" -v offt="$(threads "$off")" 'BEGIN {
    printf "tray host %s, %d s side by side\n", h, s
    printf "%-24s %10s %12s %10s\n", "", "CPU ms", "wakeups/s", "threads"
    printf "%-24s %10d %12.2f %10d\n", "overlay shown", on, onw / s, ont
    printf "%-24s %10d %12.2f %10d\n", "hidden in the tray", off, offw / s, offt
    r = (off > 0) ? on / off : 0
    printf "ratio CPU %.2f (goal at most 1.20), overlay wakeups %.2f/s (goal at most 8): %s\n", r, onw / s,
        (r <= 1.2 && onw / s <= 8) ? "met" : "MISSED"
}'
