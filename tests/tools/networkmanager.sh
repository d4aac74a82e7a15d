# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sourced by the tests that need a real NetworkManager: one of their own, on
# a private system bus, managing only the test's own links, inside the
# network namespace the test runs in (run_in_own_netns). Nothing of the
# machine's own networking is touched: NetworkManager's state and
# connections live in the test's folder, bound over its usual folders in a
# mount namespace of its own.
#
#   nm_start <folder> <link prefix>
#       Starts a system bus (DBUS_SYSTEM_BUS_ADDRESS is exported for the
#       clients) and NetworkManager managing the links whose names start with
#       the prefix; returns 1 when either does not come up within 15 s.
#   nm_start_on_veth <folder> <link> <far address...>
#       The usual start: a veth pair whose end <link> stays here, without an
#       address, for NetworkManager to manage, and whose far end <link>p is up
#       with the far addresses (CIDR) in the namespace "$FT_NETNS-peer"
#       (deleted with the test's own); then nm_start managing the links named
#       as <link> is without its digits. Exits 77 (a skip) where
#       NetworkManager or nmcli is not installed; anything else that goes
#       wrong fails the test (its fail function).
#   nm_stop
#       Ends both, by their PIDs. Called on exit by the caller's cleanup.
#   nmc <nmcli arguments...>
#       nmcli on the private bus.
nm_bus_pid=
nm_pid=

nm_start() {
    local dir=$1 prefix=$2
    command -v NetworkManager >/dev/null && command -v nmcli >/dev/null || return 2
    mkdir -p "$dir/run" "$dir/lib" "$dir/conns" && chmod 700 "$dir/conns" || return 1
    sed -e "s|<listen>[^<]*</listen>|<listen>unix:path=$dir/sys.sock</listen>|" \
        -e '/<user>/d' -e '/<pidfile>/d' \
        -e 's|<includedir>system.d</includedir>|<includedir>/usr/share/dbus-1/system.d</includedir>|' \
        /usr/share/dbus-1/system.conf >"$dir/system.conf" || return 1
    nm_bus_pid=$(dbus-daemon --config-file="$dir/system.conf" --fork --print-pid=1) || return 1
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/sys.sock"
    cat >"$dir/NetworkManager.conf" <<CONF
[main]
plugins=keyfile
no-auto-default=*
auth-polkit=false
# The machine's resolver and host name are its own, not the test's.
dns=none
rc-manager=unmanaged
hostname-mode=none

[keyfile]
path=$dir/conns

[device-test]
match-device=interface-name:$prefix*
managed=1
CONF
    # The bind mounts need their targets; on a machine where NetworkManager
    # never ran the first is missing (an empty folder, left in place).
    mkdir -p /run/NetworkManager /var/lib/NetworkManager || return 1
    # A read-only /sys makes NetworkManager manage links without udev.
    unshare -m --propagation private ip netns exec "$FT_NETNS" sh -c "
        mount --bind '$dir/run' /run/NetworkManager &&
        mount --bind '$dir/lib' /var/lib/NetworkManager &&
        mount -o remount,ro /sys &&
        exec NetworkManager --no-daemon --config='$dir/NetworkManager.conf' --debug" \
        >"$dir/nm.log" 2>&1 &
    nm_pid=$!
    local tries=150
    while ((tries-- > 0)); do
        nmcli -t -f RUNNING general 2>/dev/null | grep -q running && return 0
        sleep 0.1
    done
    return 1
}

nm_start_on_veth() {
    local dir=$1 link=$2 peer=$FT_NETNS-peer address
    shift 2
    ip netns add "$peer" || fail "cannot make the peer namespace"
    ip link add "$link" type veth peer name "${link}p" netns "$peer" || fail "cannot make the veth pair"
    for address in "$@"; do
        ip -n "$peer" addr add "$address" dev "${link}p" || fail "cannot give ${link}p the address $address"
    done
    ip -n "$peer" link set "${link}p" up || fail "cannot bring ${link}p up"
    nm_start "$dir" "${link%%[0-9]*}"
    case $? in
    0) ;;
    2) echo "SKIP: needs NetworkManager and nmcli (scripts/deps.sh test)"; exit 77 ;;
    *) fail "NetworkManager did not start" ;;
    esac
}

nm_stop() {
    if [[ -n "$nm_pid" ]]; then
        kill -TERM "$nm_pid" 2>/dev/null
        wait "$nm_pid" 2>/dev/null
        nm_pid=
    fi
    if [[ -n "$nm_bus_pid" ]]; then
        kill -TERM "$nm_bus_pid" 2>/dev/null
        nm_bus_pid=
    fi
}

nmc() { nmcli "$@"; }
