#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The program's three file writes (the periods in settings.ini, the autostart
# entry, a line of bandwidth.log) on a small file system of their own, filled
# to its last block, and with the sync of the new file failing (EIO injected
# by strace): each write must fail, say so, and leave the old file byte for
# byte, with no new copy left behind. Files are of the size users have (a few
# hundred bytes), so a write that only fails when it is flushed is caught.
#
#   file_faults_e2e.sh <file_faults helper>
# Runs itself again in a private mount namespace (unshare -rm); exit 77 (skip)
# where that cannot be made.
set -uo pipefail

tool=$1

if [[ -z "${FT_FAULTS_INSIDE:-}" ]]; then
    if ! unshare -rm true 2>/dev/null; then
        echo "SKIP: cannot make a private mount namespace (unshare -rm)" >&2
        exit 77
    fi
    FT_FAULTS_INSIDE=1 exec unshare -rm "$0" "$@"
fi

source "$(dirname "${BASH_SOURCE[0]}")/../tools/settings.sh"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

dir=$(mktemp -d "${TMPDIR:-/tmp}/ft-faults.XXXXXX")
trap 'umount "$dir" 2>/dev/null; rm -rf "$dir"' EXIT
mount -t tmpfs -o size=256k,mode=0700 tmpfs "$dir" || { echo "cannot mount a tmpfs" >&2; exit 1; }
mkdir "$dir/autostart"

# A settings.ini as the program leaves it, about 400 bytes.
write_settings "$dir/settings.ini" GENERAL.Launch=1 ICONS.Icon=2 HYSTORY.DateToday=12/16/2026 \
    HYSTORY.SentToday=1048576 HYSTORY.RecvToday=5242880 HYSTORY.DateMonth=12 HYSTORY.SentMonth=73400320 \
    HYSTORY.RecvMonth=524288000 HYSTORY.DateLast=11 HYSTORY.SentLast=104857600 HYSTORY.RecvLast=1073741824 \
    "HYSTORY.DateTotal=1/1/2026 9:30:00 AM" HYSTORY.SentTotal=2147483648 HYSTORY.RecvTotal=21474836480

# Each write works while there is room, so the failures below are the
# faults' doing and not the helper's.
"$tool" history "$dir/settings.ini" || fail "history save with room to spare"
"$tool" autostart "$dir/autostart" || fail "autostart entry with room to spare"
"$tool" log "$dir" || fail "log line with room to spare"
grep -q '^RecvTotal=1234567890123' "$dir/settings.ini" || fail "the history save did not write the periods"
files=("$dir/settings.ini" "$dir/autostart/NorrowBandwidth.desktop" "$dir/bandwidth.log")
for f in "${files[@]}"; do
    size=$(stat -c %s "$f")
    ((size > 0 && size < 4096)) || fail "$f is $size bytes, not the size users have"
done

# check_fault <label> <expected text> <command...>: the write must fail with
# status 3 and that text, and leave every file as it was.
check_fault() {
    local label=$1 expect=$2
    shift 2
    local before after out status
    before=$(md5sum "${files[@]}")
    out=$("$@" 2>&1)
    status=$?
    after=$(md5sum "${files[@]}")
    ((status == 3)) || fail "$label: exit status $status, not a reported failure ($out)"
    grep -q -- "$expect" <<<"$out" || fail "$label: the failure does not say \"$expect\": $out"
    [[ "$before" == "$after" ]] || fail "$label: a file changed"
    if find "$dir" -name '*.ftnew-*' -o -name tmp.log | grep -q .; then
        fail "$label: a new copy was left behind: $(find "$dir" -name '*.ftnew-*' -o -name tmp.log)"
    fi
    echo "ok: $label: $out"
}

# Fill the file system to its last block.
dd if=/dev/zero of="$dir/fill" bs=4096 2>/dev/null
dd if=/dev/zero of="$dir/fill-tail" bs=1 2>/dev/null
avail=$(df --output=avail -B1 "$dir" | tail -1 | tr -d ' ')
((avail == 0)) || fail "the file system still has $avail bytes free"

check_fault "full disk, history save" "No space left on device" "$tool" history "$dir/settings.ini"
check_fault "full disk, autostart entry" "could not be written" "$tool" autostart "$dir/autostart"
check_fault "full disk, log line" "No space left on device" "$tool" log "$dir"

rm -f "$dir/fill" "$dir/fill-tail"

if command -v strace >/dev/null; then
    # The leak checker cannot work under a tracer (it stops with an error of
    # its own); the same writes ran leak-checked above.
    inject=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
        strace -f -qq -o /dev/null -e trace=fdatasync -e inject=fdatasync:error=EIO)
    check_fault "failing sync, history save" "synced to disk" "${inject[@]}" "$tool" history "$dir/settings.ini"
    check_fault "failing sync, autostart entry" "could not be written" "${inject[@]}" "$tool" autostart "$dir/autostart"
    check_fault "failing sync, log line" "synced to disk" "${inject[@]}" "$tool" log "$dir"
else
    fail "strace is missing: the failing sync cannot be injected"
fi

((failures == 0)) || exit 1
echo "all file faults reported, old files kept"
