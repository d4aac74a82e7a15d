# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Every window laid out offscreen at the default font (the designed places),
# at a larger font and in Dutch (nothing cut).
ft_add_qtest(tst_layouts SOURCES tst_layouts.cpp ../tools/ScriptedPrompt.h LIBS ftui TIMEOUT 120)
# The Dutch translation has every text of the sources, none unfinished.
add_test(NAME translations_complete
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/translations_complete.sh ${PROJECT_SOURCE_DIR}
          $<TARGET_FILE:Qt6::lupdate> $<TARGET_FILE:Qt6::lrelease>)
set_tests_properties(translations_complete PROPERTIES TIMEOUT 60)
# The main window on a Dutch desktop.
add_test(NAME tst_layouts_dutch COMMAND tst_layouts dutchDesktop)
set_tests_properties(tst_layouts_dutch PROPERTIES TIMEOUT 60
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=nl_NL.UTF-8;LC_ALL=nl_NL.UTF-8;LANGUAGE=nl")
# One amount followed through every place that shows it, in English and Dutch.
ft_add_qtest(tst_oneamount SOURCES tst_oneamount.cpp ../tools/ScriptedPrompt.h LIBS ftui TIMEOUT 60)
