// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PlanSettings.h"
#include "PlanStatus.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace ft {

// The colour of a bar of the allowance used: blue, amber from 90 % on, red
// once it is used up. The page and the overlay show it alike.
QColor planBarColour(double percentUsed);

class PlanMonitor;
class UsageChart;

// The "Data Plan" page of the Usage window: the plan's settings (billing
// day, allowance, the directions and interfaces it counts, the alert
// thresholds) and where the current billing period stands, with its days on
// a chart. Apply saves the plan and the figures follow at once.
class DataPlanPage : public QWidget
{
    Q_OBJECT

public:
    explicit DataPlanPage(PlanMonitor& monitor, QWidget* parent = nullptr);

    // The interfaces offered for a chosen-interfaces plan (those the ledger
    // knows); the plan's own chosen names are always offered too.
    void setKnownInterfaces(const QStringList& names);
    // Lists the networks a plan may name anew, the current ones first.
    void showNetworkChoices(const QStringList& checked);
    // The settings as the page's fields have them; nullopt with why set when
    // a field cannot be read.
    std::optional<PlanSettings> editedPlan(QString* why) const;
    // Saves the fields as the plan. Returns false when they could not be read
    // or saved; the page then says why.
    bool apply();

private:
    void showPlan(const PlanSettings& plan);
    void showStatus(const std::optional<PlanStatus>& status);
    void updateEnabled();

    PlanMonitor& m_monitor;
    QCheckBox* m_enabled = nullptr;
    QSpinBox* m_billingDay = nullptr;
    QDoubleSpinBox* m_allowance = nullptr;
    QComboBox* m_allowanceUnit = nullptr;
    QComboBox* m_direction = nullptr;
    QComboBox* m_scope = nullptr;
    QListWidget* m_interfaces = nullptr;
    // The networks a plan may name, the current ones first (key in
    // Qt::UserRole).
    QListWidget* m_networks = nullptr;
    QLineEdit* m_alerts = nullptr;
    QPushButton* m_apply = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_period = nullptr;
    QLabel* m_used = nullptr;
    QProgressBar* m_percent = nullptr;
    QLabel* m_daysLeft = nullptr;
    QLabel* m_projection = nullptr;
    QLabel* m_perDay = nullptr;
    UsageChart* m_chart = nullptr;
};

} // namespace ft
