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
cmake --build --preset default
jobs=$(nproc)
if [[ "${CI:-}" == true ]]; then
  # The sanitizer build is made beside the first run of the suite, at the
  # lowest priority: the tests mostly wait (for a display, a save, the
  # network) and it takes the processor time they leave. In a session of its
  # own, so that it ends whole if this script ends early.
  cmake --preset debug-asan >/dev/null
  asan_log=$(mktemp)
  setsid nice -n 19 ionice -c 3 cmake --build --preset debug-asan >"$asan_log" 2>&1 &
  asan_build=$!
  trap 'kill -- -"$asan_build" 2>/dev/null; rm -f "$asan_log"' EXIT
fi
# Tests that share something (a display, a tray host, a folder) say so with
# a resource lock; the rest run side by side, one per core.
ctest --preset default --timeout 600 --parallel "$jobs" "$@"
if [[ "${CI:-}" == true ]]; then
  # The parsers under the fuzzer for 20 s each, then the whole suite again
  # built with AddressSanitizer and UndefinedBehaviorSanitizer.
  scripts/fuzz.sh 20
  echo "Waiting for the sanitizer build"
  if ! wait "$asan_build"; then
    cat "$asan_log"
    exit 1
  fi
  tail -n 1 "$asan_log"
  ctest --preset debug-asan --timeout 600 --parallel "$jobs" "$@"
fi
