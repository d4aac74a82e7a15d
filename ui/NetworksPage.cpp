// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NetworksPage.h"

#include "ByteFormat.h"
#include "UsageStore.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ft {

namespace {

// Shows how much traffic each network had over a span of days, one row per network with a bar and
// three amounts. The constructor builds the widgets once; showSpan() empties the list and refills
// it from the store, first finding the largest total and then scaling the bars against it. Both
// rely on the same column order: name, bar, received, sent, total. The cells show amounts with a
// unit, the tool tips the full byte counts.
QString exact(std::uint64_t bytes)
{
    return QLocale().toString(static_cast<qulonglong>(bytes));
}

QString shown(std::uint64_t bytes)
{
    const auto value = static_cast<double>(bytes);
    return FormatBytes(value) + QLatin1Char(' ') + BytesUnit(value);
}

} // namespace

NetworksPage::NetworksPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pageNetworks"));
    m_span = new QLabel(this);
    m_span->setObjectName(QStringLiteral("lblNetworksSpan"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lstNetworks"));
    m_list->setColumnCount(5);
    m_list->setHeaderLabels({tr("Network"), tr("Use"), tr("Received"), tr("Sent"), tr("Total")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    // Qt would otherwise widen the last column; the spare width is meant for the bars in column 1.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int column = 2; column < 5; ++column)
        m_list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    auto* note = new QLabel(tr("A network is NetworkManager's connection, or else the default gateway's "
                               "hardware address; \"unknown\" is traffic of no known network."),
                            this);
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_span);
    layout->addWidget(m_list, 1);
    layout->addWidget(note);
}

void NetworksPage::showSpan(const UsageStore* store, QDate from, QDate to, const UsageFilter& filter,
                            const QString& spanText)
{
    m_span->setText(spanText);
    // The old rows go before the store is asked, so a null store or a failed query leaves an empty
    // list, not another span's figures.
    m_list->clear();
    QList<NetworkUsage> networks;
    QString why;
    if (store == nullptr || !store->networkUsage(from, to, filter, networks, &why))
        return;
    // Starts at 1, not 0, so the division for the bars stays defined when no network has any
    // traffic.
    std::uint64_t most = 1;
    for (const NetworkUsage& n : networks)
        most = std::max(most, n.total());
    for (const NetworkUsage& n : networks) {
        const QString name = n.network.name.isEmpty() ? tr("unknown") : n.network.name;
        auto* item = new QTreeWidgetItem(m_list);
        // The SSID is added only when it differs from the name: "Home" with SSID "Cafe" gives
        // "Home (Cafe)", with SSID "Home" just "Home".
        item->setText(0, n.network.ssid.isEmpty() || n.network.ssid == name
                             ? name
                             : tr("%1 (%2)").arg(name, n.network.ssid));
        item->setText(2, shown(n.received));
        item->setText(3, shown(n.sent));
        item->setText(4, shown(n.total()));
        for (int column = 2; column < 5; ++column)
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        const QString tip = tr("%1\nReceived: %2 bytes\nSent: %3 bytes\nTotal: %4 bytes")
                                .arg(name, exact(n.received), exact(n.sent), exact(n.total()));
        for (int column = 0; column < 5; ++column)
            item->setToolTip(column, tip);
        auto* bar = new QProgressBar(m_list);
        bar->setRange(0, 1000);
        // The bar is relative to the busiest network, not to the sum: with a largest total of 4000
        // bytes, 1000 bytes give 250 of 1000. Scaling also keeps 64-bit totals within the bar's
        // int range.
        bar->setValue(static_cast<int>(1000.0 * static_cast<double>(n.total()) / static_cast<double>(most)));
        bar->setTextVisible(false);
        bar->setMaximumHeight(m_list->fontMetrics().height());
        bar->setToolTip(tip);
        bar->setAccessibleName(name);
        m_list->setItemWidget(item, 1, bar);
    }
}

} // namespace ft
