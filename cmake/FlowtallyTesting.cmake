# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# ft_add_qtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#              [ENVIRONMENT <VAR=value...>] [TIMEOUT <seconds>])
# Builds one QtTest executable and registers it with ctest. Widget tests run
# offscreen unless the test sets its own platform.
function(ft_add_qtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE flowtally_common Qt6::Test ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    FT_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    FT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  add_test(NAME ${name} COMMAND ${name})
  set(env QT_QPA_PLATFORM=offscreen ${T_ENVIRONMENT})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# ft_whole_leak_stacks(<tests...>)
# Tests whose programs register a tray icon over D-Bus or talk Wayland, where
# Qt keeps some memory to the end of the process (tests/lsan.supp names it).
# The leak checker needs whole stacks through Qt to match those entries, which
# only its slower unwinder gives; the other tests keep the fast one.
function(ft_whole_leak_stacks)
  if(FLOWTALLY_SANITIZE)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT_MODIFICATION
      "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
  endif()
endfunction()
