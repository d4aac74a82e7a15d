#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# flowtally-report beside vnStat on the same ten years of daily traffic of 20
# interfaces: the peak memory (maximum resident set size) and the time of
# the same listings, every day of one interface, every day of the 20 added
# up, and every day of each of them as JSON. vnStat reads a database of its
# own in the scratch folder (its daemon is never started); the report reads a
# usage ledger with the same bytes. Needs vnstat, sqlite3 and GNU time
# (apt-get install vnstat sqlite3 time).
#
#   bench/usage/report_footprint.sh [build folder] [runs]
#
# Each figure is the least of the runs. The goal: the report's peak at most
# 1.5 times vnStat's for each listing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
report=$build/bin/flowtally-report

for tool in vnstat vnstatd sqlite3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing" >&2; exit 77; }
done
[[ -x "$report" ]] || { echo "no $report: build flowtally-report first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/ft-report-footprint.XXXXXX")
trap 'rm -rf "$work"' EXIT

first=2014-06-15
last=2024-06-15
interfaces=20
days=$(( ($(date -ud "$last" +%s) - $(date -ud "$first" +%s)) / 86400 + 1 ))

# The same bytes in both: interface i (1-based) took 1 000 000 + i bytes in
# and 100 000 + i out each day.
cat >"$work/vnstat.conf" <<EOF
DatabaseDir "$work/vnstat"
DailyDays -1
UseLogging 0
EOF
mkdir "$work/vnstat"
vnstatd --config "$work/vnstat.conf" --initdb >/dev/null
sqlite3 "$work/vnstat/vnstat.db" <<EOF
INSERT INTO interface(id, name, active, created, updated, rxcounter, txcounter, rxtotal, txtotal)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $interfaces)
  SELECT i, 'if' || (i - 1), 1, '$first 00:00:00', '$last 23:59:00', 0, 0, 0, 0 FROM n;
INSERT INTO day(interface, date, rx, tx)
  WITH RECURSIVE d(x) AS (SELECT date('$first') UNION ALL SELECT date(x, '+1 day') FROM d WHERE x < '$last')
  SELECT i.id, d.x, 1000000 + i.id, 100000 + i.id FROM d, interface i;
EOF

# A ledger of the first layout, which every later version still reads.
sqlite3 "$work/usage.db" >/dev/null <<EOF
PRAGMA journal_mode=WAL;
CREATE TABLE interfaces(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, kind INTEGER NOT NULL);
CREATE TABLE hours(hour INTEGER NOT NULL, interface INTEGER NOT NULL REFERENCES interfaces(id),
  received INTEGER NOT NULL, sent INTEGER NOT NULL, PRIMARY KEY(hour, interface)) WITHOUT ROWID;
CREATE TABLE days(day INTEGER NOT NULL, interface INTEGER NOT NULL REFERENCES interfaces(id),
  received INTEGER NOT NULL, sent INTEGER NOT NULL, PRIMARY KEY(day, interface)) WITHOUT ROWID;
INSERT INTO interfaces
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $interfaces)
  SELECT i, 'if' || (i - 1), 1 FROM n;
INSERT INTO days
  WITH RECURSIVE d(x) AS (SELECT date('$first') UNION ALL SELECT date(x, '+1 day') FROM d WHERE x < '$last')
  SELECT CAST(replace(d.x, '-', '') AS INTEGER), i.id, 1000000 + i.id, 100000 + i.id FROM d, interfaces i;
PRAGMA user_version=1;
EOF

# The least peak (KiB) and time (s) of $runs runs of a command, its output
# thrown away.
measure() {
    local best_kb='' best_s='' kb s
    for ((r = 0; r < runs; r++)); do
        LC_ALL=C.UTF-8 /usr/bin/time -f '%M %e' -o "$work/time" "$@" >/dev/null
        read -r kb s <"$work/time"
        if [[ -z "$best_kb" ]] || ((kb < best_kb)); then best_kb=$kb; fi
        if [[ -z "$best_s" ]] || awk -v a="$s" -v b="$best_s" 'BEGIN { exit !(a < b) }'; then best_s=$s; fi
    done
    echo "$best_kb $best_s"
}

all=$(seq -s+ -f 'if%.0f' 0 $((interfaces - 1)))
vn=(vnstat --config "$work/vnstat.conf")
ft=("$report" --db "$work/usage.db" --from "$first" --to "$last")
listings=(
    "one interface, text|${vn[*]} -i if0 -d 0|${ft[*]} --interface if0"
    "$interfaces added up, text|${vn[*]} -i $all -d 0|${ft[*]} --all-interfaces"
    "each of $interfaces, JSON|${vn[*]} --json d 0|${ft[*]} --all-interfaces --json"
)

echo "$days days of $interfaces interfaces; least of $runs runs"
printf '%-22s %14s %14s %7s %10s %10s  %s\n' "every day of" "vnStat KiB" "report KiB" "ratio" \
    "vnStat s" "report s" "goal (ratio at most 1.5)"
for listing in "${listings[@]}"; do
    IFS='|' read -r name vncmd ftcmd <<<"$listing"
    read -r vkb vs <<<"$(measure $vncmd)"
    read -r fkb fs <<<"$(measure $ftcmd)"
    verdict=$(awk -v f="$fkb" -v v="$vkb" 'BEGIN { print (f <= 1.5 * v) ? "met" : "MISSED" }')
    printf '%-22s %14d %14d %7.2f %10.2f %10.2f  %s\n' "$name" "$vkb" "$fkb" \
        "$(awk -v f="$fkb" -v v="$vkb" 'BEGIN { print f / v }')" "$vs" "$fs" "$verdict"
done
exit 0
