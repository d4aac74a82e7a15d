#!/usr/bin/env bash
# Installs what is missing, builds Flowtally and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh build
cmake --preset default >/dev/null
cmake --build --preset default
exec build/bin/flowtally "$@"
