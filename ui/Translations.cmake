# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The program's translations, built into the program as Qt resources under
# :/i18n, and the loader that picks them by the desktop's locale. English is
# the language of the sources. `cmake --build build --target update_translations`
# brings the .ts files up to date with the sources (lupdate).
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)
target_sources(ftui PRIVATE Translations.cpp Translations.h DesignLayout.h)
set(FLOWTALLY_TS_FILES ${PROJECT_SOURCE_DIR}/translations/flowtally_nl.ts)
# The sources whose texts the user reads: the windows, the traffic
# history's questions and tips, the data plan's alerts and the reasons the
# usage ledger cannot be shown.
file(GLOB FLOWTALLY_TR_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
list(APPEND FLOWTALLY_TR_SOURCES ${PROJECT_SOURCE_DIR}/traffic/History.cpp
     ${PROJECT_SOURCE_DIR}/usage/DataPlan.cpp ${PROJECT_SOURCE_DIR}/usage/UsageStore.cpp)
qt_add_translations(ftui
  TS_FILES ${FLOWTALLY_TS_FILES}
  SOURCES ${FLOWTALLY_TR_SOURCES}
  RESOURCE_PREFIX /i18n
  LUPDATE_OPTIONS -no-obsolete -locations none)
