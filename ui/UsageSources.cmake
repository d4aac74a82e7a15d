# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The Usage History window over the usage ledger.
target_sources(ftui PRIVATE UsageWindow.cpp UsageWindow.h ApplicationsPage.cpp ApplicationsPage.h)
# ftnetstat: which source the application figures come from.
target_link_libraries(ftui PUBLIC ftusage ftnetstat)
