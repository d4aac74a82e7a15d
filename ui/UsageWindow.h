// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "UsageStore.h"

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
class PlanTopApplications;
class PlanMonitor;

// A bar chart of received and sent bytes, the two side by side in each slot.
// Drawn with QPainter at the widget's device pixel ratio, so it is sharp at
// any scale. Hovering a slot (or moving to it with the arrow keys) shows its
// exact bytes.
class UsageChart : public QWidget
{
    Q_OBJECT

public:
    struct Slot
    {
        QString label; // under the bar ("13", "Mar")
        QString title; // in the tip ("12 March 2024, 13:00")
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
    };

    explicit UsageChart(QWidget* parent = nullptr);
    void setSlots(std::vector<Slot> bars);
    // Said in the chart's place while no slot has any traffic: what will
    // appear there, and when. The scale is left out then, as it would only
    // measure nothing.
    void setEmptyText(const QString& text);
    QString emptyText() const { return m_emptyText; }
    const std::vector<Slot>& slotList() const { return m_slots; }
    // The slot under a point of the widget, or -1.
    int slotAt(const QPoint& pos) const;
    // The tip text of a slot.
    QString tipText(int index) const;
    // The labels of the scale, bottom to top; none while nothing is drawn.
    QStringList scaleLabels() const;
    int current() const { return m_current; }

    QSize minimumSizeHint() const override { return {320, 180}; }
    QSize sizeHint() const override { return {640, 280}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF plotArea() const;
    void showTip(int index, const QPoint& globalPos);

    std::vector<Slot> m_slots;
    QString m_emptyText;
    int m_current = -1;
};

// "Usage History": the traffic of the usage ledger by the hours of a day,
// the days of a month or the months of a year, for all interfaces, the
// hardware ones or one of them, as a chart with a table of the same figures;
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

    // Reads the ledger again and shows the chosen span.
    void reload();
    void setSpan(Span span);
    void setDate(QDate date);
    // 0 all interfaces, 1 hardware only, 2 and on the interfaces by name.
    void setFilterIndex(int index);
    void step(int direction); // previous (-1) or next (+1) span

    UsageChart* chart() const { return m_chart; }
    QTableWidget* table() const { return m_table; }
    QComboBox* filterBox() const { return m_filter; }
    QDate date() const { return m_date; }
    // Why the ledger could not be shown (empty when it could).
    QString problem() const;

private:
    void display(const UsageStore* store);
    void fillFilter(const UsageStore* store);
    // What the filter calls an interface's kind.
    static QString kindText(InterfaceKind kind);

    // Whether the span after the shown one starts before or on today.
    bool canStepForward() const;

    QString m_ledgerPath;
    QDate m_today;
    QDate m_date;
    Span m_span = Span::Day;
    QComboBox* m_spanBox = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QDateEdit* m_dateEdit = nullptr;
    QComboBox* m_filter = nullptr;
    QLabel* m_status = nullptr;
    UsageChart* m_chart = nullptr;
    QTableWidget* m_table = nullptr;
    QTabWidget* m_tabs = nullptr;
    DataPlanPage* m_planPage = nullptr;
    ApplicationsPage* m_appsPage = nullptr;
    PlanTopApplications* m_planApps = nullptr;
    bool m_updating = false;
};

} // namespace ft
