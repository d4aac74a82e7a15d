#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# A link deleted and made again under the same name and index while the
# program is stopped (as over a suspend) loses nothing: the program runs in a
# network namespace of its own whose only counted traffic crosses a veth
# link made with a fixed index. Traffic goes over it while the program runs,
# then the program is stopped (SIGSTOP), more traffic goes over the old link,
# the link is deleted and made again with the same name and index, traffic
# goes over the new one, and the program goes on (SIGCONT) and sees more.
# The Total saved at the end equals the kernel's growth of the old link's
# counters from the program's start to its deletion plus all the new link's
# counters, to the byte.
#
#   link_remade_e2e.sh <build/bin folder> <udp_burst helper>
#
# Needs root for the namespaces (skipped with 77 otherwise). Every wait is
# bounded.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)

if [[ "${1:-}" != --inside ]]; then
    bin=${1:?usage: link_remade_e2e.sh <bin folder> <udp_burst>}
    if ! unshare -n true 2>/dev/null || ! command -v ip >/dev/null; then
        echo "SKIP: no network namespaces here (needs root and ip)"
        exit 77
    fi
    exec unshare -n "$here/../tools/xsession.sh" --host xembed -- "$0" --inside "$bin" "$2"
fi
bin=$2
burst=$3

peer_ns=ft-remade-$$
index=4242
pid=
source "$(dirname "${BASH_SOURCE[0]}")/../tools/fail.sh"
cleanup() {
    [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null && kill -CONT "$pid" 2>/dev/null
    ip netns del "$peer_ns" 2>/dev/null
}
trap cleanup EXIT

source "$here/../tools/wait.sh"
source "$here/../tools/settings.sh"

# A quiet namespace: no IPv6, and the far end's address known in advance, so
# the bursts are the only traffic on the link. They go to an address the far
# end does not hold: it takes the frames and drops them without an answer.
for ns_exec in "" "ip netns exec $peer_ns"; do
    [[ -n "$ns_exec" ]] && { ip netns add "$peer_ns" || fail "cannot make the namespace $peer_ns"; }
    $ns_exec sh -c 'echo 1 >/proc/sys/net/ipv6/conf/all/disable_ipv6 &&
                    echo 1 >/proc/sys/net/ipv6/conf/default/disable_ipv6' || fail "cannot switch IPv6 off"
done
ip link set lo up || fail "loopback does not come up"

# make_link: the veth pair, its near end always ftr0 with the index $index.
make_link() {
    ip link add ftr0 index "$index" address 02:00:00:00:64:01 type veth peer name ftr1 \
        address 02:00:00:00:64:02 netns "$peer_ns" || fail "cannot make the veth pair with index $index"
    ip addr add 169.254.64.1/24 dev ftr0 && ip link set ftr0 up || fail "cannot set up ftr0"
    ip -n "$peer_ns" addr add 169.254.64.2/24 dev ftr1 && ip -n "$peer_ns" link set ftr1 up ||
        fail "cannot set up ftr1"
    ip neigh add 169.254.64.3 lladdr 02:00:00:00:64:02 dev ftr0 nud permanent || fail "cannot add the neighbour"
    [[ "$(ip -o link show ftr0 | cut -d: -f1)" == "$index" ]] || fail "ftr0 did not get the index $index"
}
# Received and sent bytes of the link (/proc/net/dev is this namespace's own).
link_bytes() { awk -F'[: ]+' '$2 == "ftr0" { print $3 + $11 }' /proc/net/dev; }
send() { "$burst" 169.254.64.3 9000 "$1" || fail "a burst of $1 bytes could not be sent"; }

make_link
work=$FT_XSESSION_DIR/work
mkdir -p "$work/app"
cp -r "$bin/flowtally" "$bin/nwsystray" "$work/app/" || fail "cannot copy the program from $bin"
ini=$work/app/settings.ini
write_settings "$ini" "HYSTORY.DateToday=$(date +%-m/%-d/%Y)" "HYSTORY.DateMonth=$(date +%-m)" \
    "HYSTORY.DateTotal=$(date +%-m/%-d/%Y)"
saved() { sed -n "s/^$1=//p" "$ini" | tr -d '\r'; }

start=$(link_bytes)
"$work/app/flowtally" >>"$work/app.log" 2>&1 &
pid=$!
wait_until 150 bash -c "xdotool search --all --onlyvisible --pid $pid --name '^Bandwidth Information\$' | grep -q ." ||
    fail "the program did not show its window within 15 s"

send 20000000
sleep 1
kill -STOP "$pid" || fail "cannot stop the program"
send 30000000
old_end=$(link_bytes)
ip link del ftr0 || fail "cannot delete ftr0"
make_link
send 40000000
kill -CONT "$pid" || fail "cannot let the program go on"
sleep 1
send 15000000
sleep 1
kill -TERM "$pid"
wait_until 100 bash -c "! kill -0 $pid 2>/dev/null" || fail "the program did not end"
wait "$pid"
status=$?
pid=
((status == 0)) || fail "exit status $status"
new_end=$(link_bytes)

carried=$((old_end - start + new_end))
total=$(($(saved SentTotal) + $(saved RecvTotal)))
((new_end >= 50000000)) || fail "the bursts over the new link were not sent: $new_end bytes"
((total == carried)) ||
    fail "saved $total bytes, the links carried $carried (old link $((old_end - start)), new link $new_end)"
echo "ok: $total bytes saved, the old link's $((old_end - start)) and the new link's $new_end"
echo "PASS"
