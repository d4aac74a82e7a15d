# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The Debian package: `cpack -G DEB` in the build folder (or
# `cpack --preset deb`) makes flowtally_<version>_<arch>.deb from the install
# rules. Its Depends line is worked out from the binaries by dpkg-shlibdeps.
# The desktop's menu and icon caches are refreshed by the triggers of the
# packages that own them. The only maintainer scripts are flowtally-counterd's:
# systemd learns of its unit (which stays off), and removing the package stops
# the service, which detaches its programs and unpins its maps. Removing the
# package never touches the users' data folders.
set(CPACK_PACKAGE_NAME flowtally)
set(CPACK_PACKAGE_VENDOR "${FT_PRODUCT_COMPANY}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${FLOWTALLY_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "network traffic meter for the desktop tray")
set(CPACK_PACKAGE_HOMEPAGE_URL "${PROJECT_HOMEPAGE_URL}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FLOWTALLY_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The long description; CPack puts the summary line before it and indents it
# as the control file wants (an empty line starts a new paragraph).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Flowtally reads the traffic counters of every network interface four times
a second and keeps four periods that survive restarts: today, this month,
last month and a total since the last reset.

Its windows show the current download and upload speeds, a scrolling speed
graph, the history of the periods and the host's TCP, IP, UDP and ICMP
statistics. A tray icon (StatusNotifierItem or XEmbed) tells whether data is
being received, sent, both or neither.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/data/counterd/postinst
  ${PROJECT_SOURCE_DIR}/data/counterd/prerm ${PROJECT_SOURCE_DIR}/data/counterd/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# The settings' button turns the exact counters on through pkexec.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pkexec")
include(CPack)
