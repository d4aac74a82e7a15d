#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs what is missing, builds Flowtally and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh test
scripts/check-format.sh
werror=OFF
[[ "${CI:-}" == true ]] && werror=ON
cmake --preset default -DFLOWTALLY_WERROR=$werror >/dev/null
jobs=$(nproc)
if [[ "${CI:-}" == true ]]; then
  # The fuzz targets' and the sanitizer build are made beside the release
  # build and the first run of the suite, at the lowest priority: they take
  # the processor time those leave (the tests mostly wait, for a display, a
  # save or the network). Each in a process group of its own, so that it
  # ends whole if this script ends early; in this session, as a new session
  # would be scheduled as a group of its own whatever its priority.
  declare -A background
  for preset in fuzz debug-asan; do
    cmake --preset "$preset" >/dev/null
    log=$(mktemp)
    set -m
    nice -n 19 ionice -c 3 cmake --build --preset "$preset" >"$log" 2>&1 &
    set +m
    background[$preset]="$! $log"
  done
  # (A build that has ended is no error here: the script's status stays.)
  trap 'for job in "${background[@]}"; do read -r pid log <<<"$job"; kill -- -"$pid" 2>/dev/null || true; rm -f "$log"; done' EXIT
  # Waits for one of them; its output is shown when it failed.
  built() {
    local pid log
    read -r pid log <<<"${background[$1]}"
    echo "Waiting for the $1 build"
    wait "$pid" || { cat "$log"; exit 1; }
    tail -n 1 "$log"
  }
fi
cmake --build --preset default
# Tests that share something (a display, a tray host, a folder) say so with
# a resource lock; the rest run side by side, two per core: most of a test's
# time is spent waiting (for a display, a save, the network), and a run uses
# less than half of the processor at one per core.
tests=$((jobs * 2))
ctest --preset default --timeout 600 --parallel "$tests" "$@"
if [[ "${CI:-}" == true ]]; then
  # The whole suite again built with AddressSanitizer and
  # UndefinedBehaviorSanitizer, and beside it, at a lower priority, the
  # parsers under the fuzzer for 20 s each: the suite mostly waits, and the
  # fuzzer no longer takes the processor from the sanitizer build.
  built fuzz
  built debug-asan
  fuzz_log=$(mktemp)
  nice -n 10 scripts/fuzz.sh 20 >"$fuzz_log" 2>&1 &
  fuzz_pid=$!
  status=0
  ctest --preset debug-asan --timeout 600 --parallel "$tests" "$@" || status=$?
  wait "$fuzz_pid" || status=1
  cat "$fuzz_log"
  rm -f "$fuzz_log"
  exit "$status"
fi
