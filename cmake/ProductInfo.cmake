# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The product information: shown by the about box (through the generated
# ProductInfo.h) and written into the desktop entry, the metainfo, the manual
# page and the package.
set(FT_PRODUCT_TITLE "Flowtally")
set(FT_PRODUCT_NAME "NorrowBandwidth")
set(FT_PRODUCT_COMPANY "The Flowtally developers")
set(FT_PRODUCT_COPYRIGHT "Copyright (C) 2026 The Flowtally developers")
set(FT_PRODUCT_TRADEMARKS "All trademarks are the property of their owners.")
# The program's licence, as SPDX names it (metainfo) and in words (about box).
# The tray icon component is under the LGPL, so that programs under other
# licences can load it; the package's copyright file names both.
set(FT_PRODUCT_LICENSE_ID "GPL-3.0-or-later")
set(FT_PRODUCT_LICENCE "Free software under the GNU General Public License, version 3 or later; it comes with no warranty.")
set(FT_PRODUCT_COMMENTS "${PROJECT_DESCRIPTION}. Counts the bytes of every interface, shows today's, this month's, last month's and the total traffic, and draws the speed of the last hours.")

# The desktop's name for the program (desktop entry, icon, metainfo): the
# reverse of the home page's domain, then the program's name.
set(FLOWTALLY_APP_ID "invalid.flowtally.Flowtally")
# The one-line description of the desktop entry and the autostart entry.
set(FT_PRODUCT_SUMMARY "Count the traffic of every network interface and show it in the tray")
# The day this version was released, and who answers for the package.
set(FLOWTALLY_RELEASE_DATE "2026-12-16")
set(FLOWTALLY_MAINTAINER "The Flowtally developers <developers@flowtally.invalid>")
