# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sourced by the footprint benchmarks, which run programs side by side for
# the same span and compare what they cost.
#
#   footprint_start <name> [--netns|--offscreen] [build folder] [seconds] [sni|xembed] [more...]
#       Sets $root, $build, $seconds (60 unless given) and $host. Outside a
#       session, starts a private X session with that tray host
#       (tests/tools/xsession.sh), or with --netns one inside a network
#       namespace of its own (run_in_own_netns of tests/tools/netns.sh), and
#       runs the calling script again inside it; --offscreen needs neither.
#       Then makes the scratch folder $work (tests/tools/scratch.sh): every
#       PID added to $pids is ended and every namespace added to
#       $namespaces deleted on exit.
#   start_copy <label> [command prefix...] -- [SECTION.Key=value...]
#       Copies the program to $work/bin<label> with a settings.ini of those
#       keys (write_settings) and starts it there, after the prefix (an
#       "ip netns exec", say), its output in $work/flowtally<label>.log;
#       sets $copy_pid and adds it to $pids.
#   span_begin <pid...> / span_end <pid...>
#       The measured span: span_end sets spent_ns[pid] (nanoseconds on a
#       CPU), spent_ms[pid] (the same in milliseconds) and wakeups[pid]
#       (context switches) for what each program did since span_begin.
#   measure_span <settle seconds> <pid...>
#       Lets the programs settle after start-up, then measures them over
#       $seconds with span_begin and span_end.
#   cpu_ns <pid>: nanoseconds on a CPU, summed over all threads (the first
#       field of /proc/PID/task/*/schedstat).
#   switches <pid>: voluntary and involuntary context switches of all
#       threads, the wakeups.
#   status_kb <pid> <key>: a field of /proc/PID/status in KiB (VmRSS).
#   pss_kb <pid>: Pss from /proc/PID/smaps_rollup in KiB.
#   threads <pid>: the threads the program runs.
#   write_settings and the rest of tests/tools/settings.sh.

footprint_start() {
    local name=$1 script=$0 session=xsession
    shift
    case "${1:-}" in
    --netns | --offscreen)
        session=${1#--}
        shift
        ;;
    esac
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    build=$(cd "${1:-$root/build}" && pwd)
    seconds=${2:-60}
    host=${3:-sni}
    case "$session" in
    xsession)
        if [[ -z "${FT_XSESSION_DIR:-}" ]]; then
            exec "$root/tests/tools/xsession.sh" --host "$host" -- "$script" "$build" "$seconds" "$host" "${@:4}"
        fi
        ;;
    netns)
        source "$root/tests/tools/netns.sh"
        run_in_own_netns --host "$host" "$script" "$build" "$seconds" "$host" "${@:4}"
        ;;
    esac
    source "$root/tests/tools/scratch.sh"
    scratch_start "$name"
}

start_copy() {
    local label=$1 prefix=()
    shift
    while (($# > 0)) && [[ "$1" != -- ]]; do
        prefix+=("$1")
        shift
    done
    shift
    cp -r "$build/bin" "$work/bin$label"
    write_settings "$work/bin$label/settings.ini" "$@"
    "${prefix[@]}" "$work/bin$label/flowtally" >"$work/flowtally$label.log" 2>&1 &
    copy_pid=$!
    pids+=("$copy_pid")
}

declare -A spent_ns spent_ms wakeups span_cpu0 span_switches0
span_begin() {
    local pid
    for pid in "$@"; do
        span_cpu0[$pid]=$(cpu_ns "$pid")
        span_switches0[$pid]=$(switches "$pid")
    done
}
span_end() {
    local pid
    for pid in "$@"; do
        spent_ns[$pid]=$(($(cpu_ns "$pid") - span_cpu0[$pid]))
        spent_ms[$pid]=$((spent_ns[$pid] / 1000000))
        wakeups[$pid]=$(($(switches "$pid") - span_switches0[$pid]))
    done
}
measure_span() {
    sleep "$1" # let them settle after start-up
    shift
    span_begin "$@"
    sleep "$seconds"
    span_end "$@"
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
threads() { ls /proc/"$1"/task | wc -l; }

source "$(dirname "${BASH_SOURCE[0]}")/../../tests/tools/settings.sh"
