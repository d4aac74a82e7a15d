#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The metrics for Prometheus, end to end. In a network namespace of its own
# (the only traffic is the test's, over loopback) and a private X session with
# a tray host:
#   the program serves /metrics on 127.0.0.1 when the setting names only a
#   port, and promtool accepts what it serves;
#   Debian's prometheus scrapes it every second while traffic flows; hostile
#   clients (200 idle connections, a 1 MiB request line, a slow client, a
#   malformed request) stop neither the counting, the tray icon nor the
#   scrapes;
#   after the program ends, the Total it saved equals the Total prometheus
#   last scraped, give or take the traffic of the last moments;
#   a second copy on another folder finds the port in use, logs it once,
#   shows it in a box that asks nothing, and counts on.
#
#   metrics_e2e.sh <build/bin folder>
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin_dir=$1

for tool in prometheus promtool curl ss; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }
done

source "$here/../tools/netns.sh"
run_in_own_netns "$0" "$@"

fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/*.log "$work"/bin/bandwidth.log "$work"/other/bandwidth.log; do
        [[ -f "$f" ]] && { echo "--- $f" >&2; tail -n 40 "$f" >&2; }
    done
    exit 1
}
source "$here/app_session.sh"
app_session_start "$bin_dir" || fail "cannot copy $bin_dir"
cp -r "$bin_dir" "$work/other" || fail "cannot make the second folder"
prom_pid=
other_pid=
hostile_pids=()
cleanup() {
    for pid in "${hostile_pids[@]}" $prom_pid $other_pid; do
        kill -KILL "$pid" 2>/dev/null
    done
    app_session_cleanup
}
trap cleanup EXIT

port=9477
prom_port=9090
metrics_url=http://127.0.0.1:$port/metrics
for folder in bin other; do
    # Loopback is the only link here, so the periods count it too.
    write_settings "$work/$folder/settings.ini" METRICS.Listen="$port" COUNTING.Interfaces=all
done

lo_bytes() { echo $(($(cat /sys/class/net/lo/statistics/"$1"_bytes))); }
window_up() { xdotool search --all --pid "$1" --name '^Bandwidth Information$' >/dev/null 2>&1; }
docked() { grep -q StatusNotifierItem <(timeout 5 dbus-send --session --print-reply=literal \
    --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher org.freedesktop.DBus.Properties.Get \
    string:org.kde.StatusNotifierWatcher string:RegisteredStatusNotifierItems 2>/dev/null); }
scrape() { curl -sS --max-time 2 "$metrics_url"; }
metric() { scrape | sed -n "s/^$1 //p"; }
prom_query() {
    curl -sS --max-time 5 "http://127.0.0.1:$prom_port/api/v1/query" --data-urlencode "query=$1" |
        sed -n 's/.*"value":\[[0-9.]*,"\([^"]*\)"\].*/\1/p'
}

"$work/bin/flowtally" >"$work/app.log" 2>&1 &
app_pid=$!
wait_until 150 window_up "$app_pid" || fail "the program did not start within 15 s"
wait_until 150 docked || fail "the tray icon did not dock"
wait_until 50 scrape || fail "no metrics on $metrics_url"

# A port alone means loopback: nothing listens on another address.
listeners=$(ss -ltnH "sport = :$port" | awk '{print $4}')
[[ "$listeners" == "127.0.0.1:$port" ]] || fail "listening on '$listeners', not only 127.0.0.1:$port"
scrape >"$work/scrape.txt"
promtool check metrics <"$work/scrape.txt" >"$work/promtool.log" 2>&1 ||
    fail "promtool refused the metrics: $(cat "$work/promtool.log")"
grep -q '^flowtally_build_info{version="[0-9.]*"} 1$' "$work/scrape.txt" || fail "no build info"
[[ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/")" == 404 ]] || fail "/ is not 404"
[[ "$(curl -s -o /dev/null -w '%{http_code}' -X POST "$metrics_url")" == 405 ]] || fail "POST is not 405"

mkdir -p "$work/prom"
cat >"$work/prometheus.yml" <<YML
global:
  scrape_interval: 1s
  scrape_timeout: 1s
scrape_configs:
  - job_name: flowtally
    static_configs:
      - targets: ['127.0.0.1:$port']
YML
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/prom" \
    --web.listen-address="127.0.0.1:$prom_port" >"$work/prometheus.log" 2>&1 &
prom_pid=$!
prom_ready() { curl -sf --max-time 1 "http://127.0.0.1:$prom_port/-/ready"; }
wait_until 300 prom_ready || fail "prometheus did not become ready"
scraped() { [[ "$(prom_query 'up{job="flowtally"}')" == 1 ]]; }
wait_until 100 scraped || fail "prometheus did not scrape the program"

# Traffic, and hostile clients at the same time.
ping -f -q -c 20000 -s 1400 127.0.0.1 >"$work/ping.log" 2>&1 &
hostile_pids+=($!)
idle_clients() {
    local fds=() fd i
    for ((i = 0; i < 200; i++)); do
        exec {fd}<>"/dev/tcp/127.0.0.1/$port" || break
        fds+=("$fd")
    done
    echo "idle connections open: ${#fds[@]}"
    sleep 8
}
idle_clients >"$work/idle.log" 2>&1 &
hostile_pids+=($!)
slow_client() {
    local fd i request=$'GET /metrics HTTP/1.1\r\nHost: x\r\n'
    exec {fd}<>"/dev/tcp/127.0.0.1/$port" || return
    for ((i = 0; i < ${#request}; i++)); do
        printf '%s' "${request:i:1}" >&"$fd" 2>/dev/null || { echo "closed by the server after $i bytes"; return; }
        sleep 0.3
    done
}
slow_client >"$work/slow.log" 2>&1 &
hostile_pids+=($!)
long_line() {
    local fd
    trap '' PIPE # the server may close before the whole line is written
    exec {fd}<>"/dev/tcp/127.0.0.1/$port" || return
    { printf 'GET /'; head -c 1048576 /dev/zero | tr '\0' a; printf ' HTTP/1.1\r\nHost: x\r\n\r\n'; } >&"$fd" 2>/dev/null
    timeout 5 head -n1 <&"$fd"
}
long_line >"$work/longline.log" 2>&1 &
hostile_pids+=($!)
printf 'GET /metrics HTTP/1.1\r\nHost: x\r\nno colon here\r\n\r\n' | timeout 5 curl -sS --max-time 3 telnet://127.0.0.1:$port >"$work/malformed.log" 2>&1 &
hostile_pids+=($!)

sleep 1
wait_until 30 grep -q 'idle connections open: 200' "$work/idle.log" || fail "could not open 200 idle connections"
updates0=$(metric flowtally_updates_total)
for _ in 1 2 3; do
    sleep 1
    scrape >/dev/null || fail "a scrape failed beside the hostile clients"
done
updates1=$(metric flowtally_updates_total)
[[ -n "$updates0" && -n "$updates1" ]] || fail "no update count in the metrics"
((updates1 - updates0 >= 8)) || fail "the counting stalled: $updates0 -> $updates1 updates in 3 s"
docked || fail "the tray icon went away"
window_up "$app_pid" || fail "the window went away"
echo "1 MiB request line answered: $(head -n1 "$work/longline.log" | tr -d '\r' | head -c 80)"
grep -q '^HTTP/1.1 400' "$work/malformed.log" || fail "the malformed request was not answered 400: $(head -c 200 "$work/malformed.log")"
# Every scrape while the clients were there succeeded.
[[ "$(prom_query 'min_over_time(up{job="flowtally"}[5s])')" == 1 ]] || fail "prometheus missed a scrape"

for pid in "${hostile_pids[@]}"; do
    wait "$pid" 2>/dev/null
done
hostile_pids=()

# A second copy on another folder: the port is taken; it says so once in its
# log and counts on.
"$work/other/flowtally" >"$work/other.log" 2>&1 &
other_pid=$!
wait_until 150 window_up "$other_pid" || fail "the second copy did not start"
in_use_logged() { grep -q 'Address already in use' "$work/other/bandwidth.log"; }
wait_until 50 in_use_logged || fail "the second copy did not log the port in use"
notice_shown() { xdotool search --all --pid "$other_pid" --name '^Fout Melding$' >/dev/null 2>&1; }
wait_until 50 notice_shown || fail "the second copy did not show the port in use"
# Traffic of its own while it runs, so that its count does not hang on a
# scrape happening to fall into its short life.
ping -q -c 200 -i 0.002 -s 1400 127.0.0.1 >/dev/null
sleep 1
kill -0 "$other_pid" 2>/dev/null || fail "the second copy ended"
kill -TERM "$other_pid"
wait_until 100 bash -c "! kill -0 $other_pid 2>/dev/null" || fail "the second copy did not end"
wait "$other_pid"
other_status=$?
other_pid=
((other_status == 0)) || fail "the second copy ended with status $other_status"
[[ "$(grep -c 'Address already in use' "$work/other/bandwidth.log")" == 1 ]] || fail "the port in use was logged more than once"
grep -q "^RecvTotal=[1-9]" "$work/other/settings.ini" || fail "the second copy did not count: $(cat "$work/other/settings.ini")"

# The namespace has only loopback and the program began with an empty
# Total: every scrape shows the same bytes for both.
scrape >"$work/scrape.txt"
lo_counter=$(sed -n 's/^flowtally_receive_bytes_total{device="lo"} //p' "$work/scrape.txt")
total_now=$(sed -n 's/^flowtally_period_bytes{period="total",direction="receive"} //p' "$work/scrape.txt")
[[ -n "$lo_counter" && "$lo_counter" == "$total_now" ]] ||
    fail "loopback counter '$lo_counter' and Total '$total_now' of one scrape differ"

# The last scrapes against the Total saved at exit. Whatever prometheus holds
# was counted at least this long ago; the program counts on until it ends.
rx0=$(lo_bytes rx)
sleep 2
scraped_total=$(prom_query 'flowtally_period_bytes{period="total",direction="receive"}')
kill -TERM "$app_pid"
app_wait_exit 100 || fail "the program did not end on SIGTERM"
((status == 0)) || fail "exit status $status"
rx1=$(lo_bytes rx)
kill -TERM "$prom_pid"
wait "$prom_pid" 2>/dev/null
prom_pid=
saved=$(sed -n 's/^RecvTotal=//p' "$work/bin/settings.ini" | tr -d '\r')
[[ "$scraped_total" =~ ^[0-9]+$ ]] || fail "prometheus answered '$scraped_total' for the Total"
echo "prometheus: Total received $scraped_total; saved at exit: $saved; loopback since the last scrape: at most $((rx1 - rx0))"
((scraped_total > 20000 * 1400)) || fail "the ping traffic is not in the scraped Total ($scraped_total)"
((saved >= scraped_total)) || fail "the saved Total $saved is below the scraped $scraped_total"
((saved - scraped_total <= rx1 - rx0)) ||
    fail "the saved Total $saved is more than the last moments' traffic ($((rx1 - rx0))) above the scraped $scraped_total"
echo "PASS"
