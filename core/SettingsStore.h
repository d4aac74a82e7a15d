// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PlanSettings.h"
#include "Settings.h"

#include <QDateTime>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace ft {

class Clock;
class ErrorReporter;
class IniFile;

// The kind of value a key holds, which decides its text form in the file and
// how a value that cannot be read is treated. The first four are the keys of
// GENERAL, ICONS and HYSTORY: a value that cannot be read there is reported
// through the error boundary (Retry reads it again, Cancel takes the
// default). The others are the program's own sections: a value that cannot
// be read takes the default and is described in a problem line naming the
// value used instead; an empty value is the default.
enum class SettingType
{
    Integer,  // a 16-bit whole number (GENERAL, ICONS)
    Month,    // a month number 1 to 12; a fraction is rounded half to even
    Date,     // a stored date (see ValueForms.h)
    Bytes,    // a byte count (see ValueForms.h)
    Flag,     // 0 or 1
    Whole,    // a whole number within the key's range
    Count,    // an unsigned 64-bit number of bytes; 0 is none
    Word,     // one of the key's words, in any case
    Names,    // names separated by spaces (interface names hold no white space)
    Percents, // whole numbers within the key's range separated by commas, ascending, each once
    Numbers,  // whole numbers separated by commas, each once; a part that is no number is passed over
    Day,      // a date in ISO 8601 (2004-03-12)
    Text,     // the text as it stands
};

// Where a key's default comes from when the file does not have it.
enum class SettingDefault
{
    Value,        // the row's own value
    StartOfToday, // midnight that began today
    ThisMonth,    // the present month's number
    LastMonth,    // the number of the month before
    Now,          // the present moment, to the second
    OlderPlan,    // the row's value, but "all" in a [PLAN] saved before this key
                  // existed (Enabled there, this key not): it counted every interface
};

// The one owner of the keys of settings.ini. Every key of every section is
// spelled once, in one table in SettingsStore.cpp (section, key, type,
// default, range, read order); loading the settings, saving the history,
// the plan, the overlay's place and the settings dialog all go through it.
class SettingsStore
{
public:
    static constexpr const char* kGeneral = "GENERAL";
    static constexpr const char* kIcons = "ICONS";
    static constexpr const char* kHistory = "HYSTORY";
    // A key of this program's own in HYSTORY, written with every history
    // save: its dates are in the fixed form. A file without it came from
    // elsewhere (by hand, another machine, an older program) and may hold
    // dates in the short form of the locale, which is then read first.
    static constexpr const char* kFormKey = "DateForm";
    static constexpr const char* kFormValue = "M/d/yyyy";
    // The number of the last history save, which the usage ledger's mark
    // names, so a start can tell which of the two files is ahead.
    static constexpr const char* kSaveNumberKey = "SaveNumber";
    // The address the metrics for Prometheus are served on, such as
    // 127.0.0.1:9477. Absent or empty: no metrics are served.
    static constexpr const char* kMetrics = "METRICS";
    static constexpr const char* kMetricsListenKey = "Listen";
    // The desktop overlay's place on the screen (its top left corner, in
    // device-independent pixels), kept in a section of its own.
    static constexpr const char* kDesktop = "DESKTOP";
    static constexpr const char* kDesktopLeftKey = "Left";
    static constexpr const char* kDesktopTopKey = "Top";

    // Keys are written in the order of the table: GENERAL Launch, Desktop,
    // Bandwidth, OnTop, Value, Interface; ICONS Icon; HYSTORY DateToday,
    // SentToday, RecvToday, DateMonth, SentMonth, RecvMonth, DateLast,
    // SentLast, RecvLast, DateTotal, SentTotal, RecvTotal; COUNTING
    // Interfaces, Chosen; PLAN Enabled, BillingDay, Allowance, Count,
    // Interfaces, Chosen, Alerts; PLANALERTS PeriodStart, PeriodEnd,
    // Thresholds, Projection, Allowance; DESKTOP Left, Top; METRICS Listen;
    // APPLICATIONS Record.

    explicit SettingsStore(IniFile& ini) : m_ini(ini) {}

    // Fills both records key by key. An absent file or key gives the key's
    // default. A value that cannot be converted is reported: Retry reads
    // the key from the file again, Cancel gives that key its default and
    // the other keys are still read.
    void load(AppSettings& settings, TrafficHistory& history, const Clock& clock,
              ErrorReporter& reporter) const;

    // Every save writes its section(s) in one replacement of the file and
    // returns 0. When it could not, it returns the failure's number (the
    // system's errno where there is one, see IniFile::writeIniStrings) with
    // why set to a sentence that names the file and the system's reason; the
    // old file is then untouched.

    // Writes the section HYSTORY (the twelve keys and the form key).
    int saveHistory(const TrafficHistory& history, QString* why = nullptr);
    // The same with the save's number (key SaveNumber).
    int saveHistory(const TrafficHistory& history, std::uint64_t number, QString* why = nullptr);
    // The section HYSTORY as saveHistory writes it, key=value lines.
    static QString historyText(const TrafficHistory& history);
    // Writes such lines (from historyText) and the number as the section
    // HYSTORY.
    int restoreHistory(const QString& text, std::uint64_t number, QString* why = nullptr);
    // The number of the last history save in the file; 0 when it has none.
    std::uint64_t historySaveNumber() const;

    // Writes the sections GENERAL and ICONS.
    int saveSettings(const AppSettings& settings, QString* why = nullptr);

    // The text of [METRICS] Listen as it stands in the file (empty when
    // absent). The settings dialog never writes it; it is kept as it is.
    QString metricsListen() const;
    // [METRICS] Networks=1: the metrics label traffic by network.
    bool metricsNetworks() const;
    // Where the desktop overlay was last put, when the file holds both
    // numbers; a missing or damaged place gives none (the overlay then
    // opens where new windows open).
    std::optional<QPoint> desktopPlace() const;
    // Writes the overlay's place.
    int saveDesktopPlace(QPoint place, QString* why = nullptr);

    // The data plan, section PLAN. A key that is absent takes its default;
    // a value that cannot be read takes its default too and is described in
    // problems (one line per key), so a broken line never stops the rest.
    static constexpr const char* kPlan = "PLAN";
    // The alerts given in the current billing period, section PLANALERTS.
    static constexpr const char* kPlanAlerts = "PLANALERTS";
    PlanSettings loadPlan(QStringList* problems = nullptr) const;
    // Writes the section PLAN.
    int savePlan(const PlanSettings& plan, QString* why = nullptr);
    PlanAlertMemory loadPlanAlerts() const;

    // The interfaces counted into the periods, section COUNTING: the key
    // Interfaces (all-but-loopback, all, hardware or chosen) and, for chosen,
    // Chosen (names separated by spaces). Read like the plan: an absent or
    // unreadable value takes the default, described in problems.
    static constexpr const char* kCounting = "COUNTING";
    CountingSettings loadCounting(QStringList* problems = nullptr) const;
    // Writes the section COUNTING.
    int saveCounting(const CountingSettings& counting, QString* why = nullptr);
    int savePlanAlerts(const PlanAlertMemory& memory, QString* why = nullptr);

    // Whether a record of the applications that use the network is kept,
    // section APPLICATIONS, key Record: on unless it says 0.
    static constexpr const char* kApplications = "APPLICATIONS";
    bool loadApplicationsRecorded() const;
    int saveApplicationsRecorded(bool recorded, QString* why = nullptr);

private:
    IniFile& m_ini;
};

} // namespace ft
