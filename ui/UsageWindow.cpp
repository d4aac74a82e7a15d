// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UsageWindow.h"

#include "ApplicationsPage.h"
#include "ByteFormat.h"
#include "DataPlanPage.h"
#include "NetworksPage.h"
#include "PlanMonitor.h"
#include "UsageStore.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ft {

// Shows the recorded traffic of one day, month or year as a chart and a table, and hands the same
// period to the Applications and Networks pages. The controls and setters change the span, date or
// filter and end in reload(), which opens the ledger, refills the filters, brings the controls in
// line with the members and calls display(). display() turns the filter choices into a query and
// adds the result to a full row of zero bars. The store lives for one reload only. m_updating
// keeps the controls' own signals from starting another reload meanwhile, and the date stays at or
// before m_today.
UsageWindow::UsageWindow(QString ledgerPath, QDate today, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ledgerPath(std::move(ledgerPath)), m_today(today), m_date(today)
{
    setObjectName(QStringLiteral("frmUsage"));
    setWindowTitle(tr("Usage History"));

    m_spanBox = new QComboBox(this);
    m_spanBox->setObjectName(QStringLiteral("cboSpan"));
    // The order is tied to the Span values: the handler below casts the index to a Span, and
    // reload() casts m_span back to an index.
    m_spanBox->addItems({tr("Hours of a day"), tr("Days of a month"), tr("Months of a year")});
    m_spanBox->setAccessibleName(tr("Span"));
    m_previous = new QPushButton(tr("< &Previous"), this);
    m_previous->setObjectName(QStringLiteral("cmdPrevious"));
    m_dateEdit = new QDateEdit(today, this);
    m_dateEdit->setObjectName(QStringLiteral("dtpDate"));
    m_dateEdit->setCalendarPopup(true);
    m_dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The same limit that setDate() and step() keep, so the field can show any date they produce.
    m_dateEdit->setMaximumDate(today);
    m_dateEdit->setAccessibleName(tr("Date"));
    m_next = new QPushButton(tr("&Next >"), this);
    m_next->setObjectName(QStringLiteral("cmdNext"));
    // Both filter boxes start empty; the reload() at the end of the constructor fills them.
    m_filter = new QComboBox(this);
    m_filter->setObjectName(QStringLiteral("cboInterface"));
    m_filter->setAccessibleName(tr("Interfaces"));
    // Long interface names (a bridge's generated one) would otherwise widen
    // the window past a small screen; the list that opens shows them whole.
    m_filter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_filter->setMinimumContentsLength(18);

    m_networkFilter = new QComboBox(this);
    m_networkFilter->setObjectName(QStringLiteral("cboNetwork"));
    m_networkFilter->setAccessibleName(tr("Networks"));
    m_networkFilter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_networkFilter->setMinimumContentsLength(14);

    auto* spanLabel = new QLabel(tr("&Show:"), this);
    spanLabel->setBuddy(m_spanBox);
    auto* filterLabel = new QLabel(tr("&Interfaces:"), this);
    filterLabel->setBuddy(m_filter);
    auto* bar = new QHBoxLayout;
    bar->addWidget(spanLabel);
    bar->addWidget(m_spanBox);
    bar->addSpacing(8);
    bar->addWidget(m_previous);
    bar->addWidget(m_dateEdit);
    bar->addWidget(m_next);
    bar->addSpacing(8);
    bar->addWidget(filterLabel);
    bar->addWidget(m_filter);
    bar->addStretch(1);
    // The network filter in a row of its own under the interfaces, so the
    // bar still fits a small screen at a large scale.
    auto* networkLabel = new QLabel(tr("Net&work:"), this);
    networkLabel->setBuddy(m_networkFilter);
    auto* networkRow = new QHBoxLayout;
    networkRow->addStretch(1);
    networkRow->addWidget(networkLabel);
    networkRow->addWidget(m_networkFilter);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_chart = new UsageChart(this);
    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName(QStringLiteral("tblUsage"));
    m_table->setHorizontalHeaderLabels({tr("Period"), tr("Received"), tr("Sent"), tr("Total")});
    m_table->verticalHeader()->setVisible(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The period's name (a long date with the hour) as wide as it is.
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_chart);
    splitter->addWidget(m_table);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    auto* history = new QWidget(this);
    history->setObjectName(QStringLiteral("pageHistory"));
    auto* historyLayout = new QVBoxLayout(history);
    historyLayout->addLayout(bar);
    historyLayout->addLayout(networkRow);
    historyLayout->addWidget(m_status);
    historyLayout->addWidget(splitter, 1);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabUsage"));
    m_tabs->addTab(history, tr("&History"));
    m_appsPage = new ApplicationsPage(this);
    m_tabs->addTab(m_appsPage, tr("&Applications"));
    m_networksPage = new NetworksPage(this);
    m_tabs->addTab(m_networksPage, tr("Net&works"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    // Each call continues the chain from the widget the previous one ended with. The chart belongs
    // in it because its arrow keys choose a slot.
    setTabOrder(m_spanBox, m_previous);
    setTabOrder(m_previous, m_dateEdit);
    setTabOrder(m_dateEdit, m_next);
    setTabOrder(m_next, m_filter);
    setTabOrder(m_filter, m_networkFilter);
    setTabOrder(m_networkFilter, m_chart);
    setTabOrder(m_chart, m_table);
    resize(760, 560);
    // Never opened larger than the screen it opens on (a full-HD screen at a
    // scale of two has 540 logical pixels): a frame and a panel keep room.
    if (const QScreen* shown = screen()) {
        // If all of a 960 x 540 logical screen is available, the height is cut from 560 to 540 -
        // 48 = 492, while the width of 760 already fits into 944.
        resize(size().boundedTo(shown->availableGeometry().size() - QSize(16, 48)));
    }

    // This handler and the other guarded ones lead to reload(), which itself sets these controls.
    // Without the m_updating check, refilling a box would start a reload within the reload.
    connect(m_spanBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_updating)
            setSpan(static_cast<Span>(index));
    });
    connect(m_previous, &QPushButton::clicked, this, [this] { step(-1); });
    connect(m_next, &QPushButton::clicked, this, [this] { step(1); });
    connect(m_dateEdit, &QDateEdit::dateChanged, this, [this](QDate date) {
        if (!m_updating)
            setDate(date);
    });
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_updating)
            reload();
    });
    connect(m_networkFilter, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_updating)
            reload();
    });
    // Runs after the connections, with m_planPage still null, so the interface names reach a plan
    // page only through the reload in setPlanMonitor().
    reload();
}

// Adds the Data Plan tab once. A null monitor or a second call changes nothing, so the first
// monitor stays in use.
void UsageWindow::setPlanMonitor(PlanMonitor* monitor)
{
    if (m_planPage != nullptr || monitor == nullptr)
        return;
    m_planPage = new DataPlanPage(*monitor, this);
    // The page holds a form, the figures and a chart: more than a small
    // screen at a large scale has room for, so it scrolls there rather than
    // making the window taller than the screen.
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("scrPlan"));
    // setWidget() moves the page into the scroll area's viewport. showPlanPage() counts on this
    // nesting to find the tab.
    scroller->setWidget(m_planPage);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    // Right after the History page, before Applications.
    m_tabs->insertTab(1, scroller, tr("&Data Plan"));
    m_planApps = new PlanTopApplications(m_ledgerPath, m_planPage);
    if (auto* box = qobject_cast<QBoxLayout*>(m_planPage->layout()))
        box->addWidget(m_planApps);
    // Without a status both dates are null, which is how the list is told that there is no period.
    const auto showPeriod = [this](const std::optional<PlanStatus>& status) {
        m_planApps->showPeriod(status ? status->periodStart : QDate(), status ? status->periodEnd : QDate());
    };
    // With m_planApps as the context object, the connection ends when that widget is destroyed.
    connect(monitor, &PlanMonitor::statusChanged, m_planApps, showPeriod);
    // The signal only reports later changes, so the present status is shown by a direct call.
    showPeriod(monitor->status());
    // Now that m_planPage is set, this reload passes it the known interface names through
    // fillFilter().
    reload();
}

void UsageWindow::showPlanPage()
{
    if (m_planPage != nullptr)
        m_tabs->setCurrentWidget(m_planPage->parentWidget()->parentWidget());
}

void UsageWindow::setSpan(Span span)
{
    // The date is kept, so the new span is the day, month or year around the date shown before.
    m_span = span;
    reload();
}

void UsageWindow::setDate(QDate date)
{
    // An invalid date leaves m_date as it was, and the reload then puts that date back into the
    // field. A date after today becomes today.
    if (date.isValid())
        m_date = std::min(date, m_today);
    reload();
}

void UsageWindow::setCounting(const CountingSettings& counting)
{
    // Equal settings return early, which saves opening the ledger and rebuilding the table for
    // nothing. The settings only affect the query while the counted interfaces are chosen.
    if (counting == m_counting)
        return;
    m_counting = counting;
    reload();
}

void UsageWindow::setFilterIndex(int index)
{
    // The reload comes from the box's currentIndexChanged handler. Setting the index it already
    // has emits no signal and so reloads nothing.
    m_filter->setCurrentIndex(index);
}

void UsageWindow::step(int direction)
{
    switch (m_span) {
    case Span::Day:
        m_date = m_date.addDays(direction);
        break;
    case Span::Month:
        // addMonths() shortens the day where the target month lacks it: 31 March goes back to 28
        // or 29 February, and a step forward then gives that day in March. The month view is the
        // same for any day of the month.
        m_date = m_date.addMonths(direction);
        break;
    case Span::Year:
        m_date = m_date.addYears(direction);
        break;
    }
    // A step into the month or year of today from a later day of an earlier
    // one lands on today.
    m_date = std::min(m_date, m_today);
    reload();
}

bool UsageWindow::canStepForward() const
{
    switch (m_span) {
    case Span::Day:
        return m_date < m_today;
    case Span::Month:
        // Comparing the first days ignores the day of the month. With today 20 April, 5 April is
        // in the same month and allows no step, while 31 March does. display() also uses this
        // result to tell whether the span contains today.
        return QDate(m_date.year(), m_date.month(), 1) < QDate(m_today.year(), m_today.month(), 1);
    case Span::Year:
        break;
    }
    return m_date.year() < m_today.year();
}

QString UsageWindow::problem() const
{
    return m_status->text();
}

void UsageWindow::fillFilter(const UsageStore* store)
{
    // The choice is remembered by its data, not its position, because the list of interfaces can
    // differ at each reload. Clearing and refilling emits index changes, so this has to run while
    // m_updating is set.
    const QString chosen = m_filter->currentData().toString();
    m_filter->clear();
    // The interfaces the periods count first, so the window's totals equal
    // the periods' unless another choice is made.
    m_filter->addItem(tr("Counted interfaces"), QStringLiteral("*counted"));
    m_filter->addItem(tr("All interfaces"), QStringLiteral("*all"));
    m_filter->addItem(tr("Hardware only"), QStringLiteral("*hardware"));
    QStringList names;
    if (store != nullptr) {
        // The item data is the bare interface name, which display() uses as the filter. The
        // leading asterisk of the fixed entries sets them apart from these names.
        for (const UsageInterface& i : store->interfaces()) {
            m_filter->addItem(tr("%1 (%2)").arg(i.name, kindText(i.kind)), i.name);
            names.append(i.name);
        }
    }
    // The list is passed on even when it is empty, as it is without a store.
    if (m_planPage != nullptr)
        m_planPage->setKnownInterfaces(names);
    const int index = m_filter->findData(chosen);
    // An interface that is no longer listed falls back to the first entry, the counted interfaces.
    // This also happens when the ledger can't be opened, and on the first fill.
    m_filter->setCurrentIndex(index < 0 ? 0 : index);
}

void UsageWindow::fillNetworkFilter(const UsageStore* store)
{
    const QString chosen = m_networkFilter->currentData().toString();
    m_networkFilter->clear();
    // An empty key stands for no restriction; display() looks up a network only when the key isn't
    // empty.
    m_networkFilter->addItem(tr("All networks"), QString());
    if (store != nullptr) {
        for (const UsageNetwork& n : store->networks())
            m_networkFilter->addItem(n.name.isEmpty() ? tr("unknown") : n.name, n.key);
    }
    // As with the interfaces, the choice is found again by its data, and a network that has gone
    // gives way to "All networks".
    const int index = m_networkFilter->findData(chosen);
    m_networkFilter->setCurrentIndex(index < 0 ? 0 : index);
}

QString UsageWindow::kindText(InterfaceKind kind)
{
    switch (kind) {
    case InterfaceKind::Hardware:
        return tr("hardware");
    case InterfaceKind::Loopback:
        return tr("loopback");
    case InterfaceKind::Virtual:
        break;
    }
    // Virtual is returned after the switch, so the function has a result on every path.
    return tr("virtual");
}

void UsageWindow::reload()
{
    UsageStore::OpenError error = UsageStore::OpenError::None;
    QString why;
    // The ledger is opened anew each time, so a file that has appeared since the last reload is
    // found. On failure the pointer is null, and the rest still runs with it to show empty bars.
    const std::unique_ptr<UsageStore> store = UsageStore::open(m_ledgerPath, &error, &why);
    m_updating = true;
    // The filters come before display(), which reads the chosen entries from the boxes. The guard
    // stays up until the span and date are set too, since those also emit change signals.
    fillFilter(store.get());
    fillNetworkFilter(store.get());
    m_spanBox->setCurrentIndex(static_cast<int>(m_span));
    m_dateEdit->setDate(m_date);
    m_updating = false;
    m_next->setEnabled(canStepForward());
    if (!store) {
        m_status->setText(error == UsageStore::OpenError::Missing ? tr("No usage has been recorded yet.")
                                                                  : why);
        m_status->setVisible(true);
    } else {
        // Cleared before display() is called, because display() writes its own message here when
        // the query fails.
        m_status->clear();
        m_status->setVisible(false);
    }
    display(store.get());
}

void UsageWindow::display(const UsageStore* store)
{
    // The counted interfaces are the default; the branches below start from a fresh filter, so
    // that nothing of the counting settings remains in them.
    UsageFilter filter = UsageFilter::counted(m_counting);
    const QString choice = m_filter->currentData().toString();
    if (choice == QLatin1String("*hardware")) {
        filter = UsageFilter();
        filter.scope = UsageFilter::Scope::Hardware;
    } else if (choice == QLatin1String("*all")) {
        filter = UsageFilter();
    } else if (!choice.isEmpty() && choice != QLatin1String("*counted")) {
        filter = UsageFilter();
        filter.scope = UsageFilter::Scope::One;
        filter.name = choice;
    }
    // The network is kept by its key: ids belong to one ledger file.
    const QString network = m_networkFilter->currentData().toString();
    if (store != nullptr && !network.isEmpty()) {
        // The query needs the id this ledger gave the network, so the key is looked up in the
        // store that is about to be queried.
        for (const UsageNetwork& n : store->networks()) {
            if (n.key == network)
                filter.network = n.id;
        }
    }

    // Every period of the span gets a bar with zero bytes first, so that periods without a record
    // still appear in the chart and the table. The position of a bar is what the keys of the cells
    // are matched to below.
    std::vector<UsageChart::Slot> bars;
    const QLocale locale;
    QDate from;
    QDate to;
    UsageGrain grain = UsageGrain::Hour;
    switch (m_span) {
    case Span::Day:
        from = to = m_date;
        for (int h = 0; h < 24; ++h)
            bars.push_back({QString::number(h),
                            locale.toString(m_date, QLocale::LongFormat) +
                                QStringLiteral(", %1:00").arg(h, 2, 10, QLatin1Char('0')),
                            0, 0});
        break;
    case Span::Month:
        grain = UsageGrain::Day;
        from = QDate(m_date.year(), m_date.month(), 1);
        // The first of the next month less one day is the last of this one, whatever its length:
        // for February 2024 that is 1 March less a day, the 29th.
        to = from.addMonths(1).addDays(-1);
        for (QDate d = from; d <= to; d = d.addDays(1))
            bars.push_back({QString::number(d.day()), locale.toString(d, QLocale::LongFormat), 0, 0});
        break;
    case Span::Year:
        grain = UsageGrain::Month;
        from = QDate(m_date.year(), 1, 1);
        to = QDate(m_date.year(), 12, 31);
        for (int m = 1; m <= 12; ++m)
            bars.push_back(
                {locale.monthName(m, QLocale::ShortFormat),
                 locale.monthName(m, QLocale::LongFormat) + QLatin1Char(' ') + QString::number(m_date.year()),
                 0, 0});
        break;
    }
    QList<UsageCell> cells;
    QString why;
    // Without a store the query is skipped and the bars stay at zero.
    if (store != nullptr && !store->cells(grain, from, to, filter, cells, &why)) {
        m_status->setText(why);
        m_status->setVisible(true);
    }
    // The last two digits of a key give the position. Hours count from 0, so a key ending in 07 is
    // bar 7; days and months count from 1, so the same ending is bar 6.
    for (const UsageCell& c : cells) {
        std::size_t index = 0;
        switch (grain) {
        case UsageGrain::Hour:
            index = static_cast<std::size_t>(c.key % 100);
            break;
        case UsageGrain::Day:
            index = static_cast<std::size_t>(c.key % 100 - 1);
            break;
        case UsageGrain::Month:
            index = static_cast<std::size_t>(c.key % 100 - 1);
            break;
        }
        // This check also drops a day or month key ending in 00, whose index wraps round to a huge
        // value. Cells that fall on the same bar are added up.
        if (index < bars.size()) {
            bars[index].received += c.received;
            bars[index].sent += c.sent;
        }
    }

    m_table->setRowCount(static_cast<int>(bars.size()));
    int row = 0;
    for (const UsageChart::Slot& s : bars) {
        const auto cell = [&](int column, const QString& text, std::uint64_t bytes) {
            auto* item = new QTableWidgetItem(text);
            if (column > 0) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                item->setToolTip(UsageChart::exactBytes(bytes));
            }
            // The table takes ownership of the item and deletes the one it replaces, so the rows
            // needn't be cleared before a reload.
            m_table->setItem(row, column, item);
        };
        // The period column has no byte count; the 0 is not used, as only columns after the first
        // get a tool tip.
        cell(0, s.title, 0);
        cell(1, trafficAmount(static_cast<double>(s.received)), s.received);
        cell(2, trafficAmount(static_cast<double>(s.sent)), s.sent);
        cell(3, trafficAmount(static_cast<double>(s.received + s.sent)), s.received + s.sent);
        ++row;
    }
    // What the empty chart says: a new user learns when the first figures
    // come, anyone else that the chosen span had no traffic.
    bool empty = true;
    for (const UsageChart::Slot& s : bars)
        empty = empty && s.received == 0 && s.sent == 0;
    QString emptyText;
    if (empty && store == nullptr) {
        emptyText = tr("Traffic appears here by the hour once Flowtally has recorded it: what it counts is "
                       "written to the usage ledger once a minute.");
    } else if (empty) {
        switch (m_span) {
        case Span::Day:
            emptyText = tr("No traffic was recorded on this day.");
            break;
        case Span::Month:
            emptyText = tr("No traffic was recorded in this month.");
            break;
        case Span::Year:
            emptyText = tr("No traffic was recorded in this year.");
            break;
        }
        // No step forward means the span includes today, where figures may still arrive, so the
        // text says when.
        if (!canStepForward())
            emptyText += u' ' + tr("Today's traffic appears here within a minute of being counted.");
    }
    m_chart->setEmptyText(emptyText);
    // The bars are moved into the chart, so the table and the check for emptiness have to come
    // before this line.
    m_chart->setSlots(std::move(bars));

    QString spanText;
    switch (m_span) {
    case Span::Day:
        spanText = locale.toString(m_date, QLocale::LongFormat);
        break;
    case Span::Month:
        // Some languages write a month's name differently when it stands without a day, hence the
        // standalone form.
        spanText =
            locale.standaloneMonthName(m_date.month()) + QLatin1Char(' ') + QString::number(m_date.year());
        break;
    case Span::Year:
        spanText = QString::number(m_date.year());
        break;
    }
    // Connections within the machine are shown where loopback's traffic is.
    bool withLoopback = filter.scope == UsageFilter::Scope::All || filter.scope == UsageFilter::Scope::One;
    // Counted interfaces include loopback only if the settings say so, which is tested by matching
    // the filter against each loopback interface. With hardware only, the value stays false.
    if (filter.scope == UsageFilter::Scope::Counted && store != nullptr) {
        for (const UsageInterface& i : store->interfaces())
            withLoopback = withLoopback || (i.kind == InterfaceKind::Loopback && filter.matches(i));
    }
    // Both pages get the dates of the History tab, so the tabs agree on the period. They must
    // finish with the store before returning, because reload() owns it and destroys it afterwards.
    m_appsPage->showSpan(store, from, to, withLoopback, spanText);
    m_networksPage->showSpan(store, from, to, filter, spanText);
}

} // namespace ft
