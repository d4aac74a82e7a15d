// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UsageWindow.h"

#include "ApplicationsPage.h"
#include "ByteFormat.h"
#include "DataPlanPage.h"
#include "PlanMonitor.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ft {

namespace {

const QColor kReceived(0x1f, 0x77, 0xb4);
const QColor kSent(0xff, 0x7f, 0x0e);

QString exactBytes(std::uint64_t bytes)
{
    return UsageChart::tr("%1 bytes").arg(QLocale().toString(static_cast<qulonglong>(bytes)));
}

// A round top for the scale: 1, 2 or 5 times a power of 1024 steps.
double niceTop(double maximum)
{
    if (maximum <= 0)
        return 1024;
    double unit = 1;
    while (maximum / unit >= 1024)
        unit *= 1024;
    const double scaled = maximum / unit;
    double step = std::pow(10.0, std::floor(std::log10(scaled)));
    for (const double f : {1.0, 2.0, 5.0, 10.0}) {
        if (f * step >= scaled) {
            step *= f;
            break;
        }
    }
    return step * unit;
}

} // namespace

UsageChart::UsageChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("usageChart"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(tr("Usage chart"));
}

void UsageChart::setEmptyText(const QString& text)
{
    m_emptyText = text;
    update();
}

void UsageChart::setSlots(std::vector<Slot> bars)
{
    m_slots = std::move(bars);
    m_current = m_slots.empty() ? -1 : std::clamp(m_current, 0, static_cast<int>(m_slots.size()) - 1);
    update();
}

QRectF UsageChart::plotArea() const
{
    const QFontMetrics fm(font());
    // Room for the widest scale label the 1-2-5 steps give.
    const qreal left = fm.horizontalAdvance(trafficAmount(1023.9 * 1024 * 1024 * 1024)) + 8;
    return QRectF(left, fm.height() / 2.0 + 4, std::max<qreal>(width() - left - 8, 1),
                  std::max<qreal>(height() - 2.5 * fm.height() - 8, 1));
}

int UsageChart::slotAt(const QPoint& pos) const
{
    const QRectF area = plotArea();
    if (m_slots.empty() || pos.x() < area.left() || pos.x() >= area.right())
        return -1;
    const int index = static_cast<int>((pos.x() - area.left()) / (area.width() / m_slots.size()));
    return std::clamp(index, 0, static_cast<int>(m_slots.size()) - 1);
}

QString UsageChart::tipText(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_slots.size()))
        return {};
    const Slot& s = m_slots[static_cast<std::size_t>(index)];
    return tr("%1\nReceived: %2\nSent: %3\nTotal: %4")
        .arg(s.title, exactBytes(s.received), exactBytes(s.sent), exactBytes(s.received + s.sent));
}

QStringList UsageChart::scaleLabels() const
{
    double maximum = 0;
    for (const Slot& s : m_slots)
        maximum = std::max({maximum, static_cast<double>(s.received), static_cast<double>(s.sent)});
    QStringList labels;
    if (maximum <= 0)
        return labels;
    const double top = niceTop(maximum);
    for (int i = 0; i <= 4; ++i)
        labels << trafficAmount(top * i / 4);
    return labels;
}

void UsageChart::showTip(int index, const QPoint& globalPos)
{
    if (index < 0)
        QToolTip::hideText();
    else
        QToolTip::showText(globalPos, tipText(index), this);
}

bool UsageChart::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        showTip(slotAt(help->pos()), help->globalPos());
        return true;
    }
    return QWidget::event(event);
}

void UsageChart::keyPressEvent(QKeyEvent* event)
{
    if (m_slots.empty() || (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right &&
                            event->key() != Qt::Key_Home && event->key() != Qt::Key_End)) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int last = static_cast<int>(m_slots.size()) - 1;
    switch (event->key()) {
    case Qt::Key_Left:
        m_current = std::max(0, m_current - 1);
        break;
    case Qt::Key_Right:
        m_current = std::min(last, m_current + 1);
        break;
    case Qt::Key_Home:
        m_current = 0;
        break;
    default:
        m_current = last;
        break;
    }
    update();
    const QRectF area = plotArea();
    const qreal slotWidth = area.width() / m_slots.size();
    showTip(m_current, mapToGlobal(QPoint(static_cast<int>(area.left() + (m_current + 0.5) * slotWidth),
                                          static_cast<int>(area.center().y()))));
}

void UsageChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().base());
    const QRectF area = plotArea();
    const QFontMetrics fm(font());

    double maximum = 0;
    for (const Slot& s : m_slots)
        maximum = std::max({maximum, static_cast<double>(s.received), static_cast<double>(s.sent)});
    const double top = niceTop(maximum);
    if (maximum <= 0 && !m_emptyText.isEmpty()) {
        p.setPen(QPen(palette().mid().color(), 0));
        p.drawLine(area.bottomLeft(), area.bottomRight());
        p.setPen(palette().text().color());
        p.drawText(area.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
    }

    // Scale lines and their labels.
    p.setPen(QPen(palette().mid().color(), 0));
    const QStringList labels = scaleLabels();
    for (int i = 0; i < labels.size(); ++i) {
        const qreal y = area.bottom() - area.height() * i / 4;
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        p.setPen(palette().text().color());
        p.drawText(QRectF(0, y - fm.height() / 2.0, area.left() - 6, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, labels[i]);
        p.setPen(QPen(palette().mid().color(), 0));
    }
    if (m_slots.empty())
        return;

    const qreal slotWidth = area.width() / m_slots.size();
    const qreal barWidth = std::max<qreal>(slotWidth * 0.38, 1);
    const int labelEvery =
        std::max(1, static_cast<int>(std::ceil(fm.horizontalAdvance(QStringLiteral("000")) / slotWidth)));
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        const Slot& s = m_slots[i];
        const qreal x = area.left() + slotWidth * i;
        if (static_cast<int>(i) == m_current && hasFocus())
            p.fillRect(QRectF(x, area.top(), slotWidth, area.height()), palette().alternateBase());
        const auto bar = [&](qreal left, std::uint64_t bytes, const QColor& color) {
            const qreal h = area.height() * (static_cast<double>(bytes) / top);
            p.fillRect(QRectF(left, area.bottom() - h, barWidth, h), color);
        };
        bar(x + slotWidth * 0.5 - barWidth, s.received, kReceived);
        bar(x + slotWidth * 0.5, s.sent, kSent);
        if (i % static_cast<std::size_t>(labelEvery) == 0) {
            p.setPen(palette().text().color());
            p.drawText(QRectF(x - slotWidth, area.bottom() + 2, slotWidth * 3, fm.height()), Qt::AlignHCenter,
                       s.label);
        }
    }
    // The legend.
    const qreal y = area.bottom() + fm.height() + 6;
    qreal x = area.left();
    for (const auto& [color, text] : {std::pair{kReceived, tr("Received")}, std::pair{kSent, tr("Sent")}}) {
        p.fillRect(QRectF(x, y + 2, fm.height() - 4, fm.height() - 4), color);
        x += fm.height();
        p.setPen(palette().text().color());
        p.drawText(QPointF(x, y + fm.ascent()), text);
        x += fm.horizontalAdvance(text) + fm.height();
    }
}

UsageWindow::UsageWindow(QString ledgerPath, QDate today, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ledgerPath(std::move(ledgerPath)), m_today(today), m_date(today)
{
    setObjectName(QStringLiteral("frmUsage"));
    setWindowTitle(tr("Usage History"));

    m_spanBox = new QComboBox(this);
    m_spanBox->setObjectName(QStringLiteral("cboSpan"));
    m_spanBox->addItems({tr("Hours of a day"), tr("Days of a month"), tr("Months of a year")});
    m_spanBox->setAccessibleName(tr("Span"));
    m_previous = new QPushButton(tr("< &Previous"), this);
    m_previous->setObjectName(QStringLiteral("cmdPrevious"));
    m_dateEdit = new QDateEdit(today, this);
    m_dateEdit->setObjectName(QStringLiteral("dtpDate"));
    m_dateEdit->setCalendarPopup(true);
    m_dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_dateEdit->setMaximumDate(today);
    m_dateEdit->setAccessibleName(tr("Date"));
    m_next = new QPushButton(tr("&Next >"), this);
    m_next->setObjectName(QStringLiteral("cmdNext"));
    m_filter = new QComboBox(this);
    m_filter->setObjectName(QStringLiteral("cboInterface"));
    m_filter->setAccessibleName(tr("Interfaces"));
    // Long interface names (a bridge's generated one) would otherwise widen
    // the window past a small screen; the list that opens shows them whole.
    m_filter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_filter->setMinimumContentsLength(18);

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
    historyLayout->addWidget(m_status);
    historyLayout->addWidget(splitter, 1);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabUsage"));
    m_tabs->addTab(history, tr("&History"));
    m_appsPage = new ApplicationsPage(this);
    m_tabs->addTab(m_appsPage, tr("&Applications"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    setTabOrder(m_spanBox, m_previous);
    setTabOrder(m_previous, m_dateEdit);
    setTabOrder(m_dateEdit, m_next);
    setTabOrder(m_next, m_filter);
    setTabOrder(m_filter, m_chart);
    setTabOrder(m_chart, m_table);
    resize(760, 560);
    // Never opened larger than the screen it opens on (a full-HD screen at a
    // scale of two has 540 logical pixels): a frame and a panel keep room.
    if (const QScreen* shown = screen()) {
        resize(size().boundedTo(shown->availableGeometry().size() - QSize(16, 48)));
    }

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
    reload();
}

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
    scroller->setWidget(m_planPage);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    // Right after the History page, before Applications.
    m_tabs->insertTab(1, scroller, tr("&Data Plan"));
    m_planApps = new PlanTopApplications(m_ledgerPath, m_planPage);
    if (auto* box = qobject_cast<QBoxLayout*>(m_planPage->layout()))
        box->addWidget(m_planApps);
    const auto showPeriod = [this](const std::optional<PlanStatus>& status) {
        m_planApps->showPeriod(status ? status->periodStart : QDate(), status ? status->periodEnd : QDate());
    };
    connect(monitor, &PlanMonitor::statusChanged, m_planApps, showPeriod);
    showPeriod(monitor->status());
    reload();
}

void UsageWindow::showPlanPage()
{
    if (m_planPage != nullptr)
        m_tabs->setCurrentWidget(m_planPage->parentWidget()->parentWidget());
}

void UsageWindow::setSpan(Span span)
{
    m_span = span;
    reload();
}

void UsageWindow::setDate(QDate date)
{
    if (date.isValid())
        m_date = std::min(date, m_today);
    reload();
}

void UsageWindow::setFilterIndex(int index)
{
    m_filter->setCurrentIndex(index);
}

void UsageWindow::step(int direction)
{
    switch (m_span) {
    case Span::Day:
        m_date = m_date.addDays(direction);
        break;
    case Span::Month:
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
    const QString chosen = m_filter->currentData().toString();
    m_filter->clear();
    m_filter->addItem(tr("All interfaces"), QStringLiteral("*all"));
    m_filter->addItem(tr("Hardware only"), QStringLiteral("*hardware"));
    QStringList names;
    if (store != nullptr) {
        for (const UsageInterface& i : store->interfaces()) {
            m_filter->addItem(tr("%1 (%2)").arg(i.name, kindText(i.kind)), i.name);
            names.append(i.name);
        }
    }
    if (m_planPage != nullptr)
        m_planPage->setKnownInterfaces(names);
    const int index = m_filter->findData(chosen);
    m_filter->setCurrentIndex(index < 0 ? 0 : index);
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
    return tr("virtual");
}

void UsageWindow::reload()
{
    UsageStore::OpenError error = UsageStore::OpenError::None;
    QString why;
    const std::unique_ptr<UsageStore> store = UsageStore::open(m_ledgerPath, &error, &why);
    m_updating = true;
    fillFilter(store.get());
    m_spanBox->setCurrentIndex(static_cast<int>(m_span));
    m_dateEdit->setDate(m_date);
    m_updating = false;
    m_next->setEnabled(canStepForward());
    if (!store) {
        m_status->setText(error == UsageStore::OpenError::Missing ? tr("No usage has been recorded yet.")
                                                                  : why);
        m_status->setVisible(true);
    } else {
        m_status->clear();
        m_status->setVisible(false);
    }
    display(store.get());
}

void UsageWindow::display(const UsageStore* store)
{
    UsageFilter filter;
    const QString choice = m_filter->currentData().toString();
    if (choice == QLatin1String("*hardware"))
        filter.scope = UsageFilter::Scope::Hardware;
    else if (!choice.isEmpty() && choice != QLatin1String("*all"))
        filter = {UsageFilter::Scope::One, choice};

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
    if (store != nullptr && !store->cells(grain, from, to, filter, cells, &why)) {
        m_status->setText(why);
        m_status->setVisible(true);
    }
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
                item->setToolTip(exactBytes(bytes));
            }
            m_table->setItem(row, column, item);
        };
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
        if (!canStepForward())
            emptyText += u' ' + tr("Today's traffic appears here within a minute of being counted.");
    }
    m_chart->setEmptyText(emptyText);
    m_chart->setSlots(std::move(bars));

    QString spanText;
    switch (m_span) {
    case Span::Day:
        spanText = locale.toString(m_date, QLocale::LongFormat);
        break;
    case Span::Month:
        spanText =
            locale.standaloneMonthName(m_date.month()) + QLatin1Char(' ') + QString::number(m_date.year());
        break;
    case Span::Year:
        spanText = QString::number(m_date.year());
        break;
    }
    m_appsPage->showSpan(store, from, to, filter.scope != UsageFilter::Scope::Hardware, spanText);
}

} // namespace ft
