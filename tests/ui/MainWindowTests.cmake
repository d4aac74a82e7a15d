# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Main window tests.
ft_add_qtest(tst_speedgraph SOURCES tst_speedgraph.cpp LIBS ftui TIMEOUT 60)
ft_add_qtest(tst_trayicons SOURCES tst_trayicons.cpp LIBS ftui TIMEOUT 60)
ft_add_qtest(tst_mainwindow SOURCES tst_mainwindow.cpp LIBS ftui TIMEOUT 60)
ft_add_qtest(tst_mainwindow_netns SOURCES tst_mainwindow_netns.cpp ../tools/ScriptedPrompt.h
             LIBS ftui ft_netns_testsupport LABELS netns TIMEOUT 60)
# The close box with a tray host running: an XEmbed tray in a private X session.
add_test(NAME tst_mainwindow_tray
  COMMAND ${CMAKE_SOURCE_DIR}/tests/tools/xsession.sh --host xembed -- $<TARGET_FILE:tst_mainwindow>
          closeBoxHidesAndCountingGoesOn)
set_tests_properties(tst_mainwindow_tray PROPERTIES LABELS tray TIMEOUT 60)
ft_add_qtest(tst_usagewindow SOURCES tst_usagewindow.cpp LIBS ftui TIMEOUT 60)

# The Usage window's network filter and its Networks page.
ft_add_qtest(tst_networkspage SOURCES tst_networkspage.cpp LIBS ftui TIMEOUT 60)
