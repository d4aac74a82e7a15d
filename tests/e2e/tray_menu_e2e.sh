#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs a copy of build/bin in an X session of tests/tools/xsession.sh with a
# tray host (xfce4-panel as a StatusNotifierItem host, or trayer by XEmbed)
# and uses the icon's menu the way a user does, with real right clicks on the
# icon where the tray shows it:
#   the menu's access keys open "Bandwidth Statistics" and "Bandwidth
#   Settings"; Exit saves the history and ends the program with status 0.
#
#   tray_menu_e2e.sh <build/bin folder>
set -uo pipefail

here=$(dirname "${BASH_SOURCE[0]}")
source "$here/app_session.sh"
source "$here/tray_tools.sh"
fail() { tray_test_fail "tray_menu_e2e-$FT_TRAY_HOST" "$@"; }
tray_test_start "$1"
write_tray_settings "$ini"

"$work/bin/flowtally" >"$work/app.log" 2>&1 &
app_pid=$!

shown() { xdotool search --onlyvisible --name "^$1\$" | grep -q .; }
wait_until 150 shown 'Bandwidth Information' || fail "the main window was not shown at start"
centre=$(tray_icon_centre) || fail "the icon was not shown in the tray ($FT_TRAY_HOST)"
echo "icon at $centre"

# choose <access key> : right click on the icon, then the item's access key.
choose() {
    local tries
    for tries in 1 2 3; do
        # shellcheck disable=SC2086
        right_click_menu $centre && { xdotool key "$1"; return 0; }
        xdotool key Escape
    done
    return 1
}

choose s || fail "a right click on the icon showed no menu"
wait_until 50 shown 'Bandwidth Statistics' || fail "the access key S did not open Bandwidth Statistics"
choose t || fail "a right click on the icon showed no menu"
wait_until 50 shown 'Bandwidth Settings' || fail "the access key T did not open Bandwidth Settings"
choose e || fail "a right click on the icon showed no menu"
app_wait_exit 100 || fail "Exit did not end the program within 10 s"
((status == 0)) || fail "exit status $status after Exit"
grep -q '^DateToday=1/1/2020' "$ini" && fail "the history was not saved: $(cat "$ini")"
recv_total=$(sed -n 's/^RecvTotal=//p' "$ini" | tr -d '\r')
((recv_total >= 5242880)) || fail "RecvTotal went down: $recv_total"
echo "PASS"
