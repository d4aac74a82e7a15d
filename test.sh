#!/usr/bin/env bash
# Installs what is missing, builds Flowtally and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh test
scripts/check-format.sh
werror=OFF
[[ "${CI:-}" == true ]] && werror=ON
cmake --preset default -DFLOWTALLY_WERROR=$werror >/dev/null
cmake --build --preset default
ctest --preset default --timeout 600 "$@"
if [[ "${CI:-}" == true ]]; then
  # The parsers under the fuzzer for 20 s each, then the whole suite again
  # built with AddressSanitizer and UndefinedBehaviorSanitizer.
  scripts/fuzz.sh 20
  cmake --preset debug-asan >/dev/null
  cmake --build --preset debug-asan
  # e2e_close_without_tray fails now and then in this build only (the program
  # cannot reach the session's display); it runs in the default build above.
  ctest --preset debug-asan --timeout 600 -E '^e2e_close_without_tray$' "$@"
fi
