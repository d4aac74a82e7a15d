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
const char* const RowLabels[frmStats::RowCount] = {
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

const char* const IcmpLabels[13] = {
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
    int heading;
    int first;
    int last;
};
constexpr Section Sections[] = {{1, 2, 16}, {18, 19, 41}, {43, 44, 48}, {50, 51, 63}, {65, 66, 78}};

// The row of a field of the maximum-connections counter, whose all-ones
// value means "no fixed maximum" and is shown as -1.
constexpr int MaxConnRow = 5;

QString translated(const char* text)
{
    return text == nullptr || *text == 0 ? QString() : QCoreApplication::translate("ft::frmStats", text);
}

QString rowLabel(int intRow)
{
    if (intRow >= 51 && intRow <= 63) {
        return translated(IcmpLabels[intRow - 51]);
    }
    if (intRow == 64) {
        return {};
    }
    if (intRow == 65) {
        return QCoreApplication::translate("ft::frmStats", "ICMP outgoing stats");
    }
    if (intRow >= 66) {
        return translated(IcmpLabels[intRow - 66]);
    }
    return translated(RowLabels[intRow]);
}

template <std::size_t N> constexpr std::array<int, N> rowsFrom(int intFirst)
{
    std::array<int, N> rows{};
    for (std::size_t i = 0; i < N; ++i) {
        rows[i] = intFirst + static_cast<int>(i);
    }
    return rows;
}

std::array<std::uint32_t, 15> fields(const MibTcpStats& s)
{
    return {s.dwRtoAlgorithm, s.dwRtoMin,       s.dwRtoMax,      s.dwMaxConn,   s.dwActiveOpens,
            s.dwPassiveOpens, s.dwAttemptFails, s.dwEstabResets, s.dwCurrEstab, s.dwInSegs,
            s.dwOutSegs,      s.dwRetransSegs,  s.dwInErrs,      s.dwOutRsts,   s.dwNumConns};
}

std::array<std::uint32_t, 23> fields(const MibIpStats& s)
{
    return {s.dwForwarding,      s.dwDefaultTTL,      s.dwInReceives,  s.dwInHdrErrors,  s.dwInAddrErrors,
            s.dwForwDatagrams,   s.dwInUnknownProtos, s.dwInDiscards,  s.dwInDelivers,   s.dwOutRequests,
            s.dwRoutingDiscards, s.dwOutDiscards,     s.dwOutNoRoutes, s.dwReasmTimeout, s.dwReasmReqds,
            s.dwReasmOks,        s.dwReasmFails,      s.dwFragOks,     s.dwFragFails,    s.dwFragCreates,
            s.dwNumIf,           s.dwNumAddr,         s.dwNumRoutes};
}

std::array<std::uint32_t, 5> fields(const MibUdpStats& s)
{
    return {s.dwInDatagrams, s.dwNoPorts, s.dwInErrors, s.dwOutDatagrams, s.dwNumAddrs};
}

void appendIcmp(std::uint32_t* out, const MibIcmpInfo& s)
{
    const std::uint32_t values[13] = {s.dwMsgs,        s.dwErrors,     s.dwDestUnreachs,  s.dwTimeExcds,
                                      s.dwParmProbs,   s.dwSrcQuenchs, s.dwRedirects,     s.dwEchos,
                                      s.dwEchoReps,    s.dwTimestamps, s.dwTimestampReps, s.dwAddrMasks,
                                      s.dwAddrMaskReps};
    std::copy(std::begin(values), std::end(values), out);
}

std::array<std::uint32_t, 26> fields(const MibIcmpStats& s)
{
    std::array<std::uint32_t, 26> out{};
    appendIcmp(out.data(), s.stIcmpInStats);
    appendIcmp(out.data() + 13, s.stIcmpOutStats);
    return out;
}

// Queries one group into a record that starts all zero. A query that fails,
// by its status or by throwing, leaves the record at zero for this refresh;
// the status itself is of no further interest.
template <class Record, class Query> Record query(Query&& fnQuery)
{
    Record record{};
    try {
        static_cast<void>(fnQuery(record));
    } catch (const std::exception&) {
        record = Record{};
    }
    return record;
}

} // namespace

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

void frmStats::showEvent(QShowEvent* event)
{
    if (!m_loaded) {
        Form_Load();
    }
    QWidget::showEvent(event);
}

void frmStats::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    QWidget::closeEvent(event);
}

void frmStats::Form_Load()
{
    fgStats->clear();
    fgStats->setRowCount(RowCount - 1);
    fgStats->setHorizontalHeaderLabels({tr("Parameters"), tr("Value")});
    for (int intRow = 1; intRow < RowCount; ++intRow) {
        auto* label = new QTableWidgetItem(rowLabel(intRow));
        label->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        fgStats->setItem(intRow - 1, 0, label);
        auto* value = new QTableWidgetItem();
        value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        fgStats->setItem(intRow - 1, 1, value);
    }
    for (const Section& section : Sections) {
        QTableWidgetItem* heading = fgStats->item(section.heading - 1, 0);
        QFont fntBold = heading->font();
        fntBold.setBold(true);
        heading->setFont(fntBold);
        for (int intRow = section.first; intRow <= section.last; ++intRow) {
            fgStats->item(intRow - 1, 1)->setText(QStringLiteral("0"));
        }
    }
    fgStats->setColumnWidth(0, 267);
    fgStats->setColumnWidth(1, 100);
    fitColumns();
    fgStats->setCurrentItem(nullptr);
    fgStats->viewport()->update();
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
    const int intPadding =
        2 * fgStats->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, fgStats) + 8;
    int intLabels = fm.horizontalAdvance(cellText(0, 0));
    for (int intRow = 1; intRow < RowCount; ++intRow) {
        intLabels =
            std::max(intLabels, (isBold(intRow) ? fmBold : fm).horizontalAdvance(cellText(intRow, 0)));
    }
    const int intValues =
        std::max(fm.horizontalAdvance(cellText(0, 1)), fm.horizontalAdvance(QStringLiteral("4294967295")));
    const int intLabelWidth = std::max(267, intLabels + intPadding);
    const int intValueWidth = std::max(100, intValues + intPadding);
    fgStats->setColumnWidth(0, intLabelWidth);
    fgStats->setColumnWidth(1, intValueWidth);
    // Room for both columns beside the vertical scroll bar, as designed.
    const int intExtra = (intLabelWidth - 267) + (intValueWidth - 100);
    fgStats->setMinimumWidth(409 + intExtra);
}

void frmStats::Form_Unload()
{
    tmrUpdate->stop();
    m_prevTcp = {};
    m_prevIp = {};
    m_prevUdp = {};
    m_prevIcmp = {};
    m_loaded = false;
}

void frmStats::tmrUpdate_Timer()
{
    if (!m_loaded) {
        return;
    }
    static constexpr auto TcpRows = rowsFrom<TcpFields>(2);
    static constexpr auto IpRows = rowsFrom<IpFields>(19);
    static constexpr auto UdpRows = rowsFrom<UdpFields>(44);
    static constexpr auto IcmpRows = [] {
        std::array<int, IcmpFields> rows{};
        for (int i = 0; i < 13; ++i) {
            rows[static_cast<std::size_t>(i)] = 51 + i;
            rows[static_cast<std::size_t>(i + 13)] = 66 + i;
        }
        return rows;
    }();

    const auto tcp =
        fields(query<MibTcpStats>([this](MibTcpStats& r) { return m_source.GetTcpStatistics(r); }));
    writeChanged(tcp.data(), m_prevTcp.data(), TcpFields, TcpRows.data());
    const auto ip = fields(query<MibIpStats>([this](MibIpStats& r) { return m_source.GetIpStatistics(r); }));
    writeChanged(ip.data(), m_prevIp.data(), IpFields, IpRows.data());
    const auto udp =
        fields(query<MibUdpStats>([this](MibUdpStats& r) { return m_source.GetUdpStatistics(r); }));
    writeChanged(udp.data(), m_prevUdp.data(), UdpFields, UdpRows.data());
    const auto icmp =
        fields(query<MibIcmpStats>([this](MibIcmpStats& r) { return m_source.GetIcmpStatistics(r); }));
    writeChanged(icmp.data(), m_prevIcmp.data(), IcmpFields, IcmpRows.data());
}

void frmStats::writeChanged(const std::uint32_t* lngNew, std::uint32_t* lngOld, int intCount,
                            const int* intRows)
{
    for (int i = 0; i < intCount; ++i) {
        if (lngNew[i] == lngOld[i]) {
            continue;
        }
        const int intRow = intRows[i];
        // Counters are unsigned 32-bit values and show as such, also from
        // 2^31 on; only the maximum-connections field reads its all-ones
        // value as -1, "no fixed maximum".
        setValue(intRow, intRow == MaxConnRow ? QString::number(static_cast<std::int32_t>(lngNew[i]))
                                              : QString::number(lngNew[i]));
        lngOld[i] = lngNew[i];
    }
}

void frmStats::setValue(int intRow, const QString& strText)
{
    if (QTableWidgetItem* item = fgStats->item(intRow - 1, 1)) {
        item->setText(strText);
    }
}

QString frmStats::cellText(int intRow, int intCol) const
{
    if (intRow == 0) {
        const QTableWidgetItem* header = fgStats->horizontalHeaderItem(intCol);
        return header != nullptr ? header->text() : QString();
    }
    const QTableWidgetItem* item = fgStats->item(intRow - 1, intCol);
    return item != nullptr ? item->text() : QString();
}

bool frmStats::isBold(int intRow) const
{
    const QTableWidgetItem* item = intRow > 0 ? fgStats->item(intRow - 1, 0) : nullptr;
    return item != nullptr && item->font().bold();
}

} // namespace ft
