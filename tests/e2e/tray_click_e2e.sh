#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs a copy of build/bin in an X session of tests/tools/xsession.sh with
# xfce4-panel as a StatusNotifierItem host, the main window hidden at start,
# and opens it the way users of such panels do: one real left click on the
# icon (the panel calls the item's Activate). Also reads the tip the panel
# shows: its first line names the period.
#
#   tray_click_e2e.sh <build/bin folder>
set -uo pipefail

here=$(dirname "${BASH_SOURCE[0]}")
source "$here/app_session.sh"
source "$here/tray_tools.sh"
fail() { tray_test_fail "tray_click_e2e" "$@"; }
[[ "$FT_TRAY_HOST" == sni ]] || fail "this test wants a StatusNotifierItem host, not $FT_TRAY_HOST"
tray_test_start "$1"
# Not shown at start: only the click can show it. Total holds 5 MB from an
# earlier run, for the tip to show.
write_settings "$ini" GENERAL.Bandwidth=0 "${old_history[@]}"

LANG=en_US.UTF-8 LC_ALL= "$work/bin/flowtally" >"$work/app.log" 2>&1 &
app_pid=$!

shown() { xdotool search --onlyvisible --name '^Bandwidth Information$' | grep -q .; }
centre=$(tray_icon_centre) || fail "the icon was not shown in the tray"
echo "icon at $centre"
shown && fail "the main window was shown at start although the settings say not to"

# The tip as the panel reads it from the item.
item=$(dbus-send --session --print-reply=literal --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems | grep -o '[^ ]*StatusNotifierItem[^ ]*' | head -n1)
service=${item%%/*} path=/${item#*/}
tip() {
    dbus-send --session --print-reply=literal --dest="$service" "$path" org.freedesktop.DBus.Properties.Get \
        string:org.kde.StatusNotifierItem string:ToolTip
}
tip_names_period() { tip | grep -q 'Flowtally — Total' && tip | tr -d '\r' | grep -q 'Recv: 5.0 MB'; }
wait_until 50 tip_names_period || fail "the tip does not name its period: $(tip)"

# shellcheck disable=SC2086
xdotool mousemove $centre click 1
wait_until 50 shown || fail "a single left click on the icon did not show the main window"

kill -TERM "$app_pid"
app_wait_exit 100 || fail "the program did not end within 10 s of SIGTERM"
((status == 0)) || fail "exit status $status after SIGTERM"
echo "PASS"
