# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Statistics window, settings dialog, about box, desktop overlay, window
# helpers, and the product information generated from the project version
# (the values are set in cmake/ProductInfo.cmake).
configure_file(${PROJECT_SOURCE_DIR}/cmake/ProductInfo.h.in ${CMAKE_CURRENT_BINARY_DIR}/ProductInfo.h @ONLY)

target_sources(ftui PRIVATE
  WindowHelpers.cpp WindowHelpers.h
  MessageBoxPrompt.cpp MessageBoxPrompt.h
  ${CMAKE_CURRENT_BINARY_DIR}/ProductInfo.h)
target_sources(ftui PRIVATE
  Autostart.cpp Autostart.h
  AboutBox.cpp AboutBox.h
  DesktopOverlay.cpp DesktopOverlay.h)
target_sources(ftui PRIVATE StatsWindow.cpp StatsWindow.h)
target_link_libraries(ftui PUBLIC ftnetstat)
target_sources(ftui PRIVATE SettingsDialog.cpp SettingsDialog.h CounterSwitch.cpp CounterSwitch.h)
# The helper that turns flowtally-counterd on or off, where an installed
# program finds it.
file(RELATIVE_PATH FT_INSTALLED_COUNTER_SETUP ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBEXECDIR}/flowtally/flowtally-counter-setup)
target_compile_definitions(ftui PRIVATE FT_INSTALLED_COUNTER_SETUP="${FT_INSTALLED_COUNTER_SETUP}")
# The desktop overlay keeps itself out of the taskbar through the X server.
pkg_check_modules(UI_XCB IMPORTED_TARGET GLOBAL xcb)
if(UI_XCB_FOUND)
  target_link_libraries(ftui PRIVATE PkgConfig::UI_XCB)
  target_compile_definitions(ftui PRIVATE FT_HAVE_XCB)
endif()
