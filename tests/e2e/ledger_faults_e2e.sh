#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Failures of the usage ledger on a desktop with a window manager (run by
# xsession.sh --wm): each is shown in a box (found with xdotool) and logged,
# the end's status is 3 when the last save could not write the ledger, and
# after the fault is gone and a restart the ledger's today equals the Today
# period to the byte.
#   1. the ledger locked by another process during the minute's save;
#   2. the same at the end: retried, kept in the recovery file, box, status 3;
#   3. EIO on the ledger's syncs (strace, only the ledger's files) during the
#      minute's save, and at the end a second SIGTERM that ends it at once;
#   4. EIO on every sync at the end (strace attached then): nothing can be
#      kept, the box still shows.
#
#   ledger_faults_e2e.sh <build/bin folder>
set -uo pipefail
# The program runs under strace here, and LeakSanitizer cannot work under
# ptrace: in a sanitizer build it would end the program with status 1 at
# exit. The other sanitizers stay on, with the fast unwinder: the slow one
# only serves leak reports, and it makes every start several times slower.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:fast_unwind_on_malloc=1"

bin_dir=$1

source "$(dirname "${BASH_SOURCE[0]}")/../tools/fail.sh"
fail_logs=(app.log bin/bandwidth.log)
source "$(dirname "${BASH_SOURCE[0]}")/app_session.sh"
command -v strace >/dev/null || { echo "SKIP: strace is not installed"; exit 77; }
app_session_start "$bin_dir" || fail "cannot copy $bin_dir"
write_settings "$work/bin/settings.ini" COUNTING.Interfaces=all
db=$work/bin/usage.db
log=$work/bin/bandwidth.log
report=("$work/bin/flowtally-report" --db "$db")
day=$(date +%F)

holder_pid=
strace_pid=
cleanup_all() {
    rm -f "$work/held"
    [[ -n "$holder_pid" ]] && kill "$holder_pid" 2>/dev/null
    [[ -n "$strace_pid" ]] && kill -KILL "$strace_pid" 2>/dev/null
    app_session_cleanup
}
trap cleanup_all EXIT

ini_value() { sed -n "s/^$1=//p" "$ini" | tr -d '\r'; }
ledger_today() {
    local out
    out=$("${report[@]}" --json 2>/dev/null | grep -m1 '"period": "today"') || return 1
    sed -E 's/.*"received": ([0-9]+), "sent": ([0-9]+), "interfaces".*/\1 \2/' <<<"$out"
}
levels_equal() { [[ "$(ledger_today)" == "$(ini_value RecvToday) $(ini_value SentToday)" ]]; }
traffic() { ping -q -c 10 -i 0.02 -s 1000 127.0.0.1 >/dev/null 2>&1; }

window_up() { xdotool search --all --pid "$app_pid" --name '^Bandwidth Information$' >/dev/null 2>&1; }
# start [command prefix...]: the program, under the prefix (strace) if given.
start() {
    if (($# > 0)); then
        "$@" "$work/bin/flowtally" >>"$work/app.log" 2>&1 &
        strace_pid=$!
        app_under_strace || fail "the program did not start under strace"
    else
        "$work/bin/flowtally" >>"$work/app.log" 2>&1 &
        app_pid=$!
        strace_pid=
    fi
    wait_until 300 window_up || fail "the program did not start within 30 s"
}
# The program's process ended: its status, also when strace ran it.
ended() {
    local waited=$1
    if [[ -n "$strace_pid" ]]; then
        wait_until "$waited" bash -c "! kill -0 $strace_pid 2>/dev/null" || return 1
        wait "$strace_pid"
        status=$?
        strace_pid=
        app_pid=
    else
        app_wait_exit "$waited"
    fi
}

# The error box of this program: its window id once visible.
error_box() { xdotool search --all --onlyvisible --pid "$app_pid" --name '^Fout Melding$' 2>/dev/null | head -n1; }
box_shown() { [[ -n "$(error_box)" ]]; }
box_text_in_log() { grep -q "$1" "$log" 2>/dev/null; }
# Answers the box with a key, as a user would (the window manager gives it
# the focus first), until it has gone: a key pressed before the focus came
# is pressed again, a bounded number of times.
answer_box() {
    local box
    for _ in 1 2 3 4 5; do
        box=$(error_box)
        [[ -n "$box" ]] || return 0
        xdotool windowactivate --sync "$box" >/dev/null 2>&1
        xdotool key --clearmodifiers "$1"
        wait_until 30 bash -c "! kill -0 $app_pid 2>/dev/null || [[ -z \"\$(xdotool search --all --onlyvisible --pid $app_pid --name '^Fout Melding\$' 2>/dev/null)\" ]]" &&
            return 0
    done
    return 1
}

# hold / release: another process holds the ledger's write lock.
hold() {
    python3 - "$db" "$work/held" <<'PY' &
import os, sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
db.execute("BEGIN EXCLUSIVE")
open(sys.argv[2], "w").close()
while os.path.exists(sys.argv[2]):
    time.sleep(0.05)
db.execute("ROLLBACK")
PY
    holder_pid=$!
    wait_until 100 test -e "$work/held" || fail "the ledger could not be locked"
}
release() {
    rm -f "$work/held"
    wait "$holder_pid" 2>/dev/null
    holder_pid=
}

# A restart after the fault: the recovery file goes into the ledger and a
# whole save leaves the two equal; a SIGTERM then ends with status 0.
check_level_after_restart() {
    start
    traffic
    app_save_now || fail "$1: the save after the restart did not complete"
    wait_until 100 levels_equal || fail "$1: ledger today $(ledger_today), Today $(ini_value RecvToday) $(ini_value SentToday)"
    [[ ! -e "$db.recovery" ]] || fail "$1: the recovery file is still there after a good save"
    kill -TERM "$app_pid"
    ended 100 || fail "$1: the program did not end on SIGTERM"
    ((status == 0)) || fail "$1: exit status $status after a good save"
}

# 1. Locked during the minute's save.
start
traffic
app_save_now || fail "the first save did not complete"
wait_until 100 levels_equal || fail "the first save: ledger $(ledger_today), Today $(ini_value RecvToday)"
hold
traffic
app_save_now || fail "settings.ini was not written while the ledger was locked"
wait_until 150 box_shown || fail "locked ledger: no box"
box_text_in_log 'usage ledger.*locked' || fail "locked ledger: no log line"
answer_box Escape || fail "locked ledger: the box did not close on Escape"
release
traffic
app_save_now || fail "the save after the lock did not complete"
wait_until 100 levels_equal || fail "after the lock: ledger $(ledger_today), Today $(ini_value RecvToday) $(ini_value SentToday)"
echo "locked ledger at the minute's save: box, log line, equal after the lock"

# 2. Locked at the end: retried, kept in the recovery file, box, status 3.
traffic
hold
kill -TERM "$app_pid"
wait_until 150 box_shown || fail "locked at the end: no box"
[[ -e "$db.recovery" ]] || fail "locked at the end: no recovery file"
box_text_in_log 'recovery' || fail "locked at the end: no log line naming the recovery file"
answer_box Return || fail "locked at the end: the box could not be answered"
ended 100 || fail "locked at the end: the program did not end after OK"
((status == 3)) || fail "locked at the end: exit status $status, not 3"
release
check_level_after_restart "locked at the end"
echo "locked ledger at the end: box, recovery file, status 3, equal after a restart"

# 3. EIO on the ledger's syncs, only its files, during the minute's save and
# at the end; a second SIGTERM during the end's retries ends it at once.
: >"$log"
start strace -f -qq -o /dev/null -P "$db" -P "$db-wal" -e trace=fsync,fdatasync \
    -e inject=fsync,fdatasync:error=EIO
traffic
app_save_now || fail "EIO: settings.ini was not written"
wait_until 150 box_shown || fail "EIO at the minute's save: no box"
box_text_in_log 'usage ledger.*I/O' || fail "EIO at the minute's save: no log line"
answer_box Escape || fail "EIO: the box could not be answered"
traffic
# The second SIGTERM once the end's first try has failed (it rewrites the
# recovery file, which is replaced whole: its inode changes).
kept=$(stat -c %i "$db.recovery" 2>/dev/null)
kill -TERM "$app_pid"
wait_until 100 bash -c "[[ \"\$(stat -c %i '$db.recovery' 2>/dev/null)\" != '$kept' ]]" ||
    fail "EIO at the end: the recovery file was not written anew"
kill -TERM "$app_pid"
ended 100 || fail "EIO: a second SIGTERM did not end the program within 3 s"
((status == 3)) || fail "EIO at the end: exit status $status, not 3"
[[ -e "$db.recovery" ]] || fail "EIO at the end: no recovery file"
check_level_after_restart "EIO on the ledger's syncs"
echo "EIO on the ledger's syncs: box, log line, second SIGTERM ends it, status 3, equal after a restart"

# 4. Every sync fails at the end: nothing can be kept, the box still shows.
start
traffic
app_save_now || fail "the save before the failing end did not complete"
traffic
strace -f -qq -o /dev/null -p "$app_pid" -e trace=fsync,fdatasync -e inject=fsync,fdatasync:error=EIO &
tracer=$!
wait_until 100 bash -c "grep -q '^TracerPid:[[:space:]]*[1-9]' /proc/$app_pid/status" || fail "strace did not attach"
kill -TERM "$app_pid"
wait_until 200 box_shown || fail "every sync failing at the end: no box"
answer_box Return || fail "every sync failing: the box could not be answered"
app_wait_exit 100 || fail "every sync failing: the program did not end"
wait "$tracer" 2>/dev/null
((status == 3)) || fail "every sync failing at the end: exit status $status, not 3"
check_level_after_restart "every sync failing at the end"
echo "every sync failing at the end: box, status 3, equal after a restart"

[[ "$(date +%F)" == "$day" ]] || { echo "SKIP: the day changed during the test"; exit 77; }
echo "PASS"
