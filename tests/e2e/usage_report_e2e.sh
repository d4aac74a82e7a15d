#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The program counts real traffic into its usage ledger: while it runs,
# flowtally-report reads the ledger (read-only, exit 0, valid figures); after
# it ends on SIGTERM, the report's bytes for today equal the Today period the
# program saved in settings.ini, to the byte.
#
#   usage_report_e2e.sh <build/bin folder>
set -uo pipefail

bin_dir=$1

source "$(dirname "${BASH_SOURCE[0]}")/../tools/fail.sh"
source "$(dirname "${BASH_SOURCE[0]}")/app_session.sh"
app_session_start "$bin_dir" || fail "cannot copy $bin_dir"
# Loopback is the only link here, so the periods count it too.
write_settings "$work/bin/settings.ini" COUNTING.Interfaces=all

"$work/bin/flowtally" >"$work/app.log" 2>&1 &
app_pid=$!
day=$(date +%F)

window_up() { xdotool search --all --pid "$app_pid" --name '^Bandwidth Information$' >/dev/null 2>&1; }
wait_until 150 window_up || fail "the program did not start within 15 s"
# Traffic on the loopback link, counted by the program's updates.
ping -q -c 20 -i 0.05 -s 1000 127.0.0.1 >/dev/null 2>&1 || fail "ping on the loopback link failed"
sleep 1

# The save that otherwise comes once a minute, asked for now: it writes
# settings.ini, then the ledger. The report reads the ledger while the
# program runs and keeps writing.
app_save_now || fail "SIGUSR1 did not save settings.ini within 10 s"
# today_matches: the report's Today equals the Today period in settings.ini;
# $mismatch says how they differ when not.
today_matches() {
    local out today recv sent ini_recv ini_sent
    out=$("${report[@]}" --json 2>"$work/err") || { mismatch="flowtally-report failed: $(cat "$work/err")"; return 1; }
    today=$(printf '%s\n' "$out" | grep -m1 '"period": "today"') || { mismatch="no today in: $out"; return 1; }
    recv=$(sed -E 's/.*"received": ([0-9]+), "sent": ([0-9]+), "interfaces".*/\1/' <<<"$today")
    sent=$(sed -E 's/.*"received": ([0-9]+), "sent": ([0-9]+), "interfaces".*/\2/' <<<"$today")
    ini_recv=$(sed -n 's/^RecvToday=//p' "$work/bin/settings.ini" | tr -d '\r')
    ini_sent=$(sed -n 's/^SentToday=//p' "$work/bin/settings.ini" | tr -d '\r')
    # Said, not failed: this runs under wait_until, which keeps its output
    # quiet, and the ledger's write may not have come yet.
    [[ -n "$ini_recv" && -n "$ini_sent" ]] || { mismatch="no Today period in settings.ini"; return 1; }
    printf '%s\n' "$out" | grep -q '"lo": {"received": ' || { mismatch="no loopback row in: $out"; return 1; }
    mismatch="ledger received $recv and sent $sent, Today period $ini_recv and $ini_sent"
    [[ "$recv" == "$ini_recv" && "$sent" == "$ini_sent" ]]
}
mismatch=
# The ledger is written just before the settings file, in the same save.
wait_until 50 today_matches || fail "while running: $mismatch"
ini_recv=$(sed -n 's/^RecvToday=//p' "$work/bin/settings.ini" | tr -d '\r')
((ini_recv > 20000)) || fail "the loopback traffic was not counted (RecvToday=$ini_recv)"

kill -TERM "$app_pid"
app_wait_exit 100 || fail "the program did not end on SIGTERM"
((status == 0)) || fail "exit status $status"

[[ "$(date +%F)" == "$day" ]] || { echo "SKIP: the day changed during the test"; exit 77; }
today_matches || fail "after exit: $mismatch"
# The report never writes the ledger.
before=$(sha256sum <"$work/bin/usage.db")
"${report[@]}" --csv >/dev/null || fail "flowtally-report --csv failed"
[[ "$(sha256sum <"$work/bin/usage.db")" == "$before" ]] || fail "flowtally-report changed the ledger"
echo "PASS"
