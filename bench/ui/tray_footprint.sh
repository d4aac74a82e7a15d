#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Compares the footprint of Flowtally hidden in the tray with that of a
# minimal Qt tray program (bench/ui/minimal_tray.cpp: reads /proc/net/dev and
# sets its tip every 250 ms), both running side by side for the same minute in
# one private X session with a tray host.
#
#   bench/ui/tray_footprint.sh [build folder] [seconds] [sni|xembed] [closed|hidden]
#
# "closed" (the default): Flowtally starts with its window shown, which is
# then closed to the tray, as a user does. "hidden": it starts hidden in the
# tray ("Show Bandwidth on start" off, as at login) and its window is never
# shown.
#
# CPU time is the sum over all threads of the first field of
# /proc/PID/task/*/schedstat (nanoseconds on a CPU), taken at the start and
# the end of the measured span. Wakeups are the voluntary and involuntary
# context switches of all threads over the same span, per second. Memory is
# VmRSS (and Pss for reference) at the end. The goals: Flowtally wakes at
# most 4.5 times a second and uses at most 0.6 times the minimal program's
# CPU with a StatusNotifierItem host (1.0 with an XEmbed host), and at most
# 1.2 times its resident memory (RSS) and 1.5 times its proportional share
# (PSS).
set -euo pipefail

source "$(dirname "$0")/footprint.sh"
footprint_start footprint "$@"

start=${4:-closed}
[[ "$start" == closed || "$start" == hidden ]] || { echo "closed or hidden, not $start" >&2; exit 2; }
if [[ "$start" == hidden ]]; then
    start_copy "" -- GENERAL.Value=0 GENERAL.Bandwidth=0
else
    start_copy "" -- GENERAL.Value=0
fi
ft_pid=$copy_pid
"$build/bench/minimal_tray" >"$work/minimal.log" 2>&1 &
min_pid=$!
pids+=("$min_pid")

# Hide Flowtally's window the way its close box does.
window=
for _ in $(seq 100); do
    [[ "$start" == hidden ]] && break
    window=$(xdotool search --onlyvisible --name '^Bandwidth Information$' 2>/dev/null | head -n1) || true
    [[ -n "$window" ]] && break
    sleep 0.1
done
[[ -n "$window" || "$start" == hidden ]] || { echo "Flowtally's window did not appear" >&2; exit 1; }
for _ in 1 2 3; do
    [[ "$start" == hidden ]] && break
    "$build/tests/wm_close" "$window"
    sleep 1
    xdotool search --onlyvisible --name '^Bandwidth Information$' >/dev/null 2>&1 || break
done

measure_span 3 "$ft_pid" "$min_pid"
ft_rss=$(status_kb "$ft_pid" VmRSS)
min_rss=$(status_kb "$min_pid" VmRSS)
ft_pss=$(pss_kb "$ft_pid")
min_pss=$(pss_kb "$min_pid")

awk -v fc="${spent_ms[$ft_pid]}" -v mc="${spent_ms[$min_pid]}" -v fr="$ft_rss" -v mr="$min_rss" -v fp="$ft_pss" \
    -v mp="$min_pss" -v fw="${wakeups[$ft_pid]}" -v mw="${wakeups[$min_pid]}" -v s="$seconds" -v h="$host" -v st="$start" 'BEGIN {
    printf "tray host %s, %d s side by side, window %s\n", h, s, st
    printf "%-22s %12s %12s %12s %12s\n", "", "CPU ms", "wakeups/s", "RSS KiB", "PSS KiB"
    printf "%-22s %12d %12.2f %12d %12d\n", "flowtally (hidden)", fc, fw / s, fr, fp
    printf "%-22s %12d %12.2f %12d %12d\n", "minimal tray program", mc, mw / s, mr, mp
    cr = (mc > 0) ? fc / mc : 0; rr = fr / mr; goal = (h == "sni") ? 0.6 : 1.0
    pr = (mp > 0) ? fp / mp : 0
    printf "ratio CPU %.2f (goal at most %.1f), RSS %.2f (goal at most 1.20), PSS %.2f (goal at most 1.50), wakeups %.2f/s (goal at most 4.5): %s\n",
        cr, goal, rr, pr, fw / s, (cr <= goal && rr <= 1.2 && pr <= 1.5 && fw / s <= 4.5) ? "met" : "MISSED"
}'
