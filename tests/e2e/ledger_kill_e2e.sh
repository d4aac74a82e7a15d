#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Kills the program with SIGKILL at moments spread over its save (the usage
# ledger first, then settings.ini), with the ledger's writes (pwrite64) and
# every sync slowed by strace so each kill lands inside the save, while ping
# traffic flows on the namespace's loopback link. After each restart a whole save is asked for and
# waited for: the ledger's today (flowtally-report) must equal the Today
# period in settings.ini to the byte, and Today must never be less than what a
# whole save had kept before (no saved byte lost or doubled).
#
#   ledger_kill_e2e.sh <build/bin folder> [kills]
set -uo pipefail
# The program runs under strace here, and LeakSanitizer cannot work under
# ptrace: in a sanitizer build it would end the program with status 1 at
# exit. The other sanitizers stay on, with the fast unwinder: the slow one
# only serves leak reports, and it makes every start several times slower.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:fast_unwind_on_malloc=1"
source "$(dirname "${BASH_SOURCE[0]}")/../tools/netns.sh"
run_in_own_netns --host none "$0" "$@"

bin_dir=$1
kills=${2:-50}
# Every positioned write (the ledger's pages) and every sync of the program
# takes this long (microseconds). Plain writes stay fast: the event loop's
# wake-ups are writes too, about 150 of them in a start, and settings.ini is
# written in one call followed by a slowed sync.
delay_us=15000

fail() {
    echo "FAIL: $*" >&2
    echo "(ping running: $(kill -0 "$ping_pid" 2>/dev/null && echo yes || echo no); lo received $(cat /sys/class/net/lo/statistics/rx_bytes))" >&2
    [[ -f "$work/app.log" ]] && { echo "--- program output" >&2; grep -v '^QStandardPaths\|systemTrayWindowChanged' "$work/app.log" | tail -n 30 >&2; }
    [[ -f "$work/bin/bandwidth.log" ]] && { echo "--- bandwidth.log" >&2; tail -n 10 "$work/bin/bandwidth.log" >&2; }
    exit 1
}
source "$(dirname "${BASH_SOURCE[0]}")/app_session.sh"
command -v strace >/dev/null || { echo "SKIP: strace is not installed"; exit 77; }
app_session_start "$bin_dir" || fail "cannot copy $bin_dir"
write_settings "$work/bin/settings.ini" COUNTING.Interfaces=all
day=$(date +%F)

# Traffic all the time on the namespace's loopback link (the only link).
ping -q -i 0.02 -s 1200 127.0.0.1 >/dev/null 2>&1 &
ping_pid=$!
strace_pid=
cleanup_all() {
    kill "$ping_pid" 2>/dev/null
    [[ -n "$strace_pid" ]] && kill -KILL "$strace_pid" 2>/dev/null
    app_session_cleanup
}
trap cleanup_all EXIT

# Starts the program under strace, which slows every pwrite and sync;
# app_pid is the program itself (strace's child), which a SIGKILL ends at
# once. Only the slowed calls stop the program (seccomp-bpf), and no
# display is needed to count and save.
start_app() {
    QT_QPA_PLATFORM=offscreen strace -f -qq --seccomp-bpf -o /dev/null -e trace=pwrite64,fsync,fdatasync \
        -e inject=pwrite64,fsync,fdatasync:delay_exit=$delay_us "$work/bin/flowtally" \
        >>"$work/app.log" 2>>"$work/strace.log" &
    strace_pid=$!
    app_under_strace || fail "the program did not start under strace"
    # Ready for SIGUSR1 once its handler is in place (SigCgt bit 10).
    wait_until 300 handles_usr1 || fail "the program did not install its signal handlers within 30 s"
}
handles_usr1() {
    local mask
    mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$app_pid/status" 2>/dev/null) || return 1
    [[ -n "$mask" ]] && (((0x$mask >> 9) & 1))
}
kill_slowed() {
    kill -KILL "$app_pid" 2>/dev/null
    wait "$strace_pid" 2>/dev/null
    strace_pid=
    app_pid=
}

ini_value() { sed -n "s/^$1=//p" "$ini" | tr -d '\r'; }
# The ledger's today and the Today period, as "received sent".
ledger_today() {
    local out
    out=$("${report[@]}" --json 2>/dev/null | grep -m1 '"period": "today"') || return 1
    sed -E 's/.*"received": ([0-9]+), "sent": ([0-9]+), "interfaces".*/\1 \2/' <<<"$out"
}
levels_equal() {
    local ledger
    ledger=$(ledger_today) || return 1
    [[ "$ledger" == "$(ini_value RecvToday) $(ini_value SentToday)" ]]
}

# One whole save: SIGUSR1, then settings.ini written anew (the last of the
# two writes) and the two files equal.
whole_save() {
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended by itself" 2>&3
    app_save_now || return 1
    wait_until 100 levels_equal
}

# A whole save that keeps more than the one before: the program has counted
# traffic since (a save right after a start may come before the first count).
kept=0
save_grown() { whole_save && (($(ini_value RecvToday) > kept)); }
# ledger_ahead: the ledger holds more than settings.ini (the kill came between
# the ledger's write and settings.ini's).
ledger_ahead() {
    local ledger
    ledger=$(ledger_today) || return 1
    ((${ledger%% *} > $(ini_value RecvToday)))
}

# fail's own words reach the output also from inside wait_until.
exec 3>&2

# How long one slowed save takes here: the kills are spread over it.
start_app
wait_until 100 save_grown || fail "the first save did not complete (ledger $(ledger_today), Today $(ini_value RecvToday) $(ini_value SentToday))"
before=$(date +%s%N)
app_save_now || fail "a save did not complete"
save_ms=$((($(date +%s%N) - before) / 1000000))
echo "one save takes about $save_ms ms with writes slowed by $((delay_us / 1000)) ms"
kept=$(ini_value RecvToday)

between=0
for ((i = 1; i <= kills; i++)); do
    # From the signal up to a fifth past the measured end of the save.
    delay_ms=$(((save_ms * 12 / 10) * i / kills))
    kill -USR1 "$app_pid"
    sleep "$((delay_ms / 1000)).$(printf '%03d' $((delay_ms % 1000)))"
    kill_slowed
    ledger_ahead && ((between++))

    start_app
    wait_until 100 save_grown ||
        fail "after kill $i (at $delay_ms ms): ledger today $(ledger_today), Today $(ini_value RecvToday) $(ini_value SentToday) (kept before: $kept)"
    now=$(ini_value RecvToday)
    ((now >= kept)) || fail "after kill $i (at $delay_ms ms): Today fell from $kept to $now"
    kept=$now
done
kill_slowed
[[ "$(date +%F)" == "$day" ]] || { echo "SKIP: the day changed during the test"; exit 77; }
[[ ! -e "$work/bin/usage.db.recovery" ]] || fail "a recovery file was left behind"
# The kills did land between the two writes, where a start must level them.
((between > 0)) || fail "no kill of $kills landed between the ledger's write and settings.ini's"
echo "PASS: $kills kills over a save of $save_ms ms, $between of them between the ledger's write and settings.ini's;"
echo "      ledger and Today equal after each restart ($kept bytes received in the end)"
