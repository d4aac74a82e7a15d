#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Every text of the sources has its Dutch translation: lupdate run over the
# sources into a scratch copy of the .ts file finds nothing new, and lrelease
# reports no unfinished or untranslated entry.
# Usage: translations_complete.sh <source dir> <lupdate> <lrelease>
set -euo pipefail
src=$1 lupdate=$2 lrelease=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src/translations/flowtally_nl.ts" "$work/nl.ts"
"$lupdate" -no-obsolete -locations none "$src"/ui/*.cpp "$src/traffic/History.cpp" \
  "$src/usage/DataPlan.cpp" "$src/usage/UsageStore.cpp" -ts "$work/nl.ts" >"$work/lupdate.log" 2>&1
cat "$work/lupdate.log"
"$lrelease" "$work/nl.ts" -qm "$work/nl.qm" >"$work/lrelease.log" 2>&1
cat "$work/lrelease.log"
grep -q '(0 new and' "$work/lupdate.log" || { echo "texts without a Dutch translation (run the update_translations target)"; exit 1; }
grep -Eq '\(([0-9]+) finished and 0 unfinished\)' "$work/lrelease.log" || { echo "unfinished Dutch translations"; exit 1; }
if grep -q 'untranslated' "$work/lrelease.log"; then
  echo "untranslated Dutch entries"
  exit 1
fi
echo "Dutch translation complete"
