# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sourced by the end-to-end scripts that use the tray icon from outside the
# program, in a session of tests/tools/xsession.sh.
#   write_tray_settings <file>: settings with Total as the chosen period (5 MB
#       received, 1 MB sent so far), an old day and month, and the second
#       icon set.
#   tray_icon_centre: prints "x y", the centre of the program's docked icon on
#       the screen, once two readings 200 ms apart agree; returns 1 if none.
#   right_click_menu: right-clicks the icon and waits until a menu is shown.
#   tray_test_start <build/bin folder>: app_session_start, failing the test
#       where the program cannot be copied.
#   tray_test_fail <picture name> <text>: says why the test failed and whether
#       the program still runs, keeps a picture of the screen as
#       $TMPDIR/<picture name>.png and the program's output, and ends the test.
#   watcher_items: the StatusNotifierItems registered with the watcher.
#   our_item: prints the program's ($app_pid) item as "service/path";
#       returns 1 while it has none.

source "$(dirname "${BASH_SOURCE[0]}")/../tools/settings.sh"

tray_test_fail() {
    local picture="${TMPDIR:-/tmp}/$1.png"
    shift
    echo "FAIL: $*" >&2
    kill -0 "$app_pid" 2>/dev/null || echo "(the program is not running)" >&2
    import -window root "$picture" 2>/dev/null && echo "screen saved in $picture" >&2
    [[ -f "${work:-}/app.log" ]] && { echo "--- program output" >&2; cat "$work/app.log" >&2; }
    exit 1
}

tray_test_start() {
    app_session_start "$1" || fail "cannot copy $1"
}

watcher_items() {
    dbus-send --session --print-reply=literal --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
        string:RegisteredStatusNotifierItems
}
our_item() {
    local item svc pid
    for item in $(watcher_items | grep -o '[^ ]*StatusNotifierItem'); do
        svc=${item%%/*}
        pid=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.GetConnectionUnixProcessID "string:$svc" | awk '{print $2}')
        [[ "$pid" == "$app_pid" ]] && { echo "$item"; return 0; }
    done
    return 1
}

write_tray_settings() { write_settings "$1" ICONS.Icon=2 "${old_history[@]}"; }

# One reading of the icon's place.
icon_place() {
    case "$FT_TRAY_HOST" in
    xembed)
        # Qt's own small window, docked into trayer along the top right.
        local w X Y WIDTH HEIGHT
        for w in $(xdotool search --onlyvisible --classname flowtally 2>/dev/null); do
            eval "$(xdotool getwindowgeometry --shell "$w" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
            if ((WIDTH <= 48 && HEIGHT <= 48 && Y < 32 && X >= 400)); then
                echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
                return 0
            fi
        done
        return 1
        ;;
    sni)
        # xfce4-panel draws the item itself: the only thing drawn at the right
        # end of the panel (a separator fills the rest) is the icon. The main
        # window, placed at the top left, stays clear of it.
        local shot="$FT_XSESSION_DIR/panel.png" box
        import -window root -crop 200x32+600+0 +repage "$shot" 2>/dev/null || return 1
        box=$(convert "$shot" -fuzz 8% -format '%@' info: 2>/dev/null) || return 1
        [[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
        local w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]}
        ((w >= 8 && w <= 48 && h >= 8)) || return 1
        echo "$((600 + x + w / 2)) $((y + h / 2))"
        ;;
    *) return 1 ;;
    esac
}

tray_icon_centre() {
    local previous= now tries=100
    while ((tries-- > 0)); do
        now=$(icon_place) || now=
        if [[ -n "$now" && "$now" == "$previous" ]]; then
            echo "$now"
            return 0
        fi
        previous=$now
        sleep 0.2
    done
    return 1
}

visible_windows() { xdotool search --onlyvisible --classname '.' 2>/dev/null | sort; }

# right_click_menu <x> <y>: a real right click on the icon; returns once a new
# window (the menu, drawn by the program or by the panel) is shown.
right_click_menu() {
    local before after tries=50
    before=$(visible_windows)
    xdotool mousemove "$1" "$2" click 3
    while ((tries-- > 0)); do
        sleep 0.1
        after=$(visible_windows)
        if [[ -n "$(comm -13 <(echo "$before") <(echo "$after"))" ]]; then
            sleep 0.3 # let the menu take the keyboard
            return 0
        fi
    done
    return 1
}
