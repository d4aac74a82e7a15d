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
