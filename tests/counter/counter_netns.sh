#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# flowtally-counterd against the kernel: programs in cgroups of the test's
# making move TCP, UDP and QUIC-like traffic from one network namespace to
# another over a veth pair whose offloads are off (segments are cut in
# software after the counters, as a real network card's are), with one TCP
# packet in twenty of the far end lost. Then:
#  - the applications' received bytes add up to the interface's, exactly;
#    the sent bytes too (each merged packet's segments counted with their
#    own headers: 0 bytes per segment apart);
#  - the UDP and QUIC-like applications get exactly the frames they sent;
#  - an ordinary user's reader reads the pinned maps; with the service
#    stopped the program's source falls back to the connections without a
#    failure, and with the service started again it switches at the next
#    reading, no interval counted twice;
#  - a cgroup that ended keeps its last counts for the next reading, and its
#    entry goes after that reading;
#  - stopping the service unpins the maps and detaches the programs.
#
# Usage: counter_netns.sh COUNTERD PROBE LOSSY_OBJECT
# Needs root; exits 77 (skip) only where the kernel refuses BPF programs.
set -euo pipefail

counterd=$1 probe=$2 lossy=$3
traffic=$(dirname "$0")/traffic.py
[[ $EUID -eq 0 ]] || { echo "SKIP: needs root (loads BPF programs, makes namespaces and cgroups)"; exit 77; }

cgroot=$(awk '$3 == "cgroup2" { print $2 }' /proc/self/mounts | sort | head -1)
[[ -n "$cgroot" ]] || { echo "SKIP: no cgroup2 hierarchy is mounted"; exit 77; }
ns_a=ft-ctr-$$-a ns_b=ft-ctr-$$-b
cg=$cgroot/ft-counter-$$
# The service's maps in a folder of the test's own: programs running
# elsewhere on the machine read the usual folder, and would otherwise take
# the test's service for the machine's (and hold back what it removes).
pins=/sys/fs/bpf/ft-counter-$$
lossy_pin=/sys/fs/bpf/ft-counter-lossy-$$
scratch=$(mktemp -d)
mounted_bpf= daemon= server= local_server= probe_pid=
fail() { echo "FAIL: $*"; exit 1; }

cleanup() {
    set +e
    exec 3>&- 4<&- 2>/dev/null
    [[ -n "$probe_pid" ]] && kill "$probe_pid" 2>/dev/null && wait "$probe_pid" 2>/dev/null
    [[ -n "$server" ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    [[ -n "$local_server" ]] && kill "$local_server" 2>/dev/null && wait "$local_server" 2>/dev/null
    [[ -n "$daemon" ]] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
    [[ -d "$pins" ]] && rm -rf "$pins"
    if [[ -e "$lossy_pin" ]]; then
        bpftool cgroup detach "$cg/server" egress pinned "$lossy_pin" 2>/dev/null
        rm -f "$lossy_pin"
    fi
    ip netns del "$ns_a" 2>/dev/null
    ip netns del "$ns_b" 2>/dev/null
    for dir in "$cg"/*/ "$cg"; do
        [[ -d "$dir" ]] && rmdir "$dir" 2>/dev/null
    done
    [[ -n "$mounted_bpf" ]] && umount /sys/fs/bpf
    rm -rf "$scratch"
}
trap cleanup EXIT

# The BPF file system: systemd mounts it; where nothing has, the test does.
if [[ "$(stat -f -c %T /sys/fs/bpf 2>/dev/null)" != bpf_fs ]]; then
    mount -t bpf bpf /sys/fs/bpf || { echo "SKIP: the kernel cannot mount a BPF file system"; exit 77; }
    mounted_bpf=1
fi

# Two namespaces joined by a veth pair; nothing but the test's packets on it.
ip netns add "$ns_a"
ip netns add "$ns_b"
ip link add va netns "$ns_a" address 02:00:00:00:77:01 type veth peer vb netns "$ns_b" address 02:00:00:00:77:02
for side in "a va 169.254.77.1 169.254.77.2 02:00:00:00:77:02" "b vb 169.254.77.2 169.254.77.1 02:00:00:00:77:01"; do
    read -r which link here there mac <<<"$side"
    ns=ft-ctr-$$-$which
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
    ip -n "$ns" link set lo up
    ip -n "$ns" addr add "$here/24" dev "$link"
    ip -n "$ns" link set "$link" up
    ip -n "$ns" neigh replace "$there" lladdr "$mac" dev "$link" nud permanent
    # Segments cut in software after the counters, as a network card does.
    ip netns exec "$ns" ethtool -K "$link" tso off gso off gro off tx-udp-segmentation off 2>/dev/null ||
        ip netns exec "$ns" ethtool -K "$link" tso off gso off gro off
done

mkdir -p "$cg"/{tcp,udp,quic,server,local,ended}
id_of() { stat -c %i "$cg/$1"; }

# Runs a command in a cgroup and a namespace. Started in the background, the
# command takes the place of the background shell, so $! is its own id and
# killing it ends it.
in_app() {
    local group=$1 ns=$2
    shift 2
    local run=(sh -c 'echo $$ > "$1/cgroup.procs" && shift && exec "$@"' _ "$cg/$group" ip netns exec "$ns" "$@")
    if ((BASHPID != $$)); then
        exec "${run[@]}"
    fi
    "${run[@]}"
}

start_daemon() {
    "$counterd" --pin-dir "$pins" >>"$scratch/counterd.log" 2>&1 &
    daemon=$!
    for _ in $(seq 100); do
        [[ -e "$pins/state" ]] && return 0
        kill -0 "$daemon" 2>/dev/null || break
        sleep 0.05
    done
    cat "$scratch/counterd.log"
    if grep -q "cannot load\|cannot attach" "$scratch/counterd.log"; then
        echo "SKIP: the kernel refuses the counting programs"
        exit 77
    fi
    fail "flowtally-counterd did not pin its maps"
}

stop_daemon() {
    kill -TERM "$daemon"
    wait "$daemon" || fail "flowtally-counterd ended with status $?"
    daemon=
    [[ ! -e "$pins" ]] || fail "the maps are still pinned after the service stopped"
}

start_probe() { # uid gid [--counters-only]
    # The reader ends at the end of its input, taking back its acknowledgements.
    [[ -z "$probe_pid" ]] || { exec 3>&- 4<&-; wait "$probe_pid" || fail "the reader ended with status $?"; }
    rm -f "$scratch/in" "$scratch/out"
    mkfifo "$scratch/in" "$scratch/out"
    "$probe" "$pins" "$ns_a" "$@" <"$scratch/in" >"$scratch/out" &
    probe_pid=$!
    exec 3>"$scratch/in" 4<"$scratch/out"
}

# One reading: sets counting, reading (the lines) and read_ok.
read_probe() {
    echo read >&3
    reading= read_ok=1
    local line
    IFS= read -r -t 20 line <&4 || fail "the reader did not answer"
    counting=${line#counting }
    while IFS= read -r -t 20 line <&4; do
        case "$line" in
        end) return 0 ;;
        failed) read_ok=0; return 0 ;;
        *) reading+="$line"$'\n' ;;
        esac
    done
    fail "the reader's answer ended early"
}

# Column 3 (received) or 4 (sent) of a cgroup in the last reading; all when no id.
column() { # index [cgroup id]
    awk -v c="$1" -v id="${2:-}" '$2 == 0 && (id == "" || $1 == id) { s += $c } END { print s + 0 }' <<<"$reading"
}

link_counter() { ip netns exec "$ns_a" cat "/sys/class/net/${2:-va}/statistics/$1"; }

# A TCP segment's retransmissions as the namespace's kernel counted them.
retransmits() { ip netns exec "$1" awk '/^Tcp:/ { if (h) print $13; h = 1 }' /proc/net/snmp; }

start_daemon
# Attached and pinned, the service keeps no capability and can gain none.
grep -q '^CapEff:[[:space:]]*0*$' "/proc/$daemon/status" || fail "the service kept capabilities: $(grep Cap "/proc/$daemon/status")"
grep -q '^CapBnd:[[:space:]]*0*$' "/proc/$daemon/status" || fail "the service's bounding set is not empty"
grep -q '^NoNewPrivs:[[:space:]]*1$' "/proc/$daemon/status" || fail "the service can gain privileges"
# A second copy refuses to start, and leaves the running one's maps alone.
if timeout 20 "$counterd" --pin-dir "$pins" >"$scratch/second.log" 2>&1; then fail "a second flowtally-counterd started"; fi
grep -q "another flowtally-counterd is running" "$scratch/second.log" ||
    fail "the second copy did not say why it stopped: $(cat "$scratch/second.log")"
[[ -e "$pins/state" ]] || fail "the second copy removed the running one's maps"

# One TCP packet in twenty of the server's lost (on the way to A).
losing=0
if bpftool prog load "$lossy" "$lossy_pin" 2>/dev/null &&
    bpftool cgroup attach "$cg/server" egress pinned "$lossy_pin" multi 2>/dev/null; then
    losing=1
else
    echo "note: no lossy link (the kernel refused the dropping program): no retransmits are checked"
fi

in_app server "$ns_b" python3 -u "$traffic" serve 169.254.77.2 >"$scratch/server.out" 2>&1 &
server=$!
# A second server on A's loopback, for traffic within the machine (no losses).
in_app local "$ns_a" python3 -u "$traffic" serve 127.0.0.1 >"$scratch/local.out" 2>&1 &
local_server=$!
for out in server local; do
    for _ in $(seq 100); do grep -q ready "$scratch/$out.out" 2>/dev/null && break; sleep 0.05; done
    grep -q ready "$scratch/$out.out" || fail "the test server did not start: $(cat "$scratch/$out.out")"
done

# --- Exact sums, as root ----------------------------------------------------
start_probe 0 0 --counters-only
read_probe
[[ "$read_ok" == 1 && -z "$reading" ]] || fail "the first reading should only take stock: '$reading'"
rx0=$(link_counter rx_bytes) tx0=$(link_counter tx_bytes) txp0=$(link_counter tx_packets)
lo0=$(link_counter rx_bytes lo) lodrop0=$(link_counter rx_dropped lo)
resent0=$(retransmits "$ns_b")
udp_count=2000 udp_size=900 quic_rounds=300
pids=()
for _ in 1 2 3; do in_app tcp "$ns_a" python3 "$traffic" tcp 169.254.77.2 2000000 8000000 & pids+=($!); done
in_app udp "$ns_a" python3 "$traffic" udp 169.254.77.2 "$udp_count" "$udp_size" >/dev/null & pids+=($!)
in_app quic "$ns_a" python3 "$traffic" quic 169.254.77.2 "$quic_rounds" >/dev/null & pids+=($!)
# Within the machine: loopback passes merged packets on whole.
in_app tcp "$ns_a" python3 "$traffic" tcp 127.0.0.1 1000000 3000000 & pids+=($!)
in_app udp "$ns_a" python3 "$traffic" udp 127.0.0.1 500 700 >/dev/null & pids+=($!)
for p in "${pids[@]}"; do wait "$p" || fail "a traffic flow failed"; done
sleep 0.5 # the last acknowledgements
read_probe
rx=$(($(link_counter rx_bytes) - rx0)) tx=$(($(link_counter tx_bytes) - tx0))
segments=$(($(link_counter tx_packets) - txp0))
resent=$(($(retransmits "$ns_b") - resent0))
got_rx=$(column 3) got_tx=$(column 4)
echo "interface: received $rx, sent $tx bytes in $segments segments; applications: received $got_rx, sent $got_tx"
echo "$reading" | sed 's/^/  /'
[[ "$got_rx" == "$rx" ]] || fail "received: the applications' $got_rx bytes against the interface's $rx"
[[ "$got_tx" == "$tx" ]] || fail "sent: the applications' $got_tx bytes against the interface's $tx ($segments segments)"
lo=$(($(link_counter rx_bytes lo) - lo0))
lo_rx=$(awk '$2 == 1 { s += $3 } END { print s + 0 }' <<<"$reading")
lo_tx=$(awk '$2 == 1 { s += $4 } END { print s + 0 }' <<<"$reading")
lodrop=$(($(link_counter rx_dropped lo) - lodrop0))
echo "loopback: $lo bytes, $lodrop packets dropped; applications: received $lo_rx, sent $lo_tx"
# Loopback cuts a merged packet only when it is larger than 64 KiB and
# passes smaller ones on whole, counting them once; the counts, which take
# every merged packet for its segments, are then over by one header (52
# bytes) for each merged packet it passed whole: held to a thousandth.
within() { (($1 >= $2 && $1 - $2 <= $2 / 1000)); }
within "$lo_rx" "$lo" || fail "loopback: the applications received $lo_rx bytes against $lo"
within "$lo_tx" "$lo" || fail "loopback: the applications sent $lo_tx bytes against $lo"
frame() { echo $((14 + 20 + 8 + $1)); }
[[ "$(column 4 "$(id_of udp)")" == $((udp_count * $(frame "$udp_size"))) ]] || fail "the UDP application's sent bytes"
[[ "$(column 3 "$(id_of udp)")" == 0 ]] || fail "the UDP application received nothing"
[[ "$(column 4 "$(id_of quic)")" == $((quic_rounds * 10 * $(frame 1200))) ]] ||
    fail "the QUIC-like application's sent bytes (one GSO packet of 10 datagrams a burst)"
[[ "$(column 3 "$(id_of quic)")" == $((quic_rounds * $(frame 60))) ]] || fail "the QUIC-like application's received bytes"
[[ "$(column 3 "$(id_of tcp)")" -gt 24000000 ]] || fail "the TCP application's received bytes"
if ((losing)); then
    echo "retransmits: the far end resent $resent TCP segments; every one that arrived is in the sums above"
    ((resent > 0)) || fail "no segment was resent although one in twenty was lost"
fi

# --- An ordinary user, the service stopped and started again ----------------
start_probe 65534 65534
read_probe
[[ "$counting" == counters && "$read_ok" == 1 ]] || fail "an ordinary user does not read the pinned maps ($counting)"

# A cgroup that ends between two readings keeps its last counts.
in_app ended "$ns_a" python3 "$traffic" udp 169.254.77.2 50 500 >/dev/null
ended_id=$(id_of ended)
rmdir "$cg/ended"
sleep 12 # two sweeps of the service: the cgroup is seen gone
read_probe
[[ "$(column 4 "$ended_id")" == $((50 * $(frame 500))) ]] ||
    fail "the ended cgroup's last counts were not kept for the reading: '$reading'"
# The next sweep sees the reading acknowledged and removes the entry.
removed=0
for _ in $(seq 40); do
    if ! bpftool -j map dump pinned "$pins/counts" | grep -q "\"cgroup_id\": *$ended_id\b"; then
        removed=1
        break
    fi
    sleep 0.5
done
((removed)) || fail "the ended cgroup's entry was kept after its last counts were read"
echo "ended cgroup: its last $((50 * $(frame 500))) bytes read after it ended, its entry then removed"

stop_daemon
in_app udp "$ns_a" python3 "$traffic" udp 169.254.77.2 100 500 >/dev/null
read_probe
[[ "$read_ok" == 1 && "$counting" == connections ]] || fail "no fallback to the connections when the service stopped"
[[ -z "$(column 4)" || "$(column 4)" == 0 ]] || fail "the switching reading counted: '$reading'"
# A connection seen open by a reading: the connections' payload is counted.
mkfifo "$scratch/hold" "$scratch/moved"
in_app tcp "$ns_a" python3 -u "$traffic" tcp 169.254.77.2 50000 0 hold <"$scratch/hold" >"$scratch/moved" &
held=$!
exec 5>"$scratch/hold"
IFS= read -r -t 20 line <"$scratch/moved" || fail "the held connection did not move its bytes"
# The reading while it is open takes what was acknowledged so far; the rest
# comes with the connection's end, at the next reading.
read_probe
open_part=$(column 4 "$(id_of tcp)") open_reading=$reading
echo go >&5
exec 5>&-
wait "$held" || fail "the held connection failed"
read_probe
closed_part=$(column 4 "$(id_of tcp)")
[[ "$counting" == connections && $((${open_part:-0} + ${closed_part:-0})) -ge 50016 ]] ||
    fail "the connections are not counted after the fallback: '$open_reading' then '$reading'"
udp_sent=$(column 4 "$(id_of udp)")
[[ "${udp_sent:-0}" == 0 ]] || fail "UDP counted without the counters"

start_daemon
in_app udp "$ns_a" python3 "$traffic" udp 169.254.77.2 100 500 >/dev/null
read_probe
[[ "$counting" == counters && "$(column 4 "$(id_of udp)")" == 0 ]] ||
    fail "the reading that finds the counters should still give the connections' growth: '$reading'"
rx0=$(link_counter rx_bytes) tx0=$(link_counter tx_bytes)
in_app udp "$ns_a" python3 "$traffic" udp 169.254.77.2 100 500 >/dev/null
in_app tcp "$ns_a" python3 "$traffic" tcp 169.254.77.2 100000 300000
sleep 0.5
read_probe
rx=$(($(link_counter rx_bytes) - rx0)) tx=$(($(link_counter tx_bytes) - tx0))
[[ "$counting" == counters && "$(column 4 "$(id_of udp)")" == $((100 * $(frame 500))) ]] ||
    fail "the counters are not read after the service started again: '$reading'"
[[ "$(column 3)" == "$rx" && "$(column 4)" == "$tx" ]] ||
    fail "after the switch: $(column 3)/$(column 4) bytes against the interface's $rx/$tx (counted twice?)"
echo "switch: fallback and return without a failed reading, no interval counted twice"

# --- Stopping the service detaches the programs ------------------------------
stop_daemon
if bpftool cgroup show "$cgroot" 2>/dev/null | grep -q countIngress; then
    fail "the counting programs are still attached after the service stopped"
fi
echo "PASS"
