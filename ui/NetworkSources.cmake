# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Which network the traffic went over: the metered connection's note in the
# tray tip, the offer of a plan for it, and its "Disconnect" action.
target_sources(ftui PRIVATE MeteredNetworks.cpp MeteredNetworks.h NetworksPage.cpp NetworksPage.h)
target_link_libraries(ftui PUBLIC ftnetwork)
