# Main window tests.
ft_add_qtest(tst_speedgraph SOURCES tst_speedgraph.cpp LIBS ftui TIMEOUT 60)
ft_add_qtest(tst_trayicons SOURCES tst_trayicons.cpp LIBS ftui TIMEOUT 60)
ft_add_qtest(tst_mainwindow SOURCES tst_mainwindow.cpp LIBS ftui TIMEOUT 60)
ft_add_qtest(tst_mainwindow_netns SOURCES tst_mainwindow_netns.cpp ../tools/ScriptedPrompt.h
             LIBS ftui ft_netns_testsupport LABELS netns TIMEOUT 60)
