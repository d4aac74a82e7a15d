#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Applications are recorded without privileges: the program runs as an
# ordinary user (uid 65534, no groups, a home of its own) in a network
# namespace joined to a second one by a veth pair. Two applications in
# cgroups named the way desktop sessions name them send and fetch data over
# TCP through the link: one of another user (uid 65533), one of the
# program's own user. Each holds its connection open across the program's
# readings, then closes it. After the program has ended (SIGTERM), the
# usage report gives each application exactly the bytes the far end
# counted: received what the far end sent, sent what it received.
#
#   apps_ordinary_user_e2e.sh <build/bin folder> <app_peer helper>
#
# Needs root to make the namespaces and cgroups (skipped with 77 otherwise).
# Every wait is bounded.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)

if [[ "${1:-}" != --inside ]]; then
    bin=${1:?usage: apps_ordinary_user_e2e.sh <bin folder> <app_peer>}
    cgroups=$(findmnt -n -t cgroup2 -o TARGET 2>/dev/null | head -n1)
    if ! unshare -n true 2>/dev/null || ! command -v ip >/dev/null || ! command -v setpriv >/dev/null ||
        [[ -z "$cgroups" || ! -w "$cgroups/cgroup.procs" ]]; then
        echo "SKIP: needs root, ip, setpriv and a writable cgroup2 hierarchy"
        exit 77
    fi
    # A network namespace of its own, but the mount namespace of the host:
    # "ip netns exec" would mount a new /sys without the cgroup2 hierarchy.
    exec unshare -n "$here/../tools/xsession.sh" --host none -- "$0" --inside "$bin" "$2" "$cgroups"
fi
bin=$2
peer=$3
cgroups=$4

peer_ns=ft-apps-user-$$
top=$cgroups/ft-e2e-apps-$$
user=65534
other=65533
pid=
helpers=()
source "$(dirname "${BASH_SOURCE[0]}")/../tools/fail.sh"
cleanup() {
    [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null
    local p
    for p in "${helpers[@]}"; do kill -KILL "$p" 2>/dev/null; done
    wait 2>/dev/null
    local cg
    for cg in "$top"/*/; do
        [[ -d "$cg" ]] && rmdir "$cg" 2>/dev/null
    done
    rmdir "$top" 2>/dev/null
    ip netns del "$peer_ns" 2>/dev/null
    [[ -n "${work:-}" ]] && rm -rf "$work"
}
trap cleanup EXIT

source "$here/../tools/wait.sh"
source "$here/../tools/settings.sh"

ip link set lo up || fail "loopback does not come up"
ip netns add "$peer_ns" || fail "cannot make the namespace $peer_ns"
ip link add ftu0 type veth peer name ftu1 netns "$peer_ns" || fail "cannot make the veth pair"
ip addr add 169.254.66.1/24 dev ftu0 && ip link set ftu0 up || fail "cannot set up ftu0"
ip -n "$peer_ns" addr add 169.254.66.2/24 dev ftu1 && ip -n "$peer_ns" link set ftu1 up &&
    ip -n "$peer_ns" link set lo up || fail "cannot set up ftu1"

# A folder the ordinary user can reach and write: the program's portable
# copy (its settings and ledger beside it) and its home.
work=$(mktemp -d "${TMPDIR:-/tmp}/ft-apps-user.XXXXXX")
chmod 755 "$work"
mkdir -p "$work/app" "$work/home" "$work/run"
cp -r "$bin/flowtally" "$bin/flowtally-report" "$bin/nwsystray" "$work/app/" || fail "cannot copy the program"
write_settings "$work/app/settings.ini"
chown -R "$user:$user" "$work/app" "$work/home" "$work/run"
chmod 700 "$work/run"

mkdir -p "$top/app-gnome-org.example.Theirs-1.scope" "$top/app-flatpak-org.example.Mine@2.service" ||
    fail "cannot make the cgroups under $top"

# The far ends, one server per application, each writing "received sent"
# per connection.
serve() {
    "$peer" --netns "$peer_ns" serve "$1" "$work/far-$1" >"$work/serve-$1.out" 2>&1 &
    helpers+=($!)
    wait_until 100 grep -q ready "$work/serve-$1.out" || fail "the server on port $1 did not start"
}
serve 7201
serve 7202

setpriv --reuid=$user --regid=$user --clear-groups \
    env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run" \
    "$work/app/flowtally" >"$work/app.log" 2>&1 &
pid=$!
wait_until 150 bash -c "xdotool search --all --onlyvisible --pid $pid --name '^Bandwidth Information\$' | grep -q ." ||
    fail "the program did not start within 15 s"
[[ "$(ps -o uid= -p "$pid" | tr -d ' ')" == "$user" ]] || fail "the program does not run as uid $user"
# Its first reading of the connections takes stock: only what comes after
# it is counted.
sleep 2

# client <cgroup> <uid> <port> <send> <ask>: one connection from a process
# of that user in that cgroup, held open until a line comes on its FIFO.
client() {
    local cg=$top/$1 uid=$2 port=$3
    mkfifo "$work/hold-$port"
    # Root puts the process in its cgroup, then it becomes the user.
    sh -c 'echo $$ >"$1/cgroup.procs" && shift && exec "$@"' _ "$cg" \
        setpriv --reuid="$uid" --regid="$uid" --clear-groups \
        "$peer" connect 169.254.66.2 "$port" "$4" "$5" 1 "$work/near-$port" --hold \
        <"$work/hold-$port" >"$work/client-$port.out" 2>&1 &
    helpers+=($!)
}
client app-gnome-org.example.Theirs-1.scope $other 7201 3000000 500000
client app-flatpak-org.example.Mine@2.service $user 7202 700000 2500000
exec 7>"$work/hold-7201" 8>"$work/hold-7202"
wait_until 200 bash -c "grep -q holding '$work/client-7201.out' && grep -q holding '$work/client-7202.out'" ||
    fail "the clients did not hold their connections: $(cat "$work"/client-*.out)"
# Over two of the program's readings (every five seconds while the network
# is busy) with the connections open, so their cgroups are known.
sleep 11
echo go >&7
echo go >&8
exec 7>&- 8>&-
wait_until 200 bash -c "[[ -s '$work/far-7201' && -s '$work/far-7202' ]]" ||
    fail "the connections did not close"
sleep 1
kill -TERM "$pid"
wait_until 100 bash -c "! kill -0 $pid 2>/dev/null" || fail "the program did not end on SIGTERM"
wait "$pid"
status=$?
pid=
((status == 0)) || fail "exit status $status"

out=$("$work/app/flowtally-report" --apps --json --db "$work/app/usage.db") || fail "the report failed"
# app_bytes <key>: "received sent" of that application in the report.
app_bytes() {
    sed -nE "s/.*\"key\": \"$1\".*\"received\": ([0-9]+), \"sent\": ([0-9]+).*/\1 \2/p" <<<"$out"
}
# far <port>: what the far end counted, as "its sent  its received".
far() { awk '{ print $2, $1 }' "$work/far-$1"; }
for app in "org.example.Theirs 7201" "org.example.Mine 7202"; do
    read -r key port <<<"$app"
    got=$(app_bytes "$key")
    want=$(far "$port")
    [[ -n "$got" ]] || fail "$key is not in the report: $out"
    [[ "$got" == "$want" ]] || fail "$key recorded received/sent $got, the far end counted $want"
    echo "ok: $key recorded $got bytes received/sent, as the far end counted"
done
echo "PASS"
