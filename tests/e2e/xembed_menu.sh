# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sourced by the end-to-end scripts that drive the program through its icon in
# an XEmbed tray (trayer), as a person does. They set $pid to the program's
# PID and define fail().
#   find_icon: sets $icon to the program's docked icon window.
#   icon_settled: true once the icon stays where it is.
#   choose <key>: right-clicks the icon and picks the menu item of that key.
#   visible_window <title>, window_gone <window>: the program's windows.

# The icon: the small window of the program that the tray has swallowed.
icon=
find_icon() {
    local w geo
    for w in $(xdotool search --pid "$pid" 2>/dev/null); do
        geo=$(xwininfo -id "$w" 2>/dev/null) || continue
        local width height
        width=$(awk '/Width:/ {print $2}' <<<"$geo")
        height=$(awk '/Height:/ {print $2}' <<<"$geo")
        if ((width > 8 && width <= 64 && height > 8 && height <= 64)) &&
            xwininfo -id "$w" -tree | grep -q 'Parent window id: 0x[0-9a-f]* (has no name)'; then
            icon=$w
            return 0
        fi
    done
    return 1
}
icon_geometry() { xwininfo -id "$icon" | awk '/Absolute upper-left|Width:|Height:/ {printf "%s ", $NF}'; }
# The tray may still move the icon just after docking: two readings 100 ms
# apart must agree.
icon_settled() {
    local a b
    a=$(icon_geometry) && sleep 0.1 && b=$(icon_geometry) && [[ -n "$a" && "$a" == "$b" ]]
}

visible_window() { xdotool search --all --onlyvisible --pid "$pid" --name "^$1\$" 2>/dev/null | head -n1; }
# The popup menu: a mapped override-redirect window of the program directly
# under the root window (the tray icon itself lives inside the tray).
menu_open() {
    local w info
    for w in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
        info=$(xwininfo -id "$w" 2>/dev/null) || continue
        grep -q 'Map State: IsViewable' <<<"$info" || continue
        grep -q 'Override Redirect State: yes' <<<"$info" || continue
        xprop -id "$w" _NET_WM_PID 2>/dev/null | grep -q "= $pid\$" && return 0
    done
    return 1
}

menu_closed() { ! menu_open; }

# choose <menu key>: right-click the icon, wait for the menu, press the key of
# the item's underlined letter.
choose() {
    xdotool mousemove --window "$icon" 10 10 click 3
    wait_until 50 menu_open || fail "right-click on the tray icon opened no menu"
    xdotool key "$1"
    wait_until 50 menu_closed || fail "the menu stayed open after '$1'"
}

window_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
