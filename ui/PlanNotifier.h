// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DataPlan.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

namespace ft {

// Gives the data plan's alerts as desktop notifications through the
// notification service of the session bus. Where no service answers, the
// alert is shown in a small window instead, which does not block the program
// and is reused while it is open.
class PlanNotifier : public QObject
{
    Q_OBJECT

public:
    explicit PlanNotifier(QObject* parent = nullptr);
    ~PlanNotifier() override;

    void notify(const PlanAlert& alert);

    // The window shown when no service answered (nullptr while none is).
    QMessageBox* fallbackWindow() const { return m_fallback; }

signals:
    // The alert has been handed over: to the service (delivered true) or to
    // the window (false).
    void shown(bool delivered);

private:
    void showWindow(const QString& summary, const QString& body);

    QPointer<QMessageBox> m_fallback;
};

} // namespace ft
