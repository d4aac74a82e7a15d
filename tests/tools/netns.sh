# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sourced by the end-to-end scripts that run in network namespaces: the one
# way they are made, named and deleted.
#
#   run_in_own_netns [--host none|xembed|sni] [--or-host] "$0" "$@"
#       Outside: makes the namespace ft-<script>-<pid> with only loopback (up),
#       so the only traffic is the test's; runs the script again in there
#       inside a private X session (xsession.sh with that tray host, sni when
#       none is named); then deletes the namespace and any the script made
#       beside it, and exits with the script's status. Where no namespace can
#       be made it exits 77 (a skip), or with --or-host runs the script on the
#       host's network. Inside it returns at once, FT_NETNS naming the
#       namespace (empty on the host's network).
#   netns_peer <link here> <address here> <link there> <address there>
#       Inside: a second namespace, "$FT_NETNS-peer", joined to this one by a
#       veth pair, both ends up; addresses in CIDR form, link-local. IPv6 is
#       off in both namespaces before the pair comes up (no router or
#       neighbour solicitations), so the only packets on it are the test's.
run_in_own_netns() {
    [[ -v FT_NETNS ]] && return 0
    local host=sni or_host=
    while (($# > 0)); do
        case "$1" in
        --host)
            host=$2
            shift 2
            ;;
        --or-host)
            or_host=1
            shift
            ;;
        *) break ;;
        esac
    done
    local xsession ns
    xsession="$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
    ns=ft-$(basename "$1" .sh)-$$
    if ! command -v ip >/dev/null || ! ip netns add "$ns" 2>/dev/null; then
        if [[ -n "$or_host" ]]; then
            echo "note: no network namespace could be made; running on the host's network"
            FT_NETNS='' "$xsession" --host "$host" -- "$@"
            exit $?
        fi
        echo "SKIP: cannot make a network namespace (needs root and ip)" >&2
        exit 77
    fi
    # shellcheck disable=SC2064 # the names are fixed now
    trap "ip netns del '$ns-peer' 2>/dev/null; ip netns del '$ns' 2>/dev/null" EXIT
    ip -n "$ns" link set lo up
    FT_NETNS=$ns ip netns exec "$ns" "$xsession" --host "$host" -- "$@"
    exit $?
}

netns_peer() {
    local peer=$FT_NETNS-peer
    [[ -n "$FT_NETNS" ]] || { echo "netns_peer: not inside a namespace of run_in_own_netns" >&2; return 1; }
    local ipv6_off='echo 1 >/proc/sys/net/ipv6/conf/all/disable_ipv6 &&
                    echo 1 >/proc/sys/net/ipv6/conf/default/disable_ipv6'
    ip netns add "$peer" && sh -c "$ipv6_off" && ip netns exec "$peer" sh -c "$ipv6_off" &&
        ip link add "$1" type veth peer name "$3" netns "$peer" &&
        ip addr add "$2" dev "$1" && ip link set "$1" up &&
        ip -n "$peer" addr add "$4" dev "$3" && ip -n "$peer" link set "$3" up
}
