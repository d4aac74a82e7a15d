# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sourced by the footprint benchmarks, which run programs side by side in one
# private X session with a tray host and compare what they cost.
#
#   footprint_start <name> [build folder] [seconds] [sni|xembed] [more...]
#       Sets $root, $build, $seconds and $host; outside a session, starts one
#       (tests/tools/xsession.sh) and runs the calling script again inside
#       it. Inside, makes the scratch folder $work; every PID added to $pids
#       is ended on exit.
#   cpu_ns <pid>: nanoseconds on a CPU, summed over all threads (the first
#       field of /proc/PID/task/*/schedstat).
#   switches <pid>: voluntary and involuntary context switches of all
#       threads, the wakeups.
#   status_kb <pid> <key>: a field of /proc/PID/status in KiB (VmRSS).
#   pss_kb <pid>: Pss from /proc/PID/smaps_rollup in KiB.
#   write_settings and the rest of tests/tools/settings.sh.

footprint_start() {
    local name=$1 script=$0
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    build=$(cd "${2:-$root/build}" && pwd)
    seconds=${3:-60}
    host=${4:-sni}
    if [[ -z "${FT_XSESSION_DIR:-}" ]]; then
        exec "$root/tests/tools/xsession.sh" --host "$host" -- "$script" "$build" "$seconds" "$host" "${@:5}"
    fi
    work=$(mktemp -d "${TMPDIR:-/tmp}/ft-$name.XXXXXX")
    pids=()
    trap footprint_cleanup EXIT
}

footprint_cleanup() {
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}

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
status_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
pss_kb() { awk '$1 == "Pss:" { print $2 }' "/proc/$1/smaps_rollup"; }

source "$(dirname "${BASH_SOURCE[0]}")/../../tests/tools/settings.sh"
