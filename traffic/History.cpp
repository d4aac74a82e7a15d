// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "History.h"

#include "TimeFormat.h"

#include "Clock.h"
#include "Error.h"
#include "IniFile.h"
#include "Prompt.h"
#include "SettingsStore.h"
#include "ValueForms.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>

#include <utility>

namespace ft {

namespace {

// What the user reads here goes through the program's translations.
QString text(const char* source)
{
    // The context string must match the one in each QT_TRANSLATE_NOOP below, or the lookup misses
    // and the English source text is shown.
    return QCoreApplication::translate("ft::History", source);
}

// The width is a minimum filled with zeros: 7 gives "07" and 14 stays "14".
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

bool confirmReset(Prompt& prompt, const QString& counter)
{
    return prompt.askYesNo(
        resetTitle(),
        text(QT_TRANSLATE_NOOP("ft::History", "Are you sure that you want to reset the %1.")).arg(counter));
}

} // namespace

QString resetTitle()
{
    return text(QT_TRANSLATE_NOOP("ft::History", "Reset the Total Counter"));
}

void SaveHistory(IniFile& iniFile, const TrafficHistory& history)
{
    QString why;
    // Zero means the save succeeded; any other code is thrown together with the reason left in
    // why.
    if (const int error = SettingsStore(iniFile).saveHistory(history, &why); error != 0) {
        throw Failure(error, why);
    }
}

bool resetToday(TrafficHistory& history, Prompt& prompt, const Clock& clock)
{
    if (!confirmReset(prompt, text(QT_TRANSLATE_NOOP("ft::History", "TODAY COUNTER")))) {
        return false;
    }
    history.SentToday = 0;
    history.RecvToday = 0;
    // The clock is read after the answer, so time spent at the question is not part of the new
    // Today. addToPeriods compares only the calendar day of this value.
    history.DateToday = clock.now();
    return true;
}

bool resetMonth(TrafficHistory& history, Prompt& prompt, const Clock& clock)
{
    if (!confirmReset(prompt, text(QT_TRANSLATE_NOOP("ft::History", "MONTH COUNTER")))) {
        return false;
    }
    history.SentMonth = 0;
    history.RecvMonth = 0;
    // Storing the present month keeps the next addToPeriods from seeing a month change and moving
    // the fresh counts into Last.
    history.DateMonth = static_cast<std::int16_t>(clock.now().date().month());
    return true;
}

bool resetLast(TrafficHistory& history, Prompt& prompt, const Clock& clock)
{
    if (!confirmReset(prompt, text(QT_TRANSLATE_NOOP("ft::History", "LAST MONTH COUNTER")))) {
        return false;
    }
    history.SentLast = 0;
    history.RecvLast = 0;
    // addMonths shortens the day where needed, so 31 March gives the end of February and month 2,
    // never March again.
    history.DateLast = static_cast<std::int16_t>(clock.now().date().addMonths(-1).month());
    return true;
}

bool resetTotal(TrafficHistory& history, Prompt& prompt, const Clock& clock)
{
    if (!confirmReset(prompt, text(QT_TRANSLATE_NOOP("ft::History", "TOTAL COUNTER")))) {
        return false;
    }
    history.SentTotal = 0;
    history.RecvTotal = 0;
    history.DateTotal = clock.now();
    return true;
}

// Values start at 0 here, while TrafficService::resetPeriod numbers the same periods from 1.
// Received comes first in each pair; both are doubles, so a swap would compile unnoticed.
std::optional<PeriodBytes> chosenPeriod(const TrafficHistory& h, int value)
{
    switch (value) {
    case 0:
        return PeriodBytes{h.RecvToday, h.SentToday};
    case 1:
        return PeriodBytes{h.RecvMonth, h.SentMonth};
    case 2:
        return PeriodBytes{h.RecvLast, h.SentLast};
    case 3:
        return PeriodBytes{h.RecvTotal, h.SentTotal};
    default:
        return std::nullopt;
    }
}

// After a rollover DateToday holds the moment of the update that noticed the new day, so the time
// shown can be later than midnight.
QString todayTip(const TrafficHistory& history, const QLocale& locale)
{
    return text(QT_TRANSLATE_NOOP("ft::History", "Today started on ")) +
           clockTime(history.DateToday.time(), locale);
}

QString totalTip(const TrafficHistory& history, const QLocale& locale)
{
    const QDate date = history.DateTotal.date();
    // The date is put together by hand as day, month, year, so the locale cannot reorder it. An
    // invalid date yields zeros, "00-00-0000".
    return text(QT_TRANSLATE_NOOP("ft::History", "Total last reset is ")) + twoDigits(date.day()) + u'-' +
           twoDigits(date.month()) + u'-' + QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')) +
           u' ' + clockTime(history.DateTotal.time(), locale);
}

} // namespace ft
