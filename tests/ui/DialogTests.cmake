# Secondary window tests: autostart entry, about box, statistics window,
# settings dialog.
ft_add_qtest(tst_autostart SOURCES tst_autostart.cpp LIBS ftui TIMEOUT 60)
ft_add_qtest(tst_statswindow SOURCES tst_statswindow.cpp LIBS ftui TIMEOUT 60)
ft_add_qtest(tst_settingsdialog SOURCES tst_settingsdialog.cpp LIBS ftui TIMEOUT 60)
ft_add_qtest(tst_aboutbox SOURCES tst_aboutbox.cpp LIBS ftui TIMEOUT 60)
target_compile_definitions(tst_aboutbox PRIVATE FT_PROJECT_VERSION="${PROJECT_VERSION}")
ft_add_qtest(tst_windowhelpers SOURCES tst_windowhelpers.cpp LIBS ftui TIMEOUT 60)
