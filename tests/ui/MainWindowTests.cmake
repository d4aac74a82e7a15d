# Main window tests.
ft_add_qtest(tst_speedgraph SOURCES tst_speedgraph.cpp LIBS ftui TIMEOUT 60)
ft_add_qtest(tst_trayicons SOURCES tst_trayicons.cpp LIBS ftui TIMEOUT 60)
ft_add_qtest(tst_mainwindow SOURCES tst_mainwindow.cpp LIBS ftui TIMEOUT 60)
ft_add_qtest(tst_usagewindow SOURCES tst_usagewindow.cpp LIBS ftui TIMEOUT 60)
