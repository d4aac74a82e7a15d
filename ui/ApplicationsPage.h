// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QWidget>

class QLabel;
class QTreeWidget;

namespace ft {

class UsageStore;
struct AppUsage;

// "Applications": which applications used the traffic of a span of days,
// most used first with a bar each, Other last, exact bytes in the tips. The
// figures cover TCP payload; Other holds what the interfaces counted beyond
// it, so the list adds up to the interfaces' total.
class ApplicationsPage : public QWidget
{
    Q_OBJECT

public:
    explicit ApplicationsPage(QWidget* parent = nullptr);

    // Shows the applications of the days from..to of store (none when store
    // is null); spanText names the span above the list.
    void showSpan(const UsageStore* store, QDate from, QDate to, bool withLoopback, const QString& spanText);

    QTreeWidget* list() const { return m_list; }

    // The text shown for an application: Other's own name in the user's
    // language, everyone else's as the ledger has it.
    static QString displayName(const AppUsage& usage);

private:
    // Says which source the application figures come from.
    void showSource();

    QLabel* m_span = nullptr;
    QLabel* m_note = nullptr;
    QTreeWidget* m_list = nullptr;
};

// The top applications of a billing period, below the data plan's figures.
class PlanTopApplications : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kShown = 5;

    explicit PlanTopApplications(QString ledgerPath, QWidget* parent = nullptr);
    // Reads the ledger for the days from..to.
    void showPeriod(QDate from, QDate to);
    QTreeWidget* list() const { return m_list; }

private:
    QString m_ledgerPath;
    QLabel* m_title = nullptr;
    QTreeWidget* m_list = nullptr;
};

} // namespace ft
