// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Settings.h"

#include <QLocale>
#include <QString>

#include <optional>

namespace ft {

class Clock;
class IniFile;
class Prompt;

// Writes the four periods to the section "HYSTORY" of the settings file, all
// twelve keys in one replacement of the file, so a crash or a full disk
// leaves the previous history whole rather than half of the new one.
// Throws ft::Failure when the file cannot be written, so the failure is
// reported instead of the history being lost without a word.
void SaveHistory(IniFile& iniFile, const TrafficHistory& history);

// The Reset buttons of the History tab. Each asks first (Yes/No, Yes the
// default); on Yes it sets the period's Sent and Recv counts to 0 and its
// date field, and returns true. On any other answer nothing changes.
//   Today: DateToday = now          Month: DateMonth = this month's number
//   Last:  DateLast = last month's number (12 in January)
//   Total: DateTotal = now
// The caller refreshes the Today or Total frame's tool tip after a reset.
bool resetToday(TrafficHistory& history, Prompt& prompt, const Clock& clock);
bool resetMonth(TrafficHistory& history, Prompt& prompt, const Clock& clock);
bool resetLast(TrafficHistory& history, Prompt& prompt, const Clock& clock);
bool resetTotal(TrafficHistory& history, Prompt& prompt, const Clock& clock);

// The title of every reset question.
QString resetTitle();

// Tool tips of the History tab's Today and Total frames:
// "Today started on 14:05:09" and "Total last reset is 03-02-2004 09:07:00",
// the time written with the locale's time separator, the date always with
// hyphens.
// The received and sent bytes of the period a "Value" setting chooses: 0
// Today, 1 This Month, 2 Last Month, 3 Total; none for any other value.
struct PeriodBytes
{
    double received = 0;
    double sent = 0;
};
std::optional<PeriodBytes> chosenPeriod(const TrafficHistory& history, int value);

QString todayTip(const TrafficHistory& history, const QLocale& locale = QLocale());
QString totalTip(const TrafficHistory& history, const QLocale& locale = QLocale());

} // namespace ft
