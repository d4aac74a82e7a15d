# Statistics window, settings dialog, about box, desktop overlay, window helpers: target_sources(ftui PRIVATE ...)
