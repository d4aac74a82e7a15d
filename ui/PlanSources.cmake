# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The data plan: its page in the Usage window and its desktop notifications.
target_sources(ftui PRIVATE DataPlanPage.cpp DataPlanPage.h PlanNotifier.cpp PlanNotifier.h)
target_link_libraries(ftui PUBLIC ftrecorder Qt6::DBus)
