// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UsageReport.h"

#include "Report.h"

#include <QLocale>
#include <QTextStream>

#include <sstream>

namespace ft {

int runUsageReport(const QStringList& args, const QString& defaultDb, QDate today, QTextStream& out,
                   QTextStream& err)
{
    std::vector<std::string> arguments;
    for (const QString& arg : args)
        arguments.push_back(arg.toStdString());
    // The numbers as the program's windows write them, and the order of
    // names as QString::localeAwareCompare gives it.
    const QLocale locale;
    report::ReportLocale language;
    language.numbers.decimal = locale.decimalPoint().toStdString();
    language.numbers.zero = locale.zeroDigit().toUcs4().value(0, U'0');
    language.codeOrder = locale.language() == QLocale::C;
    std::ostringstream outText;
    std::ostringstream errText;
    const int code = report::runReport(arguments, defaultDb.toStdString(),
                                       report::CivilDate(today.year(), today.month(), today.day()), language,
                                       outText, errText);
    out << QString::fromStdString(outText.str());
    out.flush();
    err << QString::fromStdString(errText.str());
    err.flush();
    return code;
}

} // namespace ft
