#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Checks the newcomer's command: ./run.sh (with nothing missing) builds and
# starts Flowtally, its main window appears on a private X display with a tray
# host, and SIGTERM ends the program cleanly with status 0.
# Run by ctest through tests/tools/xsession.sh.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

# The program keeps its files (settings.ini, bandwidth.log, the usage ledger
# and its journal) beside itself in build/bin. They may hold a developer's
# counted traffic: keep them aside and put them back afterwards, and leave no
# file of this run there (every portable copy made of build/bin would carry
# it).
bin="$repo/build/bin"
keep="$FT_XSESSION_DIR/kept"
mkdir -p "$keep"
data_files() (
    cd "$1" || return 0
    compgen -G 'settings.ini*'
    compgen -G 'bandwidth.log*'
    compgen -G 'usage.db*'
    return 0
)
while read -r f; do
    cp -p "$bin/$f" "$keep/$f"
done < <(data_files "$bin")
restore() {
    local f
    while read -r f; do
        rm -f "${bin:?}/$f"
    done < <(data_files "$bin")
    while read -r f; do
        cp -p "$keep/$f" "$bin/$f"
    done < <(data_files "$keep")
    return 0
}
trap restore EXIT

"$repo/run.sh" >"$FT_XSESSION_DIR/run.log" 2>&1 &
pid=$!

# Bounded wait for the main window (the build is already up to date, so this
# is start-up time only).
found=
for _ in $(seq 1 300); do
    if xdotool search --name '^Bandwidth Information$' >/dev/null 2>&1; then
        found=1
        break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if [[ -z "$found" ]]; then
    echo "run.sh did not bring up the main window" >&2
    tail -n 30 "$FT_XSESSION_DIR/run.log" >&2
    kill -KILL "$pid" 2>/dev/null
    exit 1
fi

kill -TERM "$pid"
status=
for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        status=$?
        break
    fi
    sleep 0.1
done
if [[ -z "$status" ]]; then
    echo "Flowtally did not end within 10 s of SIGTERM" >&2
    kill -KILL "$pid" 2>/dev/null
    exit 1
fi
if ((status != 0)); then
    echo "Flowtally ended with status $status after SIGTERM" >&2
    tail -n 30 "$FT_XSESSION_DIR/run.log" >&2
    exit 1
fi
echo "run.sh started Flowtally and SIGTERM ended it with status 0"
