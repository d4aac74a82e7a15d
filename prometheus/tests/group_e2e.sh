#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Two machines sharing one allowance, end to end, with the shipped rules.
# Three network namespaces of the test's own: two "machines", each running a
# copy of the program with a data plan over its link, and a "hub" linked to
# both by veth pairs (169.254.77.0/30 and .4/30), where Debian's prometheus
# scrapes both every second with flowtally-rules.yml, an allowance of
# 10,000,000 bytes for their group, and sends alerts to Debian's
# alertmanager, which passes them to a webhook that writes them down.
#
#   Traffic to both machines, then each program restarted in turn (it saves
#   its count on the way out and serves it again at its start): the group's
#   use passes 80 % but not 100 %; only the 80 % alert fires. More traffic to
#   one machine and its restart: the group passes 100 % while neither
#   machine alone does; alertmanager's API shows the 100 % alert firing,
#   and the webhook got it once.
#   The group's use equals, to the byte, the sum of the period figures the
#   two programs serve, and Prometheus' own sum of what it scraped at the
#   same evaluation. It never went down while a program restarted.
#   Every query of the dashboard runs against this Prometheus; those on
#   what the programs serve here return data.
#
#   group_e2e.sh <build/bin folder> <folder of flowtally-rules.yml>   (as root)
set -uo pipefail

bin_dir=$1
rules_dir=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
am=$(command -v prometheus-alertmanager || command -v alertmanager)
for tool in prometheus promtool curl python3 ping ip; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }
done
# The system's interpreter by its full name: a version manager's shim found
# first in PATH costs about a second a call, and the test reads every answer
# of Prometheus with it.
[[ -x /usr/bin/python3 ]] && python3() { /usr/bin/python3 "$@"; }
[[ -n "$am" ]] || { echo "SKIP: alertmanager is not installed" >&2; exit 77; }
((EUID == 0)) || { echo "SKIP: needs root for network namespaces" >&2; exit 77; }

hub=ft-hub-$$
nss=(ft-ma-$$ ft-mb-$$)
addr=(169.254.77.2 169.254.77.6)
peer=(169.254.77.1 169.254.77.5)
allowance=10000000
work=$(mktemp -d "${TMPDIR:-/tmp}/ft-group.XXXXXX")
app_pids=("" "")
pids=()

cleanup() {
    local pid
    for pid in "${app_pids[@]}" "${pids[@]}"; do
        [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null
    done
    for pid in "${app_pids[@]}" "${pids[@]}"; do
        [[ -n "$pid" ]] && wait "$pid" 2>/dev/null
    done
    ip netns del "$hub" 2>/dev/null
    for ns in "${nss[@]}"; do ip netns del "$ns" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/*.log "$work"/m*/bandwidth.log; do
        [[ -f "$f" ]] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }
    done
    exit 1
}
# poll <seconds> <command...>: until the command succeeds, or fails at the end.
poll() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
}
# In the hub, in the foreground. A process left in the background is started
# with ip netns exec itself, which becomes that process: $! is its PID.
in_hub() { ip netns exec "$hub" "$@"; }

# The namespaces, without IPv6 so that no neighbour discovery adds bytes of
# its own.
ip netns add "$hub" || { echo "SKIP: cannot make a network namespace" >&2; exit 77; }
for i in 0 1; do
    ip netns add "${nss[i]}" || fail "cannot make ${nss[i]}"
done
for ns in "$hub" "${nss[@]}"; do
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 ||
        fail "cannot turn IPv6 off in $ns"
    ip -n "$ns" link set lo up || fail "no loopback in $ns"
done
for i in 0 1; do
    ip link add "hub$i" netns "$hub" type veth peer name eth0 netns "${nss[i]}" || fail "cannot link ${nss[i]}"
    ip -n "$hub" addr add "${peer[i]}/30" dev "hub$i" && ip -n "$hub" link set "hub$i" up &&
        ip -n "${nss[i]}" addr add "${addr[i]}/30" dev eth0 && ip -n "${nss[i]}" link set eth0 up ||
        fail "cannot address the link to ${nss[i]}"
done

# Each machine's own plan counts its link, both ways, with an allowance of
# its own far above its share: only the group's allowance is passed.
for i in 0 1; do
    cp -r "$bin_dir" "$work/m$i" || fail "cannot copy $bin_dir"
    mkdir -p "$work/run$i" && chmod 700 "$work/run$i"
    cat >"$work/m$i/settings.ini" <<INI
[GENERAL]
Desktop=0
[ICONS]
Icon=0
[METRICS]
Listen=${addr[i]}:9477
[PLAN]
Enabled=1
BillingDay=1
Allowance=50000000000
Count=both
Interfaces=chosen
Chosen=eth0
Alerts=80,100
INI
done
metrics_of() { in_hub curl -sS --max-time 2 "http://${addr[$1]}:9477/metrics"; }
used_of() { metrics_of "$1" | sed -n 's/^flowtally_plan_used_bytes //p'; }
start_app() {
    ip netns exec "${nss[$1]}" env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
        QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/run$1" "$work/m$1/flowtally" >>"$work/app$1.log" 2>&1 &
    app_pids[$1]=$!
    poll 20 metrics_of "$1" || fail "machine $1 serves no metrics"
}
stop_app() {
    kill -TERM "${app_pids[$1]}"
    local status
    poll 20 bash -c "! kill -0 ${app_pids[$1]}" || fail "machine $1 did not end on SIGTERM"
    wait "${app_pids[$1]}"
    status=$?
    app_pids[$1]=
    ((status == 0)) || fail "machine $1 ended with status $status"
}
start_app 0
start_app 1

# The webhook: one line per notification alertmanager sends.
cat >"$work/webhook.py" <<'PY'
import http.server, sys
class Hook(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with open(sys.argv[2], "ab") as f:
            f.write(body.replace(b"\n", b" ") + b"\n")
        self.send_response(200)
        self.end_headers()
    def log_message(self, *args):
        pass
http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), Hook).serve_forever()
PY
ip netns exec "$hub" python3 "$work/webhook.py" 9095 "$work/notifications" >"$work/webhook.log" 2>&1 &
pids+=($!)

cat >"$work/alertmanager.yml" <<YML
route:
  receiver: webhook
  group_by: [alertname, group]
  group_wait: 1s
  group_interval: 1s
  repeat_interval: 1h
receivers:
  - name: webhook
    webhook_configs:
      - url: http://127.0.0.1:9095/
        send_resolved: true
YML
ip netns exec "$hub" "$am" --config.file="$work/alertmanager.yml" --storage.path="$work/am" \
    --web.listen-address=127.0.0.1:9093 --cluster.listen-address= >"$work/alertmanager.log" 2>&1 &
pids+=($!)

cat >"$work/groups.yml" <<YML
groups:
  - name: flowtally-groups
    rules:
      - record: flowtally:group_allowance_bytes:configured
        expr: vector($allowance)
        labels:
          group: e2e-home
YML
cat >"$work/prometheus.yml" <<YML
global:
  scrape_interval: 1s
  scrape_timeout: 1s
  evaluation_interval: 1s
rule_files:
  - $rules_dir/flowtally-rules.yml
  - $work/groups.yml
alerting:
  alertmanagers:
    - static_configs:
        - targets: ['127.0.0.1:9093']
scrape_configs:
  - job_name: flowtally
    static_configs:
      - targets: ['${addr[0]}:9477', '${addr[1]}:9477']
        labels:
          group: e2e-home
YML
promtool check config "$work/prometheus.yml" >"$work/promtool.log" 2>&1 || fail "promtool refuses the configuration"
ip netns exec "$hub" prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/prom" \
    --web.listen-address=127.0.0.1:9090 >"$work/prometheus.log" 2>&1 &
pids+=($!)

# query <PromQL> [time]: the values of an instant query, one per line.
query() {
    local args=(--data-urlencode "query=$1")
    [[ -n "${2:-}" ]] && args+=(--data-urlencode "time=$2")
    in_hub curl -sS --max-time 5 http://127.0.0.1:9090/api/v1/query "${args[@]}" |
        python3 -c 'import json,sys; d=json.load(sys.stdin); assert d["status"]=="success", d
for r in d["data"]["result"]: print(r["value"][1])'
}
# The values of a range selector's samples, at a time.
samples() {
    in_hub curl -sS --max-time 5 http://127.0.0.1:9090/api/v1/query --data-urlencode "query=$1" \
        --data-urlencode "time=$2" |
        python3 -c 'import json,sys; d=json.load(sys.stdin); assert d["status"]=="success", d
for r in d["data"]["result"]:
    for v in r["values"]: print(v[1])'
}
value_is() { [[ "$(query "$1")" == "$2" ]]; }
# The alerts alertmanager holds as active, by name.
active_alerts() {
    in_hub curl -sS --max-time 5 'http://127.0.0.1:9093/api/v2/alerts?active=true&silenced=false&inhibited=false' |
        python3 -c 'import json,sys
for a in json.load(sys.stdin):
    if a["status"]["state"] == "active": print(a["labels"]["alertname"], a["labels"].get("group", ""))'
}
alert_active() { active_alerts | grep -qx "$1 e2e-home"; }
notified() {
    [[ -f "$work/notifications" ]] || { echo 0; return; }
    python3 - "$work/notifications" "$1" <<'PY'
import json, sys
n = 0
for line in open(sys.argv[1]):
    for a in json.loads(line)["alerts"]:
        n += a["labels"]["alertname"] == sys.argv[2] and a["status"] == "firing"
print(n)
PY
}

poll 30 in_hub curl -sf --max-time 1 http://127.0.0.1:9090/-/ready || fail "prometheus did not become ready"
poll 30 in_hub curl -sf --max-time 1 http://127.0.0.1:9093/-/ready || fail "alertmanager did not become ready"
poll 20 value_is 'flowtally:group_machines{group="e2e-home"}' 2 || fail "prometheus does not count both machines"
both_since=$(query 'timestamp(flowtally:group_machines{group="e2e-home"})')
value_is 'flowtally:group_allowance_bytes{group="e2e-home"}' "$allowance" ||
    fail "the group's allowance is not the one configured: $(query 'flowtally:group_allowance_bytes')"

# traffic <machine> <pings>: frames of 1442 bytes each way, waited for until
# the program has read them from the kernel (it reads four times a second).
traffic() {
    in_hub ping -f -q -c "$2" -s 1400 "${addr[$1]}" >>"$work/ping.log" 2>&1 || fail "ping to machine $1 failed"
    poll 5 counted "$1" $(($2 * 1442)) || fail "machine $1 did not count its traffic"
}
counted() {
    local received
    received=$(metrics_of "$1" | sed -n 's/^flowtally_receive_bytes_total{device="eth0"} //p')
    ((${received:-0} >= $2))
}
# restart <machine>: the program ends (saving its count), Prometheus finds
# it down at least once, and it starts again.
restart() {
    stop_app "$1"
    poll 10 value_is "up{instance=\"${addr[$1]}:9477\"}" 0 || fail "prometheus did not find machine $1 down"
    start_app "$1"
}

# About 3.5 MB and 4.9 MB: 84 % and more of the allowance together.
traffic 0 1200
traffic 1 1700
restart 0
restart 1
ratio_at_least() { python3 -c "import sys; sys.exit(not float('$(query "$1")' or 0) >= $2)"; }
poll 20 ratio_at_least 'flowtally:group_period_used_ratio{group="e2e-home"}' 0.8 ||
    fail "the group's use did not reach 80 %: $(query 'flowtally:group_period_used_bytes')"
poll 20 alert_active FlowtallyGroupAllowanceNearlyUsed || fail "the 80 % alert did not reach alertmanager"
ratio_at_least 'flowtally:group_period_used_ratio{group="e2e-home"}' 1 &&
    fail "the group passed its allowance too early: $(query 'flowtally:group_period_used_bytes')"
[[ -z "$(query 'ALERTS{alertname="FlowtallyGroupAllowanceUsedUp"}')" ]] && ! alert_active FlowtallyGroupAllowanceUsedUp ||
    fail "the 100 % alert fired at $(query 'flowtally:group_period_used_ratio')"

# 2.9 MB more on one machine passes the allowance together.
traffic 1 1000
restart 1
poll 20 alert_active FlowtallyGroupAllowanceUsedUp ||
    fail "the 100 % alert did not reach alertmanager: use $(query 'flowtally:group_period_used_ratio')"

# To the byte: at the group's latest evaluation, its use against the figures
# the two programs served in the scrapes it was computed from. The programs
# follow their traffic live, and every scrape is traffic on their links, so
# a figure read from a program a moment later is already a little larger.
# A scrape is stamped with the time it began but stored when it ends: on a
# busy machine a scrape stamped just before the evaluation may have been
# stored after it, so the evaluation's pair is one of the last few scrapes of
# each program, and exactly one pair sums to the group's use.
# A machine just restarted has no sample until its first scrape: the
# evaluation taken is one after both were scraped again.
served_at_evaluation() {
    at=$(query 'timestamp(flowtally:group_period_used_bytes{group="e2e-home"})')
    group_at=$(query 'flowtally:group_period_used_bytes{group="e2e-home"}' "$at")
    u0=$(query "flowtally_plan_used_bytes{instance=\"${addr[0]}:9477\"}" "$at")
    u1=$(query "flowtally_plan_used_bytes{instance=\"${addr[1]}:9477\"}" "$at")
    [[ "$u0" =~ ^[0-9]+$ && "$u1" =~ ^[0-9]+$ ]]
}
poll 20 served_at_evaluation || fail "a program served no plan figure at $at: '$u0' '$u1'"
summed=
for s0 in $(samples "flowtally_plan_used_bytes{instance=\"${addr[0]}:9477\"}[5s]" "$at"); do
    for s1 in $(samples "flowtally_plan_used_bytes{instance=\"${addr[1]}:9477\"}[5s]" "$at"); do
        ((group_at == s0 + s1)) && { u0=$s0 u1=$s1 summed=1; }
    done
done
[[ -n "$summed" ]] || fail "at $at the group's use $group_at is no sum of what the programs served (lately $u0 and $u1)"
echo "machines served $u0 and $u1 bytes; the group's use is $group_at of $allowance"
((u0 < allowance && u1 < allowance)) || fail "one machine alone passed the allowance"
# What a program serves is its own count: read from it now, it is at least
# what it served then.
now0=$(used_of 0) now1=$(used_of 1)
((now0 >= u0 && now1 >= u1)) || fail "a program's figure went down: $u0 -> $now0, $u1 -> $now1"

# Since both were first counted, through three restarts: both machines
# counted all the time, and the group's use never went down.
window=$(python3 -c "import time; print(int(time.time() - $both_since))")s
[[ "$(query "min_over_time(flowtally:group_machines{group=\"e2e-home\"}[$window])")" == 2 ]] ||
    fail "a restarting machine dropped out of the group"
[[ "$(query "resets(flowtally:group_period_used_bytes{group=\"e2e-home\"}[$window])")" == 0 ]] ||
    fail "the group's use went down"

# Once: a few more evaluations and notification rounds change nothing.
notified_once() { [[ "$(notified "$1")" == 1 ]]; }
for name in FlowtallyGroupAllowanceNearlyUsed FlowtallyGroupAllowanceUsedUp; do
    poll 10 notified_once "$name" || fail "the webhook did not get $name"
done
sleep 4
for name in FlowtallyGroupAllowanceNearlyUsed FlowtallyGroupAllowanceUsedUp; do
    [[ "$(notified "$name")" == 1 ]] || fail "$name was notified $(notified "$name") times"
    [[ "$(active_alerts | grep -cx "$name e2e-home")" == 1 ]] || fail "alertmanager holds $name other than once"
done

# The dashboard's queries on this Prometheus.
python3 "$here/check_dashboard.py" --print-queries "$rules_dir/flowtally-dashboard.json" "$here/../.." \
    "$rules_dir/flowtally-rules.yml" "$work/groups.yml" >"$work/queries.tsv" || fail "the dashboard check failed"
while IFS=$'\t' read -r kind title expr; do
    values=$(query "$expr") || fail "dashboard panel '$title': Prometheus refuses $expr"
    [[ "$kind" == optional || -n "$values" ]] || fail "dashboard panel '$title': no data for $expr"
done <"$work/queries.tsv"
echo "$(wc -l <"$work/queries.tsv") dashboard queries answered"
echo "PASS"
