# Secondary window tests: ft_add_qtest(...)
