# The Usage History window over the usage ledger.
target_sources(ftui PRIVATE UsageWindow.cpp UsageWindow.h)
target_link_libraries(ftui PUBLIC ftusage)
