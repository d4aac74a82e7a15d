# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sourced by the scripts that start programs of their own beside a scratch
# folder: the one way both are cleared away.
#
#   scratch_start <name>
#       Makes the scratch folder $work (ft-<name>.XXXXXX under $TMPDIR) and,
#       on exit, ends every PID added to $pids (TERM, then a wait), deletes
#       every network namespace added to $namespaces and removes $work.
scratch_start() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/ft-$1.XXXXXX")
    pids=()
    namespaces=()
    trap scratch_cleanup EXIT
}

scratch_cleanup() {
    local pid ns
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    for ns in "${namespaces[@]}"; do
        ip netns del "$ns" 2>/dev/null || true
    done
    rm -rf "$work"
}
