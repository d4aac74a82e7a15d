#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# A quit signal that arrives while a start-up message box is open (here the
# box about a bad value in settings.ini) is not lost: once the box is
# answered, the program saves the history and ends with status 0.
#
#   startup_signal_e2e.sh <build/bin folder>
set -uo pipefail

bin_dir=$1

source "$(dirname "${BASH_SOURCE[0]}")/../tools/fail.sh"
source "$(dirname "${BASH_SOURCE[0]}")/app_session.sh"
app_session_start "$bin_dir" || fail "cannot copy $bin_dir"
# Interface is out of the 16-bit range: reading it opens the error box.
write_settings "$work/bin/settings.ini" GENERAL.Interface=70000 "${old_history[@]}"

"$work/bin/flowtally" >"$work/app.log" 2>&1 &
app_pid=$!

box() { xdotool search --all --onlyvisible --pid "$app_pid" --name '^Fout Melding$' 2>/dev/null | head -n1; }
box_shown() { [[ -n "$(box)" ]]; }
wait_until 150 box_shown || fail "no error box about the bad setting within 15 s"

kill -TERM "$app_pid"
# The box stays until it is answered; give the signal time to reach the
# program's event loop behind it.
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "the program ended with the box still open"

# Cancel: the setting takes its default and start-up goes on.
xdotool windowfocus --sync "$(box)" 2>/dev/null
xdotool key Escape

app_wait_exit 100 || fail "SIGTERM sent during the start-up box was lost: the program still runs"
((status == 0)) || fail "exit status $status"
grep -q '^DateToday=1/1/2020' "$work/bin/settings.ini" && fail "the history was not saved"
echo "PASS"
