// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DataPlan.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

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
    // A notification of the program's own beside the plan's alerts, with
    // actions (key and label for each) whose clicks come as actionInvoked().
    void notifyText(const QString& summary, const QString& body, const QStringList& actions);

    // The actions an alert offers in its notification, as the service takes
    // them: a key and its label for each (empty for none). A click on one
    // is announced by actionInvoked(); nothing is done without it.
    using ActionsFor = std::function<QStringList(const PlanAlert&)>;
    void setActions(ActionsFor actionsFor) { m_actionsFor = std::move(actionsFor); }

    // The window shown when no service answered (nullptr while none is).
    QMessageBox* fallbackWindow() const { return m_fallback; }

signals:
    // The alert has been handed over: to the service (delivered true) or to
    // the window (false).
    void shown(bool delivered);
    // The user clicked the action key in one of this program's alerts.
    void actionInvoked(const QString& key);

private slots:
    void onActionInvoked(uint id, const QString& key);

private:
    void send(const QString& summary, const QString& body, const QStringList& actions, uchar urgency);
    void showWindow(const QString& summary, const QString& body);

    QPointer<QMessageBox> m_fallback;
    ActionsFor m_actionsFor;
    // The notifications given that offer actions.
    QSet<uint> m_withActions;
};

} // namespace ft
