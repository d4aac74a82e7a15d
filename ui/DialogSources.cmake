# Statistics window, settings dialog, about box, desktop overlay, window
# helpers, and the product information generated from the project version.
set(FT_PRODUCT_TITLE "Flowtally")
set(FT_PRODUCT_NAME "NorrowBandwidth")
set(FT_PRODUCT_COMPANY "The Flowtally developers")
set(FT_PRODUCT_COPYRIGHT "Copyright (C) 2026 The Flowtally developers")
set(FT_PRODUCT_TRADEMARKS "All trademarks are the property of their owners.")
set(FT_PRODUCT_COMMENTS "${PROJECT_DESCRIPTION}. Counts the bytes of every interface, shows today's, this month's, last month's and the total traffic, and draws the speed of the last hours.")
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
target_sources(ftui PRIVATE SettingsDialog.cpp SettingsDialog.h)
