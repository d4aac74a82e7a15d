#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The idle cost of recording applications: two copies of Flowtally hidden in
# the tray side by side for the same span in one private X session, one with
# applications recorded ([APPLICATIONS] Record=1, the default) and one
# without (Record=0). CPU time and wakeups as in tray_footprint.sh. The goal:
# the copy that records applications uses at most 1.1 times the other's CPU.
#
#   bench/ui/apps_footprint.sh [build folder] [seconds] [sni|xembed]
set -euo pipefail

source "$(dirname "$0")/footprint.sh"
footprint_start apps-footprint "$@"

declare -A pid
for record in 1 0; do
    # Started with the main window closed, so both sit in the tray only.
    start_copy "$record" -- GENERAL.Bandwidth=0 GENERAL.Value=0 APPLICATIONS.Record="$record"
    pid[$record]=$copy_pid
done

measure_span 5 "${pid[1]}" "${pid[0]}"
on=${pid[1]} off=${pid[0]}
awk -v on="${spent_ms[$on]}" -v off="${spent_ms[$off]}" -v onw="${wakeups[$on]}" -v offw="${wakeups[$off]}" \
    -v s="$seconds" -v h="$host" 'BEGIN {
    printf "tray host %s, %d s side by side\n", h, s
    printf "%-30s %10s %12s\n", "", "CPU ms", "wakeups/s"
    printf "%-30s %10d %12.2f\n", "applications recorded", on, onw / s
    printf "%-30s %10d %12.2f\n", "applications not recorded", off, offw / s
    r = (off > 0) ? on / off : 0
    printf "ratio CPU %.2f (goal at most 1.10): %s\n", r, (r <= 1.1) ? "met" : "MISSED"
}'
