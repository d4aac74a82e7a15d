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
# Tests that share something (a display, a tray host, a folder) say so with a
# resource lock; the rest run side by side, one per core.
jobs=$(nproc)
ctest --preset default --timeout 600 --parallel "$jobs" "$@"
if [[ "${CI:-}" == true ]]; then
  # The parsers under the fuzzer for 20 s each, then the whole suite again
  # built with AddressSanitizer and UndefinedBehaviorSanitizer.
  scripts/fuzz.sh 20
  cmake --preset debug-asan >/dev/null
  cmake --build --preset debug-asan
  ctest --preset debug-asan --timeout 600 --parallel "$jobs" "$@"
fi
