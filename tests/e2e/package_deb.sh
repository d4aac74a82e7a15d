#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The Debian package as `cpack -G DEB` makes it, checked without installing
# it: lintian finds no error; the control file has the maintainer, section,
# version and a Depends line worked out from the binaries; the files sit
# where the installed program finds them; flowtally-counterd comes with its
# systemd unit (not enabled), its helper and its polkit action, and the only
# maintainer scripts are the service's: removing the package stops it (which
# detaches its programs), and nothing touches the users' data folders. Its copyright
# file is machine-readable, gives the program under the GPL and the tray icon
# component under the LGPL, and lintian has nothing to say about it, not even
# at the pedantic level.
#
#   package_deb.sh <cpack> <build folder>
set -uo pipefail

cpack=$1
build=$2

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ft-deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/flowtally_*.deb)
((${#debs[@]} == 1)) && [[ -f "${debs[0]}" ]] || fail "expected one package, found: ${debs[*]}"
deb=${debs[0]}
echo "built $(basename "$deb")"
dpkg-deb -f "$deb"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == flowtally ]] || fail "package name $(field Package)"
[[ "$(field Version)" == "$version" ]] || fail "version $(field Version), expected $version"
[[ "$(field Section)" == net ]] || fail "section $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "maintainer $(field Maintainer)"
depends=$(field Depends)
depends_names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 libmnl0 libudev1; do
    grep -qxF "$lib" <<<"$depends_names" || fail "Depends lacks $lib: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/flowtally ./usr/bin/flowtally-report ./usr/share/man/man1/flowtally.1.gz \
    ./usr/share/man/man1/flowtally-report.1.gz ./usr/share/doc/flowtally/copyright \
    ./usr/share/doc/flowtally/changelog.gz; do
    grep -qx -- "$f" <<<"$contents" || fail "the package lacks $f"
done
grep -Eqx -- '\./usr/lib/([^/]+/)?flowtally/nwsystray/libnwsystray\.so' <<<"$contents" ||
    fail "the package lacks the tray icon component in its private folder"
grep -Eqx -- '\./usr/share/applications/.+\.desktop' <<<"$contents" || fail "the package lacks the desktop entry"
grep -Eqx -- '\./usr/share/metainfo/.+\.metainfo\.xml' <<<"$contents" || fail "the package lacks the metainfo"
for f in flowtally-rules.yml flowtally-groups.example.yml flowtally-dashboard.json; do
    grep -qx -- "./usr/share/flowtally/prometheus/$f" <<<"$contents" || fail "the package lacks the Prometheus file $f"
done

for f in ./usr/libexec/flowtally/flowtally-counterd ./usr/libexec/flowtally/flowtally-counter-setup \
    ./usr/lib/systemd/system/flowtally-counterd.service; do
    grep -qx -- "$f" <<<"$contents" || fail "the package lacks $f"
done
grep -Eqx -- '\./usr/share/polkit-1/actions/.+\.counterd\.policy' <<<"$contents" || fail "the package lacks the polkit action"
grep -qx 'libbpf1' <<<"$depends_names" || fail "Depends lacks libbpf1: $depends"
unpacked=$scratch/unpacked
dpkg-deb -x "$deb" "$unpacked"
unit=$unpacked/usr/lib/systemd/system/flowtally-counterd.service
grep -qx 'ExecStart=/usr/libexec/flowtally/flowtally-counterd' "$unit" || fail "the unit does not start the installed service"
policy=$(echo "$unpacked"/usr/share/polkit-1/actions/*.counterd.policy)
grep -q '<annotate key="org.freedesktop.policykit.exec.path">/usr/libexec/flowtally/flowtally-counter-setup</annotate>' \
    "$policy" || fail "the polkit action does not name the installed helper"
if command -v xmllint >/dev/null; then xmllint --noout "$policy" || fail "the polkit action is not well-formed"; fi
[[ -x "$unpacked/usr/libexec/flowtally/flowtally-counter-setup" ]] || fail "the helper is not executable"

mkdir "$scratch/control"
dpkg-deb -e "$deb" "$scratch/control"
[[ -e "$scratch/control/preinst" ]] && fail "the package has a preinst script"
for script in postinst prerm postrm; do
    [[ -x "$scratch/control/$script" ]] || fail "the package has no $script for the service"
    sh -n "$scratch/control/$script" || fail "$script is not a valid shell script"
    # The service's scripts deal with the service alone.
    grep -Eq 'HOME|/home|\.config|flowtally/usage|bandwidth' "$scratch/control/$script" &&
        fail "$script touches the users' files"
done
grep -q 'deb-systemd-invoke stop flowtally-counterd.service' "$scratch/control/prerm" || fail "prerm does not stop the service"
grep -q 'enable' "$scratch/control/postinst" && fail "postinst enables the service (it must stay off until turned on)"

copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/flowtally/copyright) ||
    fail "cannot read the copyright file"
[[ "$(head -n 1 <<<"$copyright")" == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
    fail "the copyright file is not in the machine-readable format"
# "patterns -> licence" for each Files paragraph, in order (the last match
# wins), and the licences that have a paragraph of their own.
pairs=$(awk 'BEGIN { RS = ""; FS = "\n" } {
    f = ""; l = ""
    for (i = 1; i <= NF; i++) {
        if ($i ~ /^Files: /) f = substr($i, 8)
        if ($i ~ /^License: /) l = substr($i, 10)
    }
    if (f != "") print f " -> " l
}' <<<"$copyright")
echo "$pairs"
[[ "$(head -n 1 <<<"$pairs")" == "* -> GPL-3+" ]] || fail "the copyright file does not begin with all files under GPL-3+"
grep -qxF 'systray/* -> LGPL-3+' <<<"$pairs" || fail "the copyright file has not the tray icon component under LGPL-3+"
own=$(awk 'BEGIN { RS = ""; FS = "\n" } $1 ~ /^License: / { print substr($1, 10) }' <<<"$copyright")
for licence in GPL-3+ LGPL-3+; do
    grep -qxF "$licence" <<<"$own" || fail "the copyright file has no paragraph of its own for $licence"
done
grep -qF '/usr/share/common-licenses/GPL-3' <<<"$copyright" || fail "the copyright file does not point to GPL-3"
grep -qF '/usr/share/common-licenses/LGPL-3' <<<"$copyright" || fail "the copyright file does not point to LGPL-3"
grep -qi 'no licence has been chosen\|keep all rights' <<<"$copyright" && fail "the copyright file still keeps all rights"

lintian --fail-on error --display-info --pedantic "$deb" >"$scratch/lintian.log" 2>&1
rc=$?
cat "$scratch/lintian.log"
((rc == 0)) || fail "lintian reports errors (status $rc)"
grep -q '^E: ' "$scratch/lintian.log" && fail "lintian reports errors"
grep -E '^[EWIPX]: [^ ]+: [^ ]*(copyright|dep5)' "$scratch/lintian.log" &&
    fail "lintian has something to say about the copyright file"
echo "PASS"
