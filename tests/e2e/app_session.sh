# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sourced by the end-to-end scripts that run a copy of the program.
#   app_session_start <build/bin folder>: makes the scratch folder $work, copies
#       the program into $work/bin and ends the program ($app_pid) on exit,
#       then calls the functions named in $on_exit (what else the script
#       started) before removing $work. Sets $ini, the copy's settings.ini,
#       and $report, its report tool on its usage ledger.
#   write_settings and the rest of tests/tools/settings.sh.
#   app_wait_exit <tenths of a second>: waits until the program has ended and
#       sets $status to its exit status; returns 1 if it is still running.
#   app_under_strace: sets app_pid to the program that strace ($strace_pid)
#       runs, found by its name (strace forks short-lived checking children
#       of its own first); returns 1 if it is not there within 30 s.
#   app_save_now: has the program save now what it saves once a minute
#       (SIGUSR1) and waits until $work/bin/settings.ini is written anew (it is
#       replaced whole, so its inode changes); returns 1 if not within 10 s.
#       The usage ledger is written just before it, in the same save.
source "$(dirname "${BASH_SOURCE[0]}")/../tools/wait.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../tools/settings.sh"

app_pid=
status=
on_exit=()

app_session_cleanup() {
    local stop
    if [[ -n "$app_pid" ]] && kill -0 "$app_pid" 2>/dev/null; then
        kill -KILL "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
    fi
    for stop in "${on_exit[@]}"; do
        "$stop"
    done
    rm -rf "$work"
}

app_session_start() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/ft-e2e.XXXXXX")
    trap app_session_cleanup EXIT
    ini=$work/bin/settings.ini
    report=("$work/bin/flowtally-report" --db "$work/bin/usage.db")
    cp -r "$1" "$work/bin"
}

app_wait_exit() {
    wait_until "$1" bash -c "! kill -0 $app_pid 2>/dev/null" || return 1
    wait "$app_pid"
    status=$?
    app_pid=
}

app_under_strace() {
    wait_until 300 bash -c "pgrep -x -P $strace_pid flowtally >/dev/null" || return 1
    app_pid=$(pgrep -x -P "$strace_pid" flowtally | head -n1)
}

app_save_now() {
    local ini=$work/bin/settings.ini before
    before=$(stat -c %i "$ini" 2>/dev/null)
    kill -USR1 "$app_pid" || return 1
    wait_until 100 bash -c "[[ \"\$(stat -c %i '$ini' 2>/dev/null)\" != '$before' ]]"
}
