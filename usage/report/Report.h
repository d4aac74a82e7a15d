// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CivilDate.h"
#include "NumberForm.h"

#include <ostream>
#include <string>
#include <vector>

namespace ft::report {

// flowtally-report: prints the usage ledger as a text summary or table, CSV
// or JSON. args are the command's arguments without the program name (as
// UTF-8); defaultDb is the ledger used without --db; today is the local date
// the summary and the "last N" ranges count from; locale is how the text
// writes amounts with decimals and how names of equal amounts are ordered. Returns the exit code: 0 on
// success, 2 on a usage error, 1 when the ledger is missing or unreadable (each failure with one line on
// err).
int runReport(const std::vector<std::string>& args, const std::string& defaultDb, CivilDate today,
              const ReportLocale& locale, std::ostream& out, std::ostream& err);

// Whether args name the ledger themselves or ask only for the help or the
// version, so that the default ledger need not be found.
bool needsDefaultLedger(const std::vector<std::string>& args);

} // namespace ft::report
