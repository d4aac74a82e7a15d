#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs a copy of build/bin as a Wayland client of a headless weston, with the
# StatusNotifierItem host of an X session of tests/tools/xsession.sh (--host
# sni) on the same private session bus, and checks from outside the process:
#   the icon registers with the host and its tip shows the period chosen in
#   settings.ini; the item hands over the program's menu (dbusmenu GetLayout:
#   captions with their access keys, separators, every item shown);
#   Exit chosen through dbusmenu's Event saves the history and ends the
#   program with status 0; in a second run SIGTERM does the same.
#
#   wayland_e2e.sh <build/bin folder>
set -uo pipefail

bin_dir=$1
here=$(dirname "${BASH_SOURCE[0]}")
weston_pid=

source "$(dirname "${BASH_SOURCE[0]}")/../tools/fail.sh"
fail_logs=(app.log weston.log)
source "$here/app_session.sh"
source "$here/tray_tools.sh"
app_session_start "$bin_dir" || fail "cannot copy $bin_dir"
stop_weston() {
    [[ -n "$weston_pid" ]] || return 0
    kill -TERM "$weston_pid" 2>/dev/null
    wait_until 30 bash -c "! kill -0 $weston_pid 2>/dev/null" || kill -KILL "$weston_pid" 2>/dev/null
    wait "$weston_pid" 2>/dev/null
}
trap 'app_session_cleanup; stop_weston' EXIT

[[ -n "${XDG_RUNTIME_DIR:-}" && -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]] || fail "needs xsession.sh --host sni"
socket=ft-wayland-$$
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 >"$work/weston.log" 2>&1 &
weston_pid=$!
wait_until 100 test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not start"

item_property() {
    dbus-send --session --print-reply=literal --dest="$service" "$path" org.freedesktop.DBus.Properties.Get \
        string:org.kde.StatusNotifierItem "string:$1"
}

start_program() {
    write_tray_settings "$ini"
    env -u DISPLAY WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland "$work/bin/flowtally" >"$work/app.log" 2>&1 &
    app_pid=$!
    wait_until 150 our_item || fail "the icon did not register with the tray host within 15 s"
    local item
    item=$(our_item)
    service=${item%%/*}
    path=/${item#*/}
    echo "registered as $service$path"
}

start_program
tip_shows_total() { item_property ToolTip | grep -q 'Recv: 5.0 MB' && item_property ToolTip | grep -q 'Sent: 1.0 MB'; }
wait_until 50 tip_shows_total || fail "the tip does not show the Total period: $(item_property ToolTip)"

menu_path=$(item_property Menu | grep -o '/[^ ]*' | head -n1)
[[ -n "$menu_path" && "$menu_path" != /NO_DBUSMENU ]] || fail "the item hands over no menu (Menu: $menu_path)"
layout=$(dbus-send --session --print-reply --dest="$service" "$menu_path" com.canonical.dbusmenu.GetLayout \
    int32:0 int32:-1 array:string:) || fail "GetLayout failed"
for label in 'Bandwidth _Information' 'Bandwidth _Statistics' 'Se_ttings' '_About' '_Exit'; do
    grep -q "string \"$label\"" <<<"$layout" || fail "the menu lacks \"$label\": $layout"
done
(($(grep -c 'string "separator"' <<<"$layout") == 2)) || fail "the menu has not two separators: $layout"
# The id of an item: the number that opens its entry, before its properties.
item_id() {
    awk -v want="string \"$1\"" '
        /^ *int32 -?[0-9]+$/ { id = $2 }
        index($0, want) { print id; exit }' <<<"$layout"
}
# Properties of one item: from its label to the next item's id.
item_props() {
    awk -v want="string \"$1\"" '
        index($0, want) { on = 1 }
        on && /^ *int32 -?[0-9]+$/ { exit }
        on { print }' <<<"$layout"
}
# The overlay's item is shown like the others, as a check item.
item_props 'Bandwidth _Desktop' | grep -A1 '"visible"' | grep -q 'boolean false' &&
    fail "Bandwidth Desktop is hidden: $(item_props 'Bandwidth _Desktop')"
item_props 'Bandwidth _Desktop' | grep -q 'toggle-type' ||
    fail "Bandwidth Desktop is no check item: $(item_props 'Bandwidth _Desktop')"
item_props 'Bandwidth _Statistics' | grep -A1 '"visible"' | grep -q 'boolean false' &&
    fail "Bandwidth Statistics is hidden"
exit_id=$(item_id '_Exit')
[[ -n "$exit_id" ]] || fail "no id for Exit in: $layout"
echo "menu exported at $menu_path; Exit is item $exit_id"

dbus-send --session --print-reply --dest="$service" "$menu_path" com.canonical.dbusmenu.Event \
    "int32:$exit_id" string:clicked variant:int32:0 uint32:0 >/dev/null || fail "the Event call failed"
app_wait_exit 100 || fail "Exit chosen through the exported menu did not end the program within 10 s"
((status == 0)) || fail "exit status $status after Exit"
old_history_saved "$ini"
echo "Exit through dbusmenu: saved, status 0"

start_program
kill -TERM "$app_pid"
app_wait_exit 100 || fail "the program did not end within 10 s of SIGTERM"
((status == 0)) || fail "exit status $status after SIGTERM"
old_history_saved "$ini"
echo "PASS"
