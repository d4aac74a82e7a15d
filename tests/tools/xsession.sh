#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs a command inside a private X session (Xvfb), optionally with a tray host.
#
#   xsession.sh [--host none|xembed|sni] [--wm] [--size WxH] [--] command [args...]
#   xsession.sh restart-host        (from inside a session: restart its tray host)
#
# Hosts: xembed starts trayer (an XEmbed system tray) and keeps D-Bus away so Qt
# docks by XEmbed; sni starts a private session bus and xfce4-panel with its
# systray plugin, which hosts StatusNotifierItems. The command sees DISPLAY,
# QT_QPA_PLATFORM=xcb, FT_XSESSION_DIR (a scratch folder) and FT_TRAY_HOST, and
# for sni DBUS_SESSION_BUS_ADDRESS with HOME and XDG folders inside the scratch
# folder. --wm starts a window manager (openbox) before the host, so windows
# are mapped, framed and focused as on a desktop. Every wait is bounded. On exit the script ends exactly the processes
# it started, by PID, and removes its scratch folder; its exit status is the
# command's.
set -uo pipefail

log() { echo "xsession: $*" >&2; }

source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"

# grep reads to the end so that the writer never dies of a closed pipe (pipefail).
# Each probe has a time limit of its own: a display or bus that accepts the
# connection but never answers must end in a clear failure, not a hang.
trayer_docked() { timeout 5 xwininfo -root -tree | grep '"panel": ("panel" "trayer")' >/dev/null; }

sni_host_registered() {
    timeout 5 dbus-send --session --print-reply=literal --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
        string:IsStatusNotifierHostRegistered | grep true >/dev/null
}

pid_alive() { kill -0 "$1" 2>/dev/null; }

# stop_pid <pid>: TERM, a bounded wait, then KILL.
stop_pid() {
    local pid=$1
    [[ -n "$pid" ]] || return 0
    pid_alive "$pid" || return 0
    kill -TERM "$pid" 2>/dev/null
    wait_until 30 bash -c "! kill -0 $pid 2>/dev/null" || kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
}

# Starts the host named in FT_TRAY_HOST and waits until it is ready; records
# its PID in the scratch folder so that a restart and the clean-up find it.
start_host() {
    local pid
    case "$FT_TRAY_HOST" in
    xembed)
        trayer --edge top --align right --widthtype pixel --width 200 --height 32 \
            >>"$FT_XSESSION_DIR/host.log" 2>&1 &
        pid=$!
        echo "$pid" >"$FT_XSESSION_DIR/host.pid"
        wait_until 300 trayer_docked || { log "trayer did not come up"; tail -n 20 "$FT_XSESSION_DIR/host.log" >&2; return 1; }
        ;;
    sni)
        xfce4-panel --disable-wm-check >>"$FT_XSESSION_DIR/host.log" 2>&1 &
        pid=$!
        echo "$pid" >"$FT_XSESSION_DIR/host.pid"
        wait_until 300 sni_host_registered || { log "xfce4-panel did not register a tray host"; return 1; }
        ;;
    none) ;;
    *)
        log "unknown host '$FT_TRAY_HOST'"
        return 1
        ;;
    esac
}

stop_host() {
    [[ -f "$FT_XSESSION_DIR/host.pid" ]] || return 0
    stop_pid "$(cat "$FT_XSESSION_DIR/host.pid")"
    rm -f "$FT_XSESSION_DIR/host.pid"
}

if [[ "${1:-}" == restart-host ]]; then
    [[ -n "${FT_XSESSION_DIR:-}" && -n "${FT_TRAY_HOST:-}" ]] || { log "restart-host needs a session"; exit 2; }
    # The old host was started by another shell, so it cannot be waited for:
    # poll until it is gone.
    if [[ -f "$FT_XSESSION_DIR/host.pid" ]]; then
        old=$(cat "$FT_XSESSION_DIR/host.pid")
        kill -TERM "$old" 2>/dev/null
        wait_until 30 bash -c "! kill -0 $old 2>/dev/null" || kill -KILL "$old" 2>/dev/null
        wait_until 30 bash -c "! kill -0 $old 2>/dev/null"
        rm -f "$FT_XSESSION_DIR/host.pid"
    fi
    # Keep the new host out of this shell's job control so it outlives it.
    start_host
    exit $?
fi

FT_TRAY_HOST=none
size=800x600
with_wm=
while (($# > 0)); do
    case "$1" in
    --wm)
        with_wm=1
        shift
        ;;
    --host)
        FT_TRAY_HOST=$2
        shift 2
        ;;
    --size)
        size=$2
        shift 2
        ;;
    --)
        shift
        break
        ;;
    *) break ;;
    esac
done
(($# > 0)) || { log "no command given"; exit 2; }

FT_XSESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/ft-xsession.XXXXXX")
export FT_XSESSION_DIR FT_TRAY_HOST
xvfb_pid=
bus_pid=
wm_pid=

cleanup() {
    stop_host
    stop_pid "$wm_pid"
    stop_pid "$bus_pid"
    stop_pid "$xvfb_pid"
    rm -rf "$FT_XSESSION_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display number picked at random among the free ones rather than the
# lowest free one: a server that has just ended may still be removing the
# socket of its number while a new server is handed the same number. Sessions
# started side by side (ctest -j) may still pick the same number; the server
# that loses the race for its lock file ends at once, and another number is
# tried.
display=
for _ in $(seq 1 20); do
    n=$((RANDOM % 900 + 100))
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    # -noreset: by default the server resets whenever its last client goes,
    # and a client that connects meanwhile is turned away. Without a tray
    # host nothing stays connected between one program and the next, or
    # between two xdotool calls.
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp -noreset >"$FT_XSESSION_DIR/xvfb.log" 2>&1 &
    xvfb_pid=$!
    # Up: its socket is there, and the lock file names this server (not the
    # winner of a race for the number).
    wait_until 300 bash -c "! kill -0 $xvfb_pid 2>/dev/null || test -S /tmp/.X11-unix/X$n" &&
        pid_alive "$xvfb_pid" && (($(cat "/tmp/.X$n-lock" 2>/dev/null || echo 0) == xvfb_pid)) &&
        { display=$n; break; }
    stop_pid "$xvfb_pid"
    xvfb_pid=
done
[[ -n "$display" ]] || { log "Xvfb did not start"; cat "$FT_XSESSION_DIR/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
wait_until 50 timeout 5 xdpyinfo || { log "display $DISPLAY does not answer"; exit 1; }

if [[ "$FT_TRAY_HOST" == sni ]]; then
    # HOME and the XDG folders point into the scratch folder before the bus
    # starts: services the bus starts on demand (xfconfd) inherit them.
    export HOME="$FT_XSESSION_DIR/home" XDG_CONFIG_HOME="$FT_XSESSION_DIR/home/.config" \
        XDG_CACHE_HOME="$FT_XSESSION_DIR/home/.cache" XDG_DATA_HOME="$FT_XSESSION_DIR/home/.local/share" \
        XDG_RUNTIME_DIR="$FT_XSESSION_DIR/run" NO_AT_BRIDGE=1
    xml_dir="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
    mkdir -p "$XDG_RUNTIME_DIR" "$xml_dir"
    chmod 700 "$XDG_RUNTIME_DIR"
    # One panel along the top: a separator that expands, then the systray plugin.
    cat >"$xml_dir/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/><value type="int" value="2"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator"><property name="expand" type="bool" value="true"/></property>
    <property name="plugin-2" type="string" value="systray"/>
  </property>
</channel>
XML
    dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$FT_XSESSION_DIR/bus" ||
        { log "dbus-daemon did not start"; exit 1; }
    bus_pid=$(sed -n 2p "$FT_XSESSION_DIR/bus")
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$FT_XSESSION_DIR/bus")
    export DBUS_SESSION_BUS_ADDRESS
else
    # No bus: Qt then docks its tray icons by XEmbed. An address that leads
    # nowhere, rather than none, keeps libdbus from launching a bus of its own
    # for the display (which would outlive the session).
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$FT_XSESSION_DIR/no-bus"
fi

# The window manager is up once it has set its check window on the root.
wm_running() { timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
if [[ -n "$with_wm" ]]; then
    openbox --sm-disable >"$FT_XSESSION_DIR/wm.log" 2>&1 &
    wm_pid=$!
    wait_until 300 wm_running || { log "openbox did not come up"; cat "$FT_XSESSION_DIR/wm.log" >&2; exit 1; }
fi

start_host || exit 1

"$@"
status=$?
if ((status != 0)) && [[ -s "$FT_XSESSION_DIR/host.log" ]]; then
    log "tray host output:"
    tail -n 20 "$FT_XSESSION_DIR/host.log" >&2
fi
exit $status
