#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Start-up to the tray icon: the time from starting a program to its
# StatusNotifierItem registered with the panel's watcher, for Flowtally and
# for the minimal Qt tray program (bench/ui/minimal_tray.cpp), started in
# turn, each a given number of times, in one private X session with a
# StatusNotifierItem host. The registration's time is the one dbus-monitor
# stamps on the call. The goal: Flowtally's median within 1.2 times the
# minimal program's.
#
#   bench/ui/startup_time.sh [build folder] [runs]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}

if [[ -z "${FT_XSESSION_DIR:-}" ]]; then
    exec "$root/tests/tools/xsession.sh" --host sni -- "$0" "$build" "$runs"
fi

source "$root/tests/tools/scratch.sh"
source "$root/tests/tools/settings.sh"
scratch_start startup

dbus-monitor --session "type='method_call',interface='org.kde.StatusNotifierWatcher',member='RegisterStatusNotifierItem'" \
    >"$work/monitor.log" 2>/dev/null &
monitor=$!
pids+=("$monitor")
sleep 1

# start_ms <label> <command...>: milliseconds from the start to the item registered.
measure() {
    local before seen start stamp pid
    before=$(grep -c 'RegisterStatusNotifierItem' "$work/monitor.log" || true)
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 200); do
        seen=$(grep -c 'RegisterStatusNotifierItem' "$work/monitor.log" || true)
        ((seen > before)) && break
        sleep 0.05
    done
    stamp=$(grep 'RegisterStatusNotifierItem' "$work/monitor.log" | tail -n1 | sed -n 's/.*time=\([0-9.]*\).*/\1/p')
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    sleep 0.5
    awk -v a="$start" -v b="$stamp" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }'
}

cp -r "$build/bin" "$work/bin"
write_settings "$work/bin/settings.ini" GENERAL.Bandwidth=0 GENERAL.Value=0
ft=()
mini=()
for ((i = 0; i < runs; i++)); do
    ft+=("$(measure "$work/bin/flowtally")")
    mini+=("$(measure "$build/bench/minimal_tray")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
f=$(median "${ft[@]}")
m=$(median "${mini[@]}")
echo "exec to tray item registered, ms, $runs runs each, alternating"
echo "flowtally:            ${ft[*]} (median $f)"
echo "minimal tray program: ${mini[*]} (median $m)"
awk -v f="$f" -v m="$m" 'BEGIN { r = f / m; printf "ratio %.2f (goal at most 1.2): %s\n", r, (r <= 1.2) ? "met" : "MISSED" }'
