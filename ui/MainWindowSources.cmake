# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Main window, speed graph, tray icons.
target_sources(ftui PRIVATE
  MainWindow.cpp MainWindow.h
  SpeedGraph.cpp SpeedGraph.h
  TrayIcons.cpp TrayIcons.h)
target_link_libraries(ftui PUBLIC fttraffic ftnetstat nwsystray::headers)
