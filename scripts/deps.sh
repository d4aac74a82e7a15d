#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs the Debian packages that Flowtally needs and that are missing.
# Usage: scripts/deps.sh [build|test]   (test adds what the test suite needs)
set -euo pipefail

build_pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev
            qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
            libmnl-dev libudev-dev libgl-dev libxcb1-dev qt6-wayland
            libsqlite3-dev libbpf-dev bpftool clang lld)
test_pkgs=(clang-format libbenchmark-dev xvfb xdotool x11-utils xauth imagemagick trayer
           fonts-dejavu-core xfce4-panel dbus dbus-x11 qdbus-qt6 iproute2 procps
           libglib2.0-bin
           strace iputils-ping openbox ethtool
           clang libclang-rt-14-dev
           desktop-file-utils appstream lintian dpkg-dev file man-db
           weston tzdata
           prometheus prometheus-alertmanager python3 curl dunst
           reuse git network-manager
           vnstat sqlite3 time)

want=("${build_pkgs[@]}")
[[ "${1:-build}" == test ]] && want+=("${test_pkgs[@]}")

missing=()
for p in "${want[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
((EUID == 0)) || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
# NetworkManager is only run by the tests, inside namespaces of their own:
# its package must not start one on this machine, where it would take over
# the links. Nor is vnStat's daemon wanted: the report's benchmark runs
# vnstat on a database of its own. A policy-rc.d that refuses every start
# keeps both stopped.
guard=0
if [[ " ${missing[*]} " == *" network-manager "* || " ${missing[*]} " == *" vnstat "* ]] &&
   [[ ! -e /usr/sbin/policy-rc.d ]]; then
  printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee /usr/sbin/policy-rc.d >/dev/null
  "${sudo[@]}" chmod +x /usr/sbin/policy-rc.d
  guard=1
fi
status=0
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
((guard == 0)) || "${sudo[@]}" rm -f /usr/sbin/policy-rc.d
exit "$status"
