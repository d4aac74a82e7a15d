# Secondary window tests: autostart entry, about box, statistics window,
# settings dialog.
ft_add_qtest(tst_autostart SOURCES tst_autostart.cpp LIBS ftui TIMEOUT 60)
