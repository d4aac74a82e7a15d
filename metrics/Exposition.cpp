// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Exposition.h"

#include "TrafficService.h"

#include <QDateTime>

#include <array>
#include <utility>

namespace ft {

namespace {

// A byte count held as a double is a whole number, exact up to 2^53: it is
// written with all its digits, as Prometheus reads it back exactly.
QByteArray whole(double value)
{
    // Format 'f' with no decimals never turns to an exponent: 1234567.0 gives "1234567", where the
    // default format with its six digits would give "1.23457e+06".
    return QByteArray::number(value, 'f', 0);
}

// Counters that are integers from the start skip the double, so 9007199254740993 (2^53 + 1) keeps
// its last digit. The cast settles which overload of number() is called, whatever type
// std::uint64_t stands for on the platform.
QByteArray whole(std::uint64_t value)
{
    return QByteArray::number(static_cast<qulonglong>(value));
}

// Opens a metric family and must come before the samples of that name. The help text is written as
// it is, so it has to be a single line without backslashes.
void family(QByteArray& out, const char* name, const char* type, const char* help)
{
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// Writes one line, such as flowtally_period_bytes{period="today",direction="receive"} 1500. The
// labels come ready made, with their values already escaped and quoted by the caller; with empty
// labels the braces are left out too.
void sample(QByteArray& out, const char* name, const QByteArray& labels, const QByteArray& value)
{
    out += name;
    if (!labels.isEmpty()) {
        out += '{';
        out += labels;
        out += '}';
    }
    out += ' ';
    out += value;
    out += '\n';
}

// The moment a billing day begins, in seconds since the epoch, local time.
QByteArray dayStart(const QDate& day)
{
    // On a day when the clocks skip midnight, startOfDay() gives the first moment that does exist,
    // so the result stays a real time.
    return QByteArray::number(day.startOfDay().toSecsSinceEpoch());
}

} // namespace

// One pass over the bytes, so a backslash added here is never escaped again: a"b\c becomes
// a\"b\\c. Working on UTF-8 is sound because the bytes of a multi-byte character are all 0x80 or
// above and cannot match one of the three cases.
QByteArray escapeLabelValue(const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    QByteArray escaped;
    // Only a lower bound: each escaped character adds one byte, and the array grows if need be.
    escaped.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '"':
            escaped += "\\\"";
            break;
        case '\n':
            escaped += "\\n";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Each optional part of the snapshot that is absent leaves its families out altogether, so a
// missing figure is not mistaken for zero. The interface families and the build info are written
// in every case.
QByteArray renderMetrics(const MetricsSnapshot& snapshot, const QString& version)
{
    QByteArray out;
    out.reserve(4096);

    // Stands in when no interface has been published. It is static so that the reference below
    // stays valid and neither branch copies a vector.
    static const std::vector<DeviceBytes> noDevices;
    const std::vector<DeviceBytes>& devices = snapshot.devices ? *snapshot.devices : noDevices;
    family(out, "flowtally_receive_bytes_total", "counter",
           "Bytes received on each interface since the program started.");
    for (const DeviceBytes& d : devices) {
        sample(out, "flowtally_receive_bytes_total", "device=\"" + escapeLabelValue(d.device) + '"',
               whole(d.received));
    }
    family(out, "flowtally_transmit_bytes_total", "counter",
           "Bytes sent on each interface since the program started.");
    // A second pass over the same interfaces, since the text format wants all samples of a family
    // together under their header; one loop writing both would mix the two families.
    for (const DeviceBytes& d : devices) {
        sample(out, "flowtally_transmit_bytes_total", "device=\"" + escapeLabelValue(d.device) + '"',
               whole(d.sent));
    }

    if (snapshot.view) {
        const TrafficView& view = *snapshot.view;
        const TrafficHistory& h = view.history;
        // In each inner pair the received bytes come first and the sent bytes second; the loop
        // below relies on that order for its direction labels.
        const std::array<std::pair<const char*, std::pair<double, double>>, 4> periods{{
            {"today", {h.RecvToday, h.SentToday}},
            {"month", {h.RecvMonth, h.SentMonth}},
            {"last", {h.RecvLast, h.SentLast}},
            {"total", {h.RecvTotal, h.SentTotal}},
        }};
        family(out, "flowtally_period_bytes", "gauge",
               "Bytes of each traffic period (today, this month, last month, total since its reset), "
               "all interfaces together, as the program shows and saves them.");
        for (const auto& [name, bytes] : periods) {
            const QByteArray period = QByteArray("period=\"") + name + '"';
            sample(out, "flowtally_period_bytes", period + ",direction=\"receive\"", whole(bytes.first));
            sample(out, "flowtally_period_bytes", period + ",direction=\"transmit\"", whole(bytes.second));
        }
        family(out, "flowtally_period_start_timestamp_seconds", "gauge",
               "When the Today period began and when the Total period was last reset, in seconds since "
               "the epoch.");
        // Copies: the view is shared with the windows' thread, and a date is
        // only read through an instance of this thread's own.
        const QDateTime today = h.DateToday;
        const QDateTime total = h.DateTotal;
        // An invalid date has no meaningful number of seconds, so its sample is left out and only
        // the header above remains.
        if (today.isValid()) {
            sample(out, "flowtally_period_start_timestamp_seconds", "period=\"today\"",
                   QByteArray::number(today.toSecsSinceEpoch()));
        }
        if (total.isValid()) {
            sample(out, "flowtally_period_start_timestamp_seconds", "period=\"total\"",
                   QByteArray::number(total.toSecsSinceEpoch()));
        }

        // The speed is the estimate the window shows, in whole KiB per
        // second as the graph draws it.
        family(out, "flowtally_speed_bytes_per_second", "gauge",
               "Estimated speed over the last four seconds, all interfaces together, in whole KiB/s "
               "times 1024.");
        // Widened before the multiplication: 3,000,000 KiB/s times 1024 is 3,072,000,000, more
        // than a 32-bit int holds.
        sample(out, "flowtally_speed_bytes_per_second", "direction=\"receive\"",
               QByteArray::number(static_cast<qlonglong>(view.speed.downSample) * 1024));
        sample(out, "flowtally_speed_bytes_per_second", "direction=\"transmit\"",
               QByteArray::number(static_cast<qlonglong>(view.speed.upSample) * 1024));

        family(out, "flowtally_updates_total", "counter",
               "Traffic updates counted since the program started (four a second).");
        sample(out, "flowtally_updates_total", {}, whole(view.number));
    }

    if (snapshot.plan) {
        const PlanStatus& plan = *snapshot.plan;
        family(out, "flowtally_plan_used_bytes", "gauge", "Bytes counted so far in the data plan's period.");
        sample(out, "flowtally_plan_used_bytes", {}, whole(plan.usedBytes));
        // This check guards the dereference of the allowance below. A plan without one gets no
        // family, as a 0 would read as a limit of no bytes.
        if (plan.hasAllowance()) {
            family(out, "flowtally_plan_allowance_bytes", "gauge", "Bytes the data plan allows per period.");
            sample(out, "flowtally_plan_allowance_bytes", {}, whole(*plan.allowance));
        }
        family(out, "flowtally_plan_projected_bytes", "gauge",
               "Bytes the data plan's period is expected to reach at its end, from its use so far.");
        sample(out, "flowtally_plan_projected_bytes", {}, whole(plan.projectedBytes));
        // Start and end are written as a pair or not at all, so a reader never has one edge of the
        // period alone.
        if (plan.periodStart.isValid() && plan.periodEnd.isValid()) {
            family(out, "flowtally_plan_period_start_timestamp_seconds", "gauge",
                   "When the data plan's period began (its first day's midnight), in seconds since the "
                   "epoch.");
            sample(out, "flowtally_plan_period_start_timestamp_seconds", {}, dayStart(plan.periodStart));
            family(out, "flowtally_plan_period_end_timestamp_seconds", "gauge",
                   "When the data plan's period ends (midnight after its last day), in seconds since the "
                   "epoch.");
            // periodEnd is the last day that still counts, so the end is the start of the next
            // one: a period up to 31 March ends at 0:00 on 1 April. Adding a calendar day rather
            // than 86400 seconds stays right when the clocks change.
            sample(out, "flowtally_plan_period_end_timestamp_seconds", {},
                   dayStart(plan.periodEnd.addDays(1)));
        }
    }

    // A null list leaves both families out, while an empty list still writes their headers,
    // without samples.
    if (snapshot.applications) {
        family(out, "flowtally_application_received_bytes_total", "counter",
               "TCP payload each application received since the program started; app=\"*other\" is the "
               "rest of the counted traffic.");
        for (const AppBytes& a : *snapshot.applications)
            sample(out, "flowtally_application_received_bytes_total",
                   "app=\"" + escapeLabelValue(a.app) + '"', whole(a.received));
        family(out, "flowtally_application_sent_bytes_total", "counter",
               "TCP payload each application sent since the program started; app=\"*other\" is the rest of "
               "the counted traffic.");
        for (const AppBytes& a : *snapshot.applications)
            sample(out, "flowtally_application_sent_bytes_total", "app=\"" + escapeLabelValue(a.app) + '"',
                   whole(a.sent));
    }

    family(out, "flowtally_build_info", "gauge", "The program's version; always 1.");
    // A sample's value can only be a number, so the version travels as a label on a constant 1.
    sample(out, "flowtally_build_info", "version=\"" + escapeLabelValue(version) + '"', "1");
    return out;
}

} // namespace ft
