# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# One interface target carries the language level, the warnings and Qt's
# safety switches; every target of the project links it. The standard
# library's bounds checks stay on in every build, so a quiet overrun becomes a
# clear stop.
add_library(flowtally_common INTERFACE)
target_compile_features(flowtally_common INTERFACE cxx_std_20)
target_compile_options(flowtally_common INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough)
target_compile_definitions(flowtally_common INTERFACE
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_CAST_FROM_ASCII
  QT_DISABLE_DEPRECATED_UP_TO=0x060400
  _GLIBCXX_ASSERTIONS)
# The C library checks buffer sizes it can see at run time as well. Only an
# optimised build can do that, and the sanitizers check more closely already.
if(NOT FLOWTALLY_SANITIZE)
  target_compile_options(flowtally_common INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
    $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=3>)
endif()
# lld links the ~120 programs of a full build in a third of the system
# linker's time; the output is the same kind of ELF file.
option(FLOWTALLY_LLD "Link with lld when the compiler can use it" ON)
if(FLOWTALLY_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld FLOWTALLY_HAVE_LLD)
  if(FLOWTALLY_HAVE_LLD)
    target_link_options(flowtally_common INTERFACE -fuse-ld=lld)
  endif()
endif()
if(FLOWTALLY_WERROR)
  target_compile_options(flowtally_common INTERFACE -Werror)
endif()
if(FLOWTALLY_SANITIZE)
  # Line tables (-g1) are all a sanitizer's report needs for its file and
  # line; full debug information costs a fifth more compile time.
  target_compile_options(flowtally_common INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g1)
  target_link_options(flowtally_common INTERFACE -fsanitize=address,undefined)
endif()
if(FLOWTALLY_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "FLOWTALLY_FUZZ needs clang (cmake --preset fuzz)")
  endif()
  # The libraries get the fuzzer's coverage hooks; only the targets link its
  # main().
  target_compile_options(flowtally_common INTERFACE -fsanitize=fuzzer-no-link)
endif()
