# Main window, speed graph, tray icons: target_sources(ftui PRIVATE ...)
