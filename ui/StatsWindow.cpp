// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatsWindow.h"

#include "ProtocolStats.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QShowEvent>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include <exception>

namespace ft {

namespace {

// Labels of rows 1 to 78 as they appear in the window; an empty label is a
// separator row. Row 0 is the header.
const char* const kRowLabels[frmStats::kRowCount] = {
    nullptr,
    QT_TRANSLATE_NOOP("ft::frmStats", "TCP stats"),
    QT_TRANSLATE_NOOP("ft::frmStats", "Timeout algorithm"),
    QT_TRANSLATE_NOOP("ft::frmStats", "Minimum timeout"),
    QT_TRANSLATE_NOOP("ft::frmStats", "Maximum timeout"),
    QT_TRANSLATE_NOOP("ft::frmStats", "Maximum connections"),
    QT_TRANSLATE_NOOP("ft::frmStats", "Active opens"),
    QT_TRANSLATE_NOOP("ft::frmStats", "Passive opens"),
    QT_TRANSLATE_NOOP("ft::frmStats", "Failed attempts"),
    QT_TRANSLATE_NOOP("ft::frmStats", "Establised connections reset"),
    QT_TRANSLATE_NOOP("ft::frmStats", "Established connections"),
    QT_TRANSLATE_NOOP("ft::frmStats", "Segments received"),
    QT_TRANSLATE_NOOP("ft::frmStats", "Segment sent"),
    QT_TRANSLATE_NOOP("ft::frmStats", "Segments retransmitted"),
    QT_TRANSLATE_NOOP("ft::frmStats", "Incoming errors"),
    QT_TRANSLATE_NOOP("ft::frmStats", "Outgoing resets"),
    QT_TRANSLATE_NOOP("ft::frmStats", "Cumulative connections"),
    "",
    QT_TRANSLATE_NOOP("ft::frmStats", "IP stats"),
    QT_TRANSLATE_NOOP("ft::frmStats", "IP forwarding enabled or disabled"),
    QT_TRANSLATE_NOOP("ft::frmStats", "Default time-to-live"),
    QT_TRANSLATE_NOOP("ft::frmStats", "Datagrams received"),
    QT_TRANSLATE_NOOP("ft::frmStats", "Received header errors"),
    QT_TRANSLATE_NOOP("ft::frmStats", "Received address errors"),
    QT_TRANSLATE_NOOP("ft::frmStats", "datagrams forwarded"),
    QT_TRANSLATE_NOOP("ft::frmStats", "datagrams with unknown protocol"),
    QT_TRANSLATE_NOOP("ft::frmStats", "received datagrams discarded"),
    QT_TRANSLATE_NOOP("ft::frmStats", "received datagrams delivered"),
    QT_TRANSLATE_NOOP("ft::frmStats", "outgoing datagrams requested"),
    QT_TRANSLATE_NOOP("ft::frmStats", "outgoing datagrams discarded"),
    QT_TRANSLATE_NOOP("ft::frmStats", "sent datagrams discarded"),
    QT_TRANSLATE_NOOP("ft::frmStats", "datagrams for which no route"),
    QT_TRANSLATE_NOOP("ft::frmStats", "datagrams for which all frags didn't arrive"),
    QT_TRANSLATE_NOOP("ft::frmStats", "datagrams requiring reassembly"),
    QT_TRANSLATE_NOOP("ft::frmStats", "successful reassemblies"),
    QT_TRANSLATE_NOOP("ft::frmStats", "failed reassemblies"),
    QT_TRANSLATE_NOOP("ft::frmStats", "successful fragmentations"),
    QT_TRANSLATE_NOOP("ft::frmStats", "failed fragmentations"),
    QT_TRANSLATE_NOOP("ft::frmStats", "datagrams fragmented"),
    QT_TRANSLATE_NOOP("ft::frmStats", "number of interfaces on computer"),
    QT_TRANSLATE_NOOP("ft::frmStats", "number of IP address on computer"),
    QT_TRANSLATE_NOOP("ft::frmStats", "number of routes in routing table"),
    "",
    QT_TRANSLATE_NOOP("ft::frmStats", "UDP stats"),
    QT_TRANSLATE_NOOP("ft::frmStats", "received datagrams"),
    QT_TRANSLATE_NOOP("ft::frmStats", "datagrams for which no port"),
    QT_TRANSLATE_NOOP("ft::frmStats", "errors on received datagrams"),
    QT_TRANSLATE_NOOP("ft::frmStats", "sent datagrams"),
    QT_TRANSLATE_NOOP("ft::frmStats", "number of entries in UDP listener table"),
    "",
    QT_TRANSLATE_NOOP("ft::frmStats", "ICMP incomming stats"),
    // Rows 51 to 63 and 66 to 78 take the ICMP labels below.
};

// Both ICMP sections share these 13 labels: rowLabel indexes them with row - 51 for incoming and
// row - 66 for outgoing. The order must match the value order in appendIcmp, because a label and
// its number meet only through their common position.
const char* const kIcmpLabels[13] = {
    QT_TRANSLATE_NOOP("ft::frmStats", "number of messages"),
    QT_TRANSLATE_NOOP("ft::frmStats", "number of errors"),
    QT_TRANSLATE_NOOP("ft::frmStats", "destination unreachable messages"),
    QT_TRANSLATE_NOOP("ft::frmStats", "time-to-live exceeded messages"),
    QT_TRANSLATE_NOOP("ft::frmStats", "parameter problem messages"),
    QT_TRANSLATE_NOOP("ft::frmStats", "source quench messages"),
    QT_TRANSLATE_NOOP("ft::frmStats", "redirection messages"),
    QT_TRANSLATE_NOOP("ft::frmStats", "echo requests"),
    QT_TRANSLATE_NOOP("ft::frmStats", "echo replies"),
    QT_TRANSLATE_NOOP("ft::frmStats", "timestamp requests"),
    QT_TRANSLATE_NOOP("ft::frmStats", "timestamp replies"),
    QT_TRANSLATE_NOOP("ft::frmStats", "address mask requests"),
    QT_TRANSLATE_NOOP("ft::frmStats", "address mask replies"),
};

// Each section: its heading row, then its first and last data row.
struct Section
{
    // Row numbers here count the header as row 0, while QTableWidget keeps its header outside the
    // item rows. Each access to an item therefore uses row - 1.
    int heading;
    int first;
    int last;
};
// Both ends are inclusive, so {1, 2, 16} covers 15 TCP values and {18, 19, 41} covers 23 IP
// values. Rows 17, 42, 49 and 64 belong to no section; they are the blank separators and get no
// "0" in Form_Load.
constexpr Section kSections[] = {{1, 2, 16}, {18, 19, 41}, {43, 44, 48}, {50, 51, 63}, {65, 66, 78}};

// The row of a field of the maximum-connections counter, whose all-ones
// value means "no fixed maximum" and is shown as -1.
constexpr int kMaxConnRow = 5;

// QT_TRANSLATE_NOOP only marks the table strings for extraction, so the lookup happens here at run
// time and must use the same context, "ft::frmStats".
QString translated(const char* text)
{
    // Null entries and separator labels both become an empty QString without a translation lookup.
    return text == nullptr || *text == 0 ? QString() : QCoreApplication::translate("ft::frmStats", text);
}

// Gives the label for a row from 0 to 78; a larger row would index past the end of kIcmpLabels.
// Rows from 51 on must be settled before the last line, because kRowLabels has no text for them
// and its remaining elements are null.
QString rowLabel(int row)
{
    if (row >= 51 && row <= 63) {
        return translated(kIcmpLabels[row - 51]);
    }
    if (row == 64) {
        return {};
    }
    if (row == 65) {
        return QCoreApplication::translate("ft::frmStats", "ICMP outgoing stats");
    }
    // Rows 64 and 65 have already returned, so this takes the outgoing ICMP rows: row 66 gives
    // label 0 and row 78 gives label 12.
    if (row >= 66) {
        return translated(kIcmpLabels[row - 66]);
    }
    return translated(kRowLabels[row]);
}

// Builds the row list for a section whose values sit on consecutive rows: rowsFrom<5>(44) gives
// 44, 45, 46, 47, 48. Being constexpr, it lets tmrUpdate_Timer hold its lists as compile-time
// constants.
template <std::size_t N> constexpr std::array<int, N> rowsFrom(int first)
{
    std::array<int, N> rows{};
    for (std::size_t i = 0; i < N; ++i) {
        rows[i] = first + static_cast<int>(i);
    }
    return rows;
}

// The fields overloads flatten a record into an array whose positions stand for rows. Here
// position 0 is row 2, so dwMaxConn at position 3 lands on row 5, which is kMaxConnRow. Moving an
// entry would put its number beside another label.
std::array<std::uint32_t, 15> fields(const MibTcpStats& s)
{
    return {s.dwRtoAlgorithm, s.dwRtoMin,       s.dwRtoMax,      s.dwMaxConn,   s.dwActiveOpens,
            s.dwPassiveOpens, s.dwAttemptFails, s.dwEstabResets, s.dwCurrEstab, s.dwInSegs,
            s.dwOutSegs,      s.dwRetransSegs,  s.dwInErrs,      s.dwOutRsts,   s.dwNumConns};
}

// Position 0 belongs to row 19 and position 22, dwNumRoutes, to row 41. The order follows the
// labels in kRowLabels.
std::array<std::uint32_t, 23> fields(const MibIpStats& s)
{
    return {s.dwForwarding,      s.dwDefaultTTL,      s.dwInReceives,  s.dwInHdrErrors,  s.dwInAddrErrors,
            s.dwForwDatagrams,   s.dwInUnknownProtos, s.dwInDiscards,  s.dwInDelivers,   s.dwOutRequests,
            s.dwRoutingDiscards, s.dwOutDiscards,     s.dwOutNoRoutes, s.dwReasmTimeout, s.dwReasmReqds,
            s.dwReasmOks,        s.dwReasmFails,      s.dwFragOks,     s.dwFragFails,    s.dwFragCreates,
            s.dwNumIf,           s.dwNumAddr,         s.dwNumRoutes};
}

// Position 0 belongs to row 44 and position 4, dwNumAddrs, to row 48.
std::array<std::uint32_t, 5> fields(const MibUdpStats& s)
{
    return {s.dwInDatagrams, s.dwNoPorts, s.dwInErrors, s.dwOutDatagrams, s.dwNumAddrs};
}

// Writes exactly 13 values starting at out, so the caller must provide room for all of them. The
// order is that of kIcmpLabels.
void appendIcmp(std::uint32_t* out, const MibIcmpInfo& s)
{
    const std::uint32_t values[13] = {s.dwMsgs,        s.dwErrors,     s.dwDestUnreachs,  s.dwTimeExcds,
                                      s.dwParmProbs,   s.dwSrcQuenchs, s.dwRedirects,     s.dwEchos,
                                      s.dwEchoReps,    s.dwTimestamps, s.dwTimestampReps, s.dwAddrMasks,
                                      s.dwAddrMaskReps};
    std::copy(std::begin(values), std::end(values), out);
}

// Incoming values take positions 0 to 12 and outgoing ones 13 to 25, the same split that kIcmpRows
// uses in tmrUpdate_Timer.
std::array<std::uint32_t, 26> fields(const MibIcmpStats& s)
{
    std::array<std::uint32_t, 26> out{};
    appendIcmp(out.data(), s.icmpInStats);
    appendIcmp(out.data() + 13, s.icmpOutStats);
    return out;
}

// Queries one group into a record that starts all zero. A query that fails,
// by its status or by throwing, leaves the record at zero for this refresh;
// the status itself is of no further interest.
template <class Record, class Query> Record query(Query&& ask)
{
    // Value initialisation zeroes the record before the source sees it.
    Record record{};
    try {
        static_cast<void>(ask(record));
    } catch (const std::exception&) {
        // The query may have filled part of the record before it threw, so the record is cleared
        // again rather than shown half filled. Exceptions not derived from std::exception pass
        // through to the caller.
        record = Record{};
    }
    return record;
}

} // namespace

// Builds the empty grid and the stopped timer; labels, values and the timer start wait for
// Form_Load. With CustomizeWindowHint only the listed hints apply, which leaves a title and a
// close button.
frmStats::frmStats(ProtocolStatsSource& source, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_source(source)
{
    setObjectName(QStringLiteral("frmStats"));
    setWindowTitle(tr("Bandwidth Statistics"));

    fgStats = new QTableWidget(this);
    fgStats->setObjectName(QStringLiteral("fgStats"));
    fgStats->setMinimumSize(409, 385);
    auto* box = new QVBoxLayout(this);
    // The window keeps to the size its layout asks for and the user can't resize it. This is also
    // how a larger minimum width set in fitColumns widens the window.
    box->setSizeConstraint(QLayout::SetFixedSize);
    box->setContentsMargins(8, 8, 9, 9);
    box->addWidget(fgStats);
    fgStats->setColumnCount(2);
    fgStats->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fgStats->setSelectionMode(QAbstractItemView::SingleSelection);
    fgStats->verticalHeader()->hide();
    fgStats->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fgStats->verticalHeader()->setDefaultSectionSize(fgStats->fontMetrics().height() + 4);
    fgStats->setWordWrap(false);

    tmrUpdate = new QTimer(this);
    tmrUpdate->setObjectName(QStringLiteral("tmrUpdate"));
    tmrUpdate->setInterval(500);
    connect(tmrUpdate, &QTimer::timeout, this, &frmStats::tmrUpdate_Timer);
}

frmStats::~frmStats() = default;

// A show event also arrives when a minimised window is restored, so m_loaded keeps the grid from
// being rebuilt while the window is already in use.
void frmStats::showEvent(QShowEvent* event)
{
    if (!m_loaded) {
        Form_Load();
    }
    QWidget::showEvent(event);
}

// Closing ends the refresh and clears m_loaded, so the next show loads afresh. Hiding the window
// without closing it doesn't come through here, and the timer then keeps running.
void frmStats::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    QWidget::closeEvent(event);
}

// Rebuilds the grid, then takes the first reading. The value cells start at "0" to agree with the
// zeroed m_prev arrays that Form_Unload leaves: writeChanged skips equal values, so a counter that
// reads 0 is never written and relies on this text.
void frmStats::Form_Load()
{
    // clear() deletes the items and the header texts but keeps the column count set in the
    // constructor.
    fgStats->clear();
    fgStats->setRowCount(kRowCount - 1);
    fgStats->setHorizontalHeaderLabels({tr("Parameters"), tr("Value")});
    for (int row = 1; row < kRowCount; ++row) {
        auto* label = new QTableWidgetItem(rowLabel(row));
        label->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        fgStats->setItem(row - 1, 0, label);
        auto* value = new QTableWidgetItem();
        value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        fgStats->setItem(row - 1, 1, value);
    }
    for (const Section& section : kSections) {
        QTableWidgetItem* heading = fgStats->item(section.heading - 1, 0);
        QFont fntBold = heading->font();
        fntBold.setBold(true);
        heading->setFont(fntBold);
        for (int row = section.first; row <= section.last; ++row) {
            fgStats->item(row - 1, 1)->setText(QStringLiteral("0"));
        }
    }
    fgStats->setColumnWidth(0, 267);
    fgStats->setColumnWidth(1, 100);
    // Must follow the filling of the labels and the bold headings, since it measures the cells as
    // they stand.
    fitColumns();
    fgStats->setCurrentItem(nullptr);
    fgStats->viewport()->update();
    // Set before the direct call below, because tmrUpdate_Timer returns at once while m_loaded is
    // false. That call fills the values now instead of one interval, 500 ms, later.
    m_loaded = true;

    tmrUpdate_Timer();
    tmrUpdate->start();
}

void frmStats::fitColumns()
{
    // The designed widths, or what the longest label and a ten-digit counter
    // need at the font in use; the grid and the window grow to match.
    const QFontMetrics fm = fgStats->fontMetrics();
    QFont fntBold = fgStats->font();
    fntBold.setBold(true);
    const QFontMetrics fmBold(fntBold);
    // Allows for the style's margin on both sides of the text, plus 8 pixels of slack.
    const int padding = 2 * fgStats->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, fgStats) + 8;
    int labels = fm.horizontalAdvance(cellText(0, 0));
    for (int row = 1; row < kRowCount; ++row) {
        // Headings are measured with the bold metrics because the same text usually runs wider in
        // bold.
        labels = std::max(labels, (isBold(row) ? fmBold : fm).horizontalAdvance(cellText(row, 0)));
    }
    // 4294967295 is the largest unsigned 32-bit value, so the column is sized for big counters at
    // load and isn't measured again on each refresh.
    const int values =
        std::max(fm.horizontalAdvance(cellText(0, 1)), fm.horizontalAdvance(QStringLiteral("4294967295")));
    const int labelWidth = std::max(267, labels + padding);
    const int valueWidth = std::max(100, values + padding);
    fgStats->setColumnWidth(0, labelWidth);
    fgStats->setColumnWidth(1, valueWidth);
    // Room for both columns beside the vertical scroll bar, as designed.
    const int extra = (labelWidth - 267) + (valueWidth - 100);
    fgStats->setMinimumWidth(409 + extra);
}

// Returns the window to its unloaded state. The previous values must be zeroed along with it: if
// m_prevTcp still held 12 and the counter still read 12 after reopening, writeChanged would skip
// it and the new cell would stay at "0".
void frmStats::Form_Unload()
{
    tmrUpdate->stop();
    m_prevTcp = {};
    m_prevIp = {};
    m_prevUdp = {};
    m_prevIcmp = {};
    m_loaded = false;
}

// One refresh: each group is queried, flattened by fields and compared with its previous values.
// The groups are handled separately, so a query that throws a std::exception zeroes its own
// section and the others still update.
void frmStats::tmrUpdate_Timer()
{
    if (!m_loaded) {
        return;
    }
    // The starting rows 2, 19 and 44 are the first data rows in kSections, and the field counts
    // must match the array sizes that fields returns.
    static constexpr auto kTcpRows = rowsFrom<kTcpFields>(2);
    static constexpr auto kIpRows = rowsFrom<kIpFields>(19);
    static constexpr auto kUdpRows = rowsFrom<kUdpFields>(44);
    // ICMP needs its own list because its rows aren't consecutive: position 12 is row 63 and
    // position 13 is row 66, past the separator and the outgoing heading.
    static constexpr auto kIcmpRows = [] {
        std::array<int, kIcmpFields> rows{};
        for (int i = 0; i < 13; ++i) {
            rows[static_cast<std::size_t>(i)] = 51 + i;
            rows[static_cast<std::size_t>(i + 13)] = 66 + i;
        }
        return rows;
    }();

    const auto tcp =
        fields(query<MibTcpStats>([this](MibTcpStats& r) { return m_source.GetTcpStatistics(r); }));
    writeChanged(tcp.data(), m_prevTcp.data(), kTcpFields, kTcpRows.data());
    const auto ip = fields(query<MibIpStats>([this](MibIpStats& r) { return m_source.GetIpStatistics(r); }));
    writeChanged(ip.data(), m_prevIp.data(), kIpFields, kIpRows.data());
    const auto udp =
        fields(query<MibUdpStats>([this](MibUdpStats& r) { return m_source.GetUdpStatistics(r); }));
    writeChanged(udp.data(), m_prevUdp.data(), kUdpFields, kUdpRows.data());
    const auto icmp =
        fields(query<MibIcmpStats>([this](MibIcmpStats& r) { return m_source.GetIcmpStatistics(r); }));
    writeChanged(icmp.data(), m_prevIcmp.data(), kIcmpFields, kIcmpRows.data());
}

// newValue, oldValue and rows run in parallel and must each hold at least count entries. Cells
// whose number hasn't changed are left untouched; a value that drops, such as a counter returning
// to 0, counts as a change and is written.
void frmStats::writeChanged(const std::uint32_t* newValue, std::uint32_t* oldValue, int count,
                            const int* rows)
{
    for (int i = 0; i < count; ++i) {
        if (newValue[i] == oldValue[i]) {
            continue;
        }
        const int row = rows[i];
        // Counters are unsigned 32-bit values and show as such, also from
        // 2^31 on; only the maximum-connections field reads its all-ones
        // value as -1, "no fixed maximum".
        setValue(row, row == kMaxConnRow ? QString::number(static_cast<std::int32_t>(newValue[i]))
                                         : QString::number(newValue[i]));
        // Remembers what the cell now shows, so the next refresh compares against the displayed
        // number.
        oldValue[i] = newValue[i];
    }
}

// Takes a row number that counts the header as 0 and writes to the value column. A row without an
// item is ignored.
void frmStats::setValue(int row, const QString& text)
{
    if (QTableWidgetItem* item = fgStats->item(row - 1, 1)) {
        item->setText(text);
    }
}

// Reads a cell by the same numbering as kRowLabels: row 0 comes from the header, and row 2 from
// table row 1. A missing item gives an empty string, which fitColumns measures as zero width.
QString frmStats::cellText(int row, int col) const
{
    if (row == 0) {
        const QTableWidgetItem* header = fgStats->horizontalHeaderItem(col);
        return header != nullptr ? header->text() : QString();
    }
    const QTableWidgetItem* item = fgStats->item(row - 1, col);
    return item != nullptr ? item->text() : QString();
}

// The header row is reported as not bold. For other rows the label's font decides, which Form_Load
// makes bold for section headings.
bool frmStats::isBold(int row) const
{
    const QTableWidgetItem* item = row > 0 ? fgStats->item(row - 1, 0) : nullptr;
    return item != nullptr && item->font().bold();
}

} // namespace ft
