# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sourced by the end-to-end scripts whose failure shows what the program
# wrote: the one way they give up.
#
#   fail <message...>
#       Says FAIL with the message on stderr, then the last 40 lines of each
#       file in $fail_logs (names in $work; app.log unless set) that is
#       there; saves the screen to $fail_shot when that is set and there is
#       a display; ends the program ($pid) when it runs; and exits 1.
fail_logs=(app.log)
fail_shot=

fail() {
    echo "FAIL: $*" >&2
    local log
    for log in "${fail_logs[@]}"; do
        [[ -f "${work:-}/$log" ]] && { echo "--- $log" >&2; tail -n 40 "$work/$log" >&2; }
    done
    if [[ -n "$fail_shot" && -n "${DISPLAY:-}" ]] && import -window root "$fail_shot" 2>/dev/null; then
        echo "screen saved in $fail_shot" >&2
    fi
    [[ -n "${pid:-}" ]] && kill -KILL "$pid" 2>/dev/null
    exit 1
}
