# Sourced by end-to-end scripts that run whole inside a network namespace of
# their own (only loopback, so the only traffic is the test's) and a private X
# session with a StatusNotifierItem tray host (xsession.sh):
#
#   run_in_own_netns <namespace name prefix> "$0" "$@"
#
# Outside, it runs the script again in there, deletes the namespace after it
# and exits with the script's status (77, a skip, when no namespace can be
# made). Inside, it returns at once.
run_in_own_netns() {
    local prefix=$1
    shift
    [[ -n "${FT_IN_OWN_NETNS:-}" ]] && return 0
    local ns=$prefix-$$
    if ! ip netns add "$ns" 2>/dev/null; then
        echo "SKIP: cannot make a network namespace" >&2
        exit 77
    fi
    # shellcheck disable=SC2064 # the name is fixed now
    trap "ip netns del '$ns' 2>/dev/null" EXIT
    ip -n "$ns" link set lo up
    FT_IN_OWN_NETNS=1 ip netns exec "$ns" "$(dirname "${BASH_SOURCE[0]}")/xsession.sh" --host sni -- "$@"
    exit $?
}
