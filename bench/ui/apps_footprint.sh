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

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-60}
host=${3:-sni}

if [[ -z "${FT_XSESSION_DIR:-}" ]]; then
    exec "$root/tests/tools/xsession.sh" --host "$host" -- "$0" "$build" "$seconds" "$host"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/ft-apps-footprint.XXXXXX")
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

declare -A pid
for record in 1 0; do
    cp -r "$build/bin" "$work/bin$record"
    # Started with the main window closed, so both sit in the tray only.
    printf '[GENERAL]\nDesktop=0\nBandwidth=0\nInterface=1\nValue=0\n[APPLICATIONS]\nRecord=%s\n' "$record" \
        >"$work/bin$record/settings.ini"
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
