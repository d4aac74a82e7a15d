#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the parsers' libFuzzer targets (preset "fuzz": clang, ASan, UBSan)
# and runs each for a while on a copy of its seed corpus, so the runs never
# change the repository.
# Usage: scripts/fuzz.sh [seconds per target, default 20] [target...]
# Fails when a target finds a fault; the input that shows it is kept in
# build-fuzz/findings/<target>/ and the run's output in build-fuzz/runs/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  for dir in fuzz/corpus/*/; do
    targets+=("$(basename "$dir")")
  done
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

runs=build-fuzz/runs
findings=build-fuzz/findings
# One target a core at a time: each fuzzer is a single process.
run_target() {
  local target=$1
  rm -rf "${runs:?}/$target" "$runs/$target.result"
  mkdir -p "$runs" "$findings/$target"
  cp -r "fuzz/corpus/$target" "$runs/$target"
  local log="$runs/$target.log"
  # -timeout makes an input that hangs a finding; the seeds' size sets the
  # longest input tried.
  if build-fuzz/fuzz/"$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/$target/" "$runs/$target" >"$log" 2>&1; then
    local executions
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: ${executions:-?} inputs in ${seconds} s, no finding" >"$runs/$target.result"
  else
    {
      echo "$target: FAILED (output in $log, input in $findings/$target/):"
      grep -E -A1 -m 6 'check failed|ERROR: |runtime error' "$log" || tail -30 "$log"
    } >"$runs/$target.result"
    return 1
  fi
}

jobs=$(nproc)
running=0
for target in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait || true

status=0
for target in "${targets[@]}"; do
  if [[ -f "$runs/$target.result" ]]; then
    cat "$runs/$target.result"
    grep -q ': FAILED' "$runs/$target.result" && status=1
  else
    echo "$target: FAILED before it ran (see $runs/$target.log)"
    status=1
  fi
done
exit $status
