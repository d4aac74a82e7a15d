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
    cp -r "$build/bin" "$work/bin$record"
    # Started with the main window closed, so both sit in the tray only.
    write_settings "$work/bin$record/settings.ini" GENERAL.Bandwidth=0 GENERAL.Value=0 \
        APPLICATIONS.Record="$record"
    "$work/bin$record/flowtally" >"$work/flowtally$record.log" 2>&1 &
    pid[$record]=$!
    pids+=("${pid[$record]}")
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
awk -v on="$on_ms" -v off="$off_ms" -v onw="$on_sw" -v offw="$off_sw" -v s="$seconds" -v h="$host" 'BEGIN {
    printf "tray host %s, %d s side by side\n", h, s
    printf "%-30s %10s %12s\n", "", "CPU ms", "wakeups/s"
    printf "%-30s %10d %12.2f\n", "applications recorded", on, onw / s
    printf "%-30s %10d %12.2f\n", "applications not recorded", off, offw / s
    r = (off > 0) ? on / off : 0
    printf "ratio CPU %.2f (goal at most 1.10): %s\n", r, (r <= 1.1) ? "met" : "MISSED"
}'
