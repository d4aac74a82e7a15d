#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# A reset reaches settings.ini at once: the program is started on a history
# with traffic in every period, the History tab's Reset button of Today is
# clicked and the question answered Yes, and one second later the program is
# killed with SIGKILL, so no later save can help. settings.ini must hold Today
# at zero and the other periods as they were. The same for the Total
# counter's reset, whose new start date must be saved too.
#
#   reset_saved_e2e.sh <folder holding flowtally and its nwsystray folder>
#
# Runs in a network namespace of its own with an XEmbed tray (no traffic, so
# nothing but the reset changes the periods). Every wait is bounded.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:?usage: reset_saved_e2e.sh <bin folder>}
source "$here/../tools/netns.sh"
run_in_own_netns --host xembed "$0" "$@"

pid=
source "$here/../tools/fail.sh"

source "$here/../tools/wait.sh"
source "$here/../tools/settings.sh"
source "$here/xembed_menu.sh"

work=$FT_XSESSION_DIR/work
fail_shot=$work/failure.png
mkdir -p "$work/app"
cp -r "$bin/flowtally" "$bin/nwsystray" "$work/app/" || fail "cannot copy the program from $bin"
ini=$work/app/settings.ini
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
saved() { sed -n "s/^$1=//p" "$ini" | tr -d '\r'; }

# reset_then_kill <button> <x> <y>: the History tab's Reset button at x,y
# of the main window (its designed place), Yes, and SIGKILL a second later.
reset_then_kill() {
    local button=$1 x=$2 y=$3 win question
    # Each case starts from its own files: a usage ledger left by the case
    # before would hold that case's last save, which the start brings
    # settings.ini level with.
    rm -f "$work/app/usage.db" "$work/app/usage.db"-*
    write_settings "$ini" "HYSTORY.DateToday=$(date +%-m/%-d/%Y)" HYSTORY.SentToday=1111 HYSTORY.RecvToday=2222 \
        "HYSTORY.DateMonth=$(date +%-m)" HYSTORY.SentMonth=3333 HYSTORY.RecvMonth=4444 HYSTORY.DateLast=0 \
        HYSTORY.SentLast=0 HYSTORY.RecvLast=0 HYSTORY.DateTotal=1/1/2020 HYSTORY.SentTotal=5555 \
        HYSTORY.RecvTotal=6666
    "$work/app/flowtally" >>"$work/app.log" 2>&1 &
    pid=$!
    wait_until 150 bash -c "xdotool search --all --onlyvisible --pid $pid --name '^Bandwidth Information\$' | grep -q ." ||
        fail "the program did not show its window within 15 s"
    win=$(visible_window "Bandwidth Information")
    xdotool windowfocus --sync "$win" 2>/dev/null
    xdotool key alt+h
    sleep 0.3
    xdotool mousemove --window "$win" "$x" "$y" click 1
    wait_until 50 visible_window "Reset the Total Counter" || fail "$button: no question after the click"
    question=$(visible_window "Reset the Total Counter")
    [[ "$(saved SentToday)/$(saved SentTotal)" == 1111/5555 ]] ||
        fail "$button: the periods were saved before the reset: $(grep -A12 HYSTORY "$ini")"
    xdotool windowfocus --sync "$question" 2>/dev/null
    xdotool key Return
    wait_until 50 window_gone "$question" || fail "$button: Yes did not close the question"
    sleep 1
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    pid=
}

reset_then_kill Today 167 144
[[ "$(saved SentToday) $(saved RecvToday)" == "0 0" ]] ||
    fail "Today's reset is not in settings.ini: $(grep -A12 HYSTORY "$ini")"
[[ "$(saved SentMonth) $(saved RecvMonth) $(saved SentTotal) $(saved RecvTotal)" == "3333 4444 5555 6666" ]] ||
    fail "Today's reset changed other periods: $(grep -A12 HYSTORY "$ini")"
echo "ok: Today's reset saved"

reset_then_kill Total 376 283
[[ "$(saved SentTotal) $(saved RecvTotal)" == "0 0" ]] ||
    fail "the Total counter's reset is not in settings.ini: $(grep -A12 HYSTORY "$ini")"
[[ "$(saved DateTotal)" == "$(date +%-m/%-d/%Y)"* ]] ||
    fail "the Total counter's new start is not in settings.ini: DateTotal=$(saved DateTotal)"
[[ "$(saved SentToday) $(saved RecvToday)" == "1111 2222" ]] ||
    fail "the Total counter's reset changed Today: $(grep -A12 HYSTORY "$ini")"
echo "ok: the Total counter's reset saved"
echo "PASS"
