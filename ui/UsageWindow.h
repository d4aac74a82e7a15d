// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "InterfaceKind.h"
#include "Settings.h"
#include "UsageChart.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace ft {

class ApplicationsPage;
class DataPlanPage;
class NetworksPage;
class PlanTopApplications;
class PlanMonitor;
class UsageStore;

// "Usage History": the traffic of the usage ledger by the hours of a day,
// the days of a month or the months of a year, for the interfaces the
// periods count (the first choice), all interfaces, the hardware ones or one
// of them, as a chart with a table of the same figures;
// and, beside it, the page of the data plan.
class UsageWindow : public QWidget
{
    Q_OBJECT

public:
    enum class Span
    {
        Day,   // the hours of a day
        Month, // the days of a month
        Year,  // the months of a year
    };

    // ledgerPath is read on every change of the view; today is where the
    // window starts, and the last day it moves to: the ledger holds no
    // future.
    UsageWindow(QString ledgerPath, QDate today, QWidget* parent = nullptr);

    // Adds the "Data Plan" page over the monitor, which must outlive the
    // window.
    void setPlanMonitor(PlanMonitor* monitor);
    void showPlanPage();
    DataPlanPage* planPage() const { return m_planPage; }
    ApplicationsPage* applicationsPage() const { return m_appsPage; }
    NetworksPage* networksPage() const { return m_networksPage; }

    // Reads the ledger again and shows the chosen span.
    void reload();
    void setSpan(Span span);
    void setDate(QDate date);
    // The interfaces the periods count; the window's first choice of
    // interfaces, and the one it opens with, adds up those.
    void setCounting(const CountingSettings& counting);
    // 0 the counted interfaces, 1 all interfaces, 2 hardware only, 3 and on
    // the interfaces by name.
    void setFilterIndex(int index);
    void step(int direction); // previous (-1) or next (+1) span

    UsageChart* chart() const { return m_chart; }
    QTableWidget* table() const { return m_table; }
    QComboBox* filterBox() const { return m_filter; }
    QComboBox* networkBox() const { return m_networkFilter; }
    QDate date() const { return m_date; }
    // Why the ledger could not be shown (empty when it could).
    QString problem() const;

private:
    void display(const UsageStore* store);
    void fillFilter(const UsageStore* store);
    void fillNetworkFilter(const UsageStore* store);
    // What the filter calls an interface's kind.
    static QString kindText(InterfaceKind kind);

    // Whether the span after the shown one starts before or on today.
    bool canStepForward() const;

    QString m_ledgerPath;
    CountingSettings m_counting;
    QDate m_today;
    QDate m_date;
    Span m_span = Span::Day;
    QComboBox* m_spanBox = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QDateEdit* m_dateEdit = nullptr;
    QComboBox* m_filter = nullptr;
    // Beside the interfaces: one network's traffic, or every network's.
    QComboBox* m_networkFilter = nullptr;
    QLabel* m_status = nullptr;
    UsageChart* m_chart = nullptr;
    QTableWidget* m_table = nullptr;
    QTabWidget* m_tabs = nullptr;
    DataPlanPage* m_planPage = nullptr;
    ApplicationsPage* m_appsPage = nullptr;
    NetworksPage* m_networksPage = nullptr;
    PlanTopApplications* m_planApps = nullptr;
    bool m_updating = false;
};

} // namespace ft
