#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Takes the screenshots of the three tabs shown in the README:
#   tests/tools/xsession.sh --host sni -- tests/e2e/screenshots.sh build/bin docs
# Runs a copy of the program with a sample history, sends some loopback
# traffic for half a minute so the graph has a curve, and writes
# docs/tab-now.png, docs/tab-graph.png and docs/tab-history.png.
set -euo pipefail

bin_dir=$1
out_dir=$2
source "$(dirname "${BASH_SOURCE[0]}")/../tools/scratch.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../tools/settings.sh"
scratch_start shots

cp -r "$bin_dir" "$work/bin"
today=$(date +%-m/%-d/%Y)
write_settings "$work/bin/settings.ini" GENERAL.Value=0 "HYSTORY.DateToday=$today 8:02:11 AM" \
    HYSTORY.SentToday=48234496 HYSTORY.RecvToday=734003200 "HYSTORY.DateMonth=$(date +%-m)" \
    HYSTORY.SentMonth=1288490188 HYSTORY.RecvMonth=15032385536 "HYSTORY.DateLast=$(date -d '-1 month' +%-m)" \
    HYSTORY.SentLast=2040109465 HYSTORY.RecvLast=23622320128 "HYSTORY.DateTotal=1/3/2026 9:15:00 PM" \
    HYSTORY.SentTotal=9663676416 HYSTORY.RecvTotal=118111600640

# Loopback traffic with a slowly changing rate, roughly 20 to 90 KB/s down
# (both directions count the same on lo, so upload runs alongside).
python3 - <<'PY' &
import math, socket, time
rx = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); rx.bind(("127.0.0.1", 0))
tx = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
start = time.time()
while time.time() - start < 40:
    t = time.time() - start
    rate = 50_000 + 35_000 * math.sin(t / 3.0)
    for _ in range(int(rate / 1000 / 20)):
        tx.sendto(b"x" * 1000, rx.getsockname())
        try:
            rx.recv(2048)
        except BlockingIOError:
            pass
    time.sleep(0.05)
PY
pids+=($!)

"$work/bin/flowtally" >"$work/app.log" 2>&1 &
pids+=($!)

window=
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Bandwidth Information$' | head -n1) && [[ -n "$window" ]] && break
    sleep 0.1
done
[[ -n "$window" ]] || { echo "the window did not appear" >&2; exit 1; }
xdotool windowmove "$window" 20 60

sleep 32 # let the graph fill with half a minute of samples
mkdir -p "$out_dir"
# Without a window manager keyboard focus is unreliable: click the tabs.
for tab in now:78 graph:221 history:365; do
    name=${tab%%:*}
    x=${tab##*:}
    xdotool mousemove --window "$window" "$x" 18 click 1
    sleep 1.2
    import -window "$window" "$out_dir/tab-$name.png"
done
echo "written: $out_dir/tab-now.png $out_dir/tab-graph.png $out_dir/tab-history.png"
