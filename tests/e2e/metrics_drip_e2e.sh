#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# A slow-drip attack on the program's metrics port: 600 connections that each
# send a request one byte at a time and never finish it, and connect again as
# soon as they are closed, for longer than a request may take (10 s). All the
# while a fresh scrape is answered, each within 2 s. In a network namespace of
# its own.
#
#   metrics_drip_e2e.sh <build/bin folder>
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin_dir=$1
command -v curl >/dev/null || { echo "SKIP: curl is not installed" >&2; exit 77; }
source "$here/../tools/netns.sh"
run_in_own_netns --host none "$0" "$@"

fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/*.log "$work"/bin/bandwidth.log; do
        [[ -f "$f" ]] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }
    done
    exit 1
}
source "$here/app_session.sh"
app_session_start "$bin_dir" || fail "cannot copy $bin_dir"
drip_pid=
cleanup() {
    [[ -n "$drip_pid" ]] && kill "$drip_pid" 2>/dev/null
    app_session_cleanup
}
trap cleanup EXIT

port=9477
connections=600
attack_seconds=25
metrics_url=http://127.0.0.1:$port/metrics
write_settings "$work/bin/settings.ini" METRICS.Listen="$port"
"$work/bin/flowtally" >"$work/app.log" 2>&1 &
app_pid=$!
scrape() { curl -sS --max-time 2 -o /dev/null -w '%{time_total}' "$metrics_url"; }
wait_until 300 scrape || fail "no metrics on $metrics_url"

ulimit -n 4096
python3 - "$port" "$connections" "$attack_seconds" "$work/dripping" >"$work/drip.log" 2>&1 <<'PY' &
import socket, sys, time
port, count, seconds, flag = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
request = b"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"a" * 100000

def connect():
    s = socket.socket()
    s.setblocking(False)
    s.connect_ex(("127.0.0.1", port))
    return [s, 0]

conns = [connect() for _ in range(count)]
opened = count
open(flag, "w").close()
start = time.time()
while time.time() - start < seconds:
    for c in conns:
        try:
            sent = c[0].send(request[c[1]:c[1] + 1])
            c[1] += sent
        except BlockingIOError:
            pass
        except OSError:
            # Closed by the server: straight back in.
            c[0].close()
            c[:] = connect()
            opened += 1
    time.sleep(0.5)
print(f"dripped on {count} connections for {seconds:.0f} s, {opened} connections opened in all")
PY
drip_pid=$!
wait_until 100 test -e "$work/dripping" || fail "the attack did not start"

# Fresh scrapes throughout the attack and a while after its first 10 s.
scrapes=0
slowest=0
while kill -0 "$drip_pid" 2>/dev/null; do
    took=$(scrape) || fail "a scrape was not answered within 2 s during the attack (after $scrapes good ones)"
    ((scrapes++))
    [[ "$took" > "$slowest" ]] && slowest=$took
    sleep 0.2
done
wait "$drip_pid"
drip_pid=
cat "$work/drip.log"
((scrapes >= 20)) || fail "only $scrapes scrapes during the attack"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended during the attack"
kill -TERM "$app_pid"
app_wait_exit 100 || fail "the program did not end on SIGTERM"
((status == 0)) || fail "exit status $status"
echo "PASS: $scrapes fresh scrapes answered during the attack, the slowest in $slowest s"
