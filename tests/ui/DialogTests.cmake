# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Secondary window tests: autostart entry, about box, statistics window,
# settings dialog.
ft_add_qtest(tst_autostart SOURCES tst_autostart.cpp LIBS ftui TIMEOUT 60)
ft_add_qtest(tst_statswindow SOURCES tst_statswindow.cpp LIBS ftui TIMEOUT 60)
ft_add_qtest(tst_settingsdialog SOURCES tst_settingsdialog.cpp LIBS ftui TIMEOUT 60)
ft_add_qtest(tst_aboutbox SOURCES tst_aboutbox.cpp LIBS ftui TIMEOUT 60)
target_compile_definitions(tst_aboutbox PRIVATE FT_PROJECT_VERSION="${PROJECT_VERSION}")
ft_add_qtest(tst_windowhelpers SOURCES tst_windowhelpers.cpp LIBS ftui TIMEOUT 60)

# End-to-end: the tray menu's windows driven from outside in a private X
# session and, where one can be made, a private network namespace
# (tests/e2e/dialogs_e2e.sh).
add_test(NAME e2e_dialogs
  COMMAND ${PROJECT_SOURCE_DIR}/tests/e2e/dialogs_e2e.sh ${CMAKE_BINARY_DIR}/bin)
set_tests_properties(e2e_dialogs PROPERTIES COST 27 TIMEOUT 120 LABELS "e2e;x11")
# The desktop overlay: its texts, its plan line, its place, and its menu item
# in the main window.
ft_add_qtest(tst_desktopoverlay SOURCES tst_desktopoverlay.cpp ../tools/ScriptedPrompt.h LIBS ftui TIMEOUT 60)
# Not a test: draws the overlay's pictures in docs/ (see README).
add_executable(overlay_screenshots overlay_screenshots.cpp)
target_link_libraries(overlay_screenshots PRIVATE flowtally_common ftui)
set_target_properties(overlay_screenshots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
ft_add_qtest(tst_dataplanpage SOURCES tst_dataplanpage.cpp LIBS ftui TIMEOUT 60)
# Not a test: draws the Data Plan page for the README's picture.
add_executable(plan_page_shot plan_page_shot.cpp)
target_link_libraries(plan_page_shot PRIVATE flowtally_common ftui Qt6::Test)
set_target_properties(plan_page_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
# Not a test: draws the Applications page and the plan's top applications.
add_executable(apps_page_shot apps_page_shot.cpp)
target_link_libraries(apps_page_shot PRIVATE flowtally_common ftui Qt6::Test)
set_target_properties(apps_page_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
ft_add_qtest(tst_applicationspage SOURCES tst_applicationspage.cpp LIBS ftui TIMEOUT 60)
# Looks whether flowtally-counterd runs: not while the counter's test runs it.
ft_add_qtest(tst_counterswitch SOURCES tst_counterswitch.cpp LIBS ftui TIMEOUT 60)
set_tests_properties(tst_counterswitch PROPERTIES RESOURCE_LOCK flowtally_counterd)
