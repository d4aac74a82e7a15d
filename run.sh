#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs what is missing, builds Flowtally and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh build
cmake --preset default >/dev/null
cmake --build --preset default
exec build/bin/flowtally "$@"
