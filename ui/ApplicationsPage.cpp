// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ApplicationsPage.h"

#include "AppTrafficSource.h"
#include "ByteFormat.h"
#include "UsageStore.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ft {

namespace {

// Shows the usage ledger's figures per application as lists with an icon and name, a bar and a
// total. Both widgets create their list with makeList and refill it with fill, which keeps the
// order the store delivers and does no sorting. ApplicationsPage reads a store its caller passes
// in and shows every entry, with a note on where the figures come from. PlanTopApplications opens
// the ledger by its path on each call, shows the first few applications and hides itself when
// there are none.
QIcon iconOf(const AppUsage& usage)
{
    if (usage.other)
        return QIcon::fromTheme(QStringLiteral("network-wired"));
    if (!usage.icon.isEmpty()) {
        // A desktop entry names a theme icon or gives a file.
        if (QFileInfo(usage.icon).isAbsolute())
            return QIcon(usage.icon);
        // A name the theme does not have gives a null icon, and the generic program icon below
        // takes its place.
        const QIcon themed = QIcon::fromTheme(usage.icon);
        if (!themed.isNull())
            return themed;
    }
    return QIcon::fromTheme(QStringLiteral("application-x-executable"));
}

QString exact(std::uint64_t bytes)
{
    return QLocale().toString(static_cast<qulonglong>(bytes));
}

// Fills list with the applications, a bar each relative to the first.
void fill(QTreeWidget* list, const QList<AppUsage>& apps, int limit)
{
    list->clear();
    // Starts at 1 so that the division for the bars never divides by zero, even when all totals
    // are 0. The largest total is taken over all entries, including those the limit leaves out:
    // with Other at 8000 and the top application at 2000, that application's bar stands at 250 of
    // 1000.
    std::uint64_t most = 1;
    for (const AppUsage& a : apps)
        most = std::max(most, a.total());
    int shown = 0;
    for (const AppUsage& a : apps) {
        // A limit of 0 shows everything. With a limit of 5, seven applications and Other give five
        // rows: the first five applications, without Other.
        if (limit > 0 && !a.other && shown >= limit)
            continue;
        if (limit > 0 && a.other)
            continue;
        ++shown;
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, ApplicationsPage::displayName(a));
        item->setIcon(0, iconOf(a));
        const auto total = static_cast<double>(a.total());
        item->setText(2, FormatBytes(total) + QLatin1Char(' ') + BytesUnit(total));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        // One arg() call with all four values fills the places in a single pass, so a "%2" inside
        // an application's name is not taken for a place to fill.
        const QString tip =
            ApplicationsPage::tr("%1\nReceived: %2 bytes\nSent: %3 bytes\nTotal: %4 bytes")
                .arg(ApplicationsPage::displayName(a), exact(a.received), exact(a.sent), exact(a.total()));
        for (int column = 0; column < 3; ++column)
            item->setToolTip(column, tip);
        auto* bar = new QProgressBar(list);
        bar->setRange(0, 1000);
        // Scaled to thousandths because a progress bar holds an int, which byte counts can exceed:
        // 300 of 1200 bytes gives 250. The cast cuts off fractions, so a share below a thousandth
        // shows an empty bar.
        bar->setValue(static_cast<int>(1000.0 * static_cast<double>(a.total()) / static_cast<double>(most)));
        bar->setTextVisible(false);
        bar->setMaximumHeight(list->fontMetrics().height());
        // The bar covers its cell, so it carries the tip itself.
        bar->setToolTip(tip);
        // With the percentage text hidden, this tells a screen reader whose bar it is.
        bar->setAccessibleName(ApplicationsPage::displayName(a));
        // The item is already in the list, through its constructor, as it must be for this call;
        // the list then owns the bar.
        list->setItemWidget(item, 1, bar);
    }
}

QTreeWidget* makeList(QWidget* parent, const QString& name)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setColumnCount(3);
    list->setHeaderLabels(
        {ApplicationsPage::tr("Application"), ApplicationsPage::tr("Use"), ApplicationsPage::tr("Total")});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // A tree's last column stretches by default; with that off, the bars alone get the spare width
    // and the totals stay as wide as their text.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    list->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    return list;
}

} // namespace

QString ApplicationsPage::displayName(const AppUsage& usage)
{
    return usage.other ? tr("Other (UDP, QUIC, system)") : usage.name;
}

ApplicationsPage::ApplicationsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pageApplications"));
    m_span = new QLabel(this);
    m_span->setObjectName(QStringLiteral("lblAppsSpan"));
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("lblAppsNote"));
    m_note->setWordWrap(true);
    m_list = makeList(this, QStringLiteral("lstApplications"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_span);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_note);
    // Gives the note its text before the first showSpan.
    showSource();
}

void ApplicationsPage::showSpan(const UsageStore* store, QDate from, QDate to, bool withLoopback,
                                const QString& spanText)
{
    QList<AppUsage> apps;
    QString why;
    // On a failed read the reason takes the place of the span, and the list is emptied so that an
    // earlier span's figures do not stand under it. A null store is no failure: it skips the read
    // and ends in "no applications recorded".
    if (store != nullptr && !store->applications(from, to, withLoopback, apps, &why)) {
        m_span->setText(why);
        m_list->clear();
        return;
    }
    m_span->setText(apps.isEmpty() ? tr("%1: no applications recorded.").arg(spanText) : spanText);
    fill(m_list, apps, 0);
    // Asked again with each span shown, so the note follows a change of source made while the page
    // exists.
    showSource();
}

void ApplicationsPage::showSource()
{
    // The source of the figures being recorded now; the days shown may
    // have been recorded by the other.
    if (appCountingInUse() == AppCounting::Counters) {
        m_note->setText(tr("Source: exact counters (flowtally-counterd). The figures per application cover "
                           "every packet of every protocol, headers included; Other is what no application "
                           "sent or received, and what was counted before the counters ran."));
    } else {
        m_note->setText(tr("Source: TCP connections (socket diagnostics). The figures per application cover "
                           "the payload of its TCP connections. Other is the rest of the counted traffic: "
                           "UDP (QUIC, DNS, calls), headers and the system's own. The exact counters of "
                           "every protocol can be turned on in the settings."));
    }
}

PlanTopApplications::PlanTopApplications(QString ledgerPath, QWidget* parent)
    : QWidget(parent), m_ledgerPath(std::move(ledgerPath))
{
    setObjectName(QStringLiteral("planTopApplications"));
    m_title = new QLabel(tr("Top applications this period (TCP payload):"), this);
    m_list = makeList(this, QStringLiteral("lstPlanApplications"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_title);
    layout->addWidget(m_list, 1);
}

void PlanTopApplications::showPeriod(QDate from, QDate to)
{
    UsageStore::OpenError error = UsageStore::OpenError::None;
    QString why;
    QList<AppUsage> apps;
    // The store lives only for this statement, so the ledger is not held open between calls. If it
    // cannot be opened or from is no valid date, apps stays empty. The reason in why is not shown.
    if (const auto store = UsageStore::open(m_ledgerPath, &error, &why); store && from.isValid())
        store->applications(from, to, false, apps, &why);
    fill(m_list, apps, kShown);
    // Without rows the title goes too, as the whole widget is hidden; a later period with
    // applications brings it back.
    setVisible(m_list->topLevelItemCount() > 0);
}

} // namespace ft
