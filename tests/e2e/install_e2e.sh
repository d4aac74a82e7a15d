#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The installed copy, as `cmake --install` puts it into a staging folder
# (DESTDIR) under the prefix /usr:
#   the files land where the desktop looks for them, the desktop entry, the
#   metainfo and the manual page pass their validators, the icons have the
#   sizes their folders name, and no binary carries a search path into the
#   build;
#   the staged program, started by its path in a private X session with an
#   XEmbed tray, finds its tray icon component relative to itself and docks;
#   it keeps settings.ini in $XDG_CONFIG_HOME/flowtally/ and nothing beside
#   itself, although its folder takes files (the test runs as root or the
#   staging folder is the user's own); its autostart entry starts it by its
#   path; SIGTERM ends it with status 0 and saves the history.
#
#   install_e2e.sh <cmake> <build folder> <source folder>
#
# Runs inside tests/tools/xsession.sh --host xembed.
set -uo pipefail

cmake=$1
build=$2
source_dir=$3

source "$(dirname "${BASH_SOURCE[0]}")/../tools/fail.sh"
step() { echo "--- $*"; }

source "$(dirname "${BASH_SOURCE[0]}")/../tools/wait.sh"
source "$(dirname "${BASH_SOURCE[0]}")/xembed_menu.sh"

work=$FT_XSESSION_DIR/work
stage=$work/stage
mkdir -p "$work"

step "cmake --install into a staging folder"
DESTDIR=$stage "$cmake" --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }
usr=$stage/usr
program=$usr/bin/flowtally

desktop_entries=("$usr"/share/applications/*.desktop)
((${#desktop_entries[@]} == 1)) && [[ -f "${desktop_entries[0]}" ]] ||
    fail "expected one desktop entry, found: ${desktop_entries[*]}"
app_id=$(basename "${desktop_entries[0]}" .desktop)
echo "application id $app_id"
[[ "$app_id" =~ ^[a-z][a-z0-9]*(\.[a-z][a-z0-9_]*)+\.[A-Za-z][A-Za-z0-9_]*$ ]] ||
    fail "the application id $app_id is not a reverse domain name"

for f in bin/flowtally "share/metainfo/$app_id.metainfo.xml" "share/icons/hicolor/scalable/apps/$app_id.svg" \
    share/man/man1/flowtally.1.gz share/doc/flowtally/copyright share/doc/flowtally/changelog.gz; do
    [[ -f "$usr/$f" ]] || fail "not installed: /usr/$f"
done
[[ -x "$program" ]] || fail "the program is not executable"
[[ -e "$usr/bin/nwsystray" ]] && fail "the component was installed beside the program, not in a library folder"
mapfile -t plugins < <(find "$usr/lib" -name libnwsystray.so)
((${#plugins[@]} == 1)) || fail "expected one installed component, found: ${plugins[*]}"
[[ "${plugins[0]}" == "$usr"/lib/*flowtally/nwsystray/libnwsystray.so ]] ||
    fail "the component is not in the program's private library folder: ${plugins[0]}"
echo "component at ${plugins[0]#"$stage"}"

step "no search path into the build, no build path in the data files"
for elf in "$program" "${plugins[0]}"; do
    paths=$(readelf -d "$elf" | grep -E 'R(UN)?PATH' | sed 's/.*\[\(.*\)\]/\1/')
    for p in ${paths//:/ }; do
        [[ "$p" == '$ORIGIN'* ]] || fail "$(basename "$elf") searches $p for libraries"
    done
done
grep -rlF "$build" "$usr/share" && fail "an installed data file names the build folder"

step "desktop entry, metainfo and manual page pass their validators"
desktop-file-validate "${desktop_entries[0]}" || fail "desktop-file-validate found errors"
grep -qx "Icon=$app_id" "${desktop_entries[0]}" || fail "the desktop entry does not name the icon $app_id"
grep -qx "Exec=flowtally" "${desktop_entries[0]}" || fail "the desktop entry does not start flowtally"
metainfo=$usr/share/metainfo/$app_id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate found errors"
grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo has another id"
grep -q "<project_license>GPL-3.0-or-later</project_license>" "$metainfo" ||
    fail "the metainfo does not give the program's licence, GPL-3.0-or-later"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch the desktop entry"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo lists no release $version"
grep -q "<binary>flowtally</binary>" "$metainfo" || fail "the metainfo does not provide the binary"
mapfile -t shots < <(grep -o '<image>[^<]*</image>' "$metainfo" | sed 's|.*/docs/\([^<]*\)</image>|\1|')
((${#shots[@]} > 0)) || fail "the metainfo offers no screenshots"
for s in "${shots[@]}"; do
    [[ -f "$source_dir/docs/$s" ]] || fail "the metainfo offers docs/$s, which does not exist"
done
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$usr/share/man/man1/flowtally.1.gz" 2>&1 >/dev/null)
[[ -z "$warnings" ]] || fail "the manual page has roff warnings: $warnings"
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$usr/share/man/man1/flowtally.1.gz" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION FILES ENVIRONMENT SIGNALS "EXIT STATUS"; do
    grep -qx "$section" <<<"$page" || fail "the manual page has no $section section"
done

step "icons: the sizes their folders name"
for png in "$usr"/share/icons/hicolor/*/apps/"$app_id".png; do
    dir=$(basename "$(dirname "$(dirname "$png")")")
    size=$(identify -format '%wx%h' "$png") || fail "$png is not a picture"
    [[ "$size" == "$dir" ]] || fail "$png is $size"
    echo "$dir"
done | tr '\n' ' '
echo
for size in 16 22 24 32 48 64 128 256; do
    [[ -f "$usr/share/icons/hicolor/${size}x$size/apps/$app_id.png" ]] || fail "no ${size}x$size icon"
done
file -b "$usr/share/icons/hicolor/scalable/apps/$app_id.svg" | grep -q 'SVG' || fail "the scalable icon is no SVG"
grep -q '<path' "$usr/share/icons/hicolor/scalable/apps/$app_id.svg" || fail "the scalable icon holds no vector paths"
# The picture must not be empty: the largest icon has opaque pixels.
opaque=$(convert "$usr/share/icons/hicolor/256x256/apps/$app_id.png" -alpha extract -format '%[fx:mean]' info:)
awk -v m="$opaque" 'BEGIN { exit !(m > 0.1) }' || fail "the 256 px icon is almost empty (alpha mean $opaque)"

step "the staged program starts from its path and docks"
export XDG_CONFIG_HOME=$work/config HOME=$work/home XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset LD_LIBRARY_PATH
before=$(ls -A "$usr/bin")
(cd / && exec "$program") >"$work/app.log" 2>&1 &
pid=$!
wait_until 150 find_icon || fail "the staged program's tray icon did not dock within 15 s"
wait_until 50 icon_settled || fail "the tray icon did not settle"

step "Launch At Startup writes an autostart entry for the installed program"
choose t
wait_until 50 visible_window "Bandwidth Settings" || fail "the settings dialog did not open"
settings=$(visible_window "Bandwidth Settings")
# The first box has the focus: Launch At Startup.
xdotool key space
sleep 0.2
xdotool key alt+o
wait_until 50 window_gone "$settings" || fail "OK did not close the settings dialog"
data=$XDG_CONFIG_HOME/flowtally
entry=$XDG_CONFIG_HOME/autostart/NorrowBandwidth.desktop
wait_until 30 test -f "$entry" || fail "no autostart entry was written"
grep -Fx "Exec=\"$program\"" "$entry" || fail "the autostart entry does not start $program: $(cat "$entry")"
desktop-file-validate "$entry" || fail "the autostart entry does not validate"
grep -q '^Launch=1' "$data/settings.ini" || fail "settings.ini in $data does not hold Launch=1"

step "SIGTERM ends it with status 0; its files stay in \$XDG_CONFIG_HOME/flowtally"
# Some traffic for the usage ledger, which the program writes as it ends.
ping -q -c 5 -i 0.2 127.0.0.1 >/dev/null 2>&1
sleep 0.5
kill -TERM "$pid"
ended() { ! kill -0 "$pid" 2>/dev/null; }
wait_until 100 ended || fail "the program did not end within 10 s of SIGTERM"
wait "$pid"
status=$?
pid=
((status == 0)) || fail "exit status $status after SIGTERM"
grep -q '^DateToday=' "$data/settings.ini" || fail "the history was not saved in $data/settings.ini"
[[ "$(ls -A "$usr/bin")" == "$before" ]] || fail "files appeared beside the program: $(ls -A "$usr/bin")"

step "the installed report reads the installed program's ledger with no options, also when copied away"
[[ -f "$data/usage.db" ]] || fail "the program left no usage ledger in $data"
report=$(cd / && "$usr/bin/flowtally-report" 2>&1) || fail "flowtally-report without options failed: $report"
grep -q '^today ' <<<"$report" || fail "the report shows no today line: $report"
mkdir -p "$work/elsewhere" && cp "$usr/bin/flowtally-report" "$work/elsewhere/"
copied=$(cd / && "$work/elsewhere/flowtally-report" 2>&1) || fail "a copy of flowtally-report looked elsewhere: $copied"
[[ "$copied" == "$report" ]] || fail "the copied report read another ledger: $copied"
[[ -e "$work/elsewhere/usage.db" ]] && fail "the copied report made a ledger beside itself"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$usr/share/man/man1/flowtally-report.1.gz" 2>&1 >/dev/null)
[[ -z "$warnings" ]] || fail "the report's manual page has roff warnings: $warnings"
echo "PASS"
