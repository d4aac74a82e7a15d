// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Network.h"
#include "PlanSettings.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace ft {

class ErrorReporter;
class IniFile;
class NetworkWatcher;
class PlanMonitor;
class PlanNotifier;
struct PlanAlert;

// True when the plan counts the traffic of this network on this interface.
bool planCoversNetwork(const PlanSettings& plan, const QString& interfaceName, const Network& network);

// The active metered connections no plan counts, as the line the tray tip
// shows ("metered: Hotspot"), or empty when there are none.
QString meteredTipNote(const NetworkWatcher& watcher, const PlanSettings& plan);

// What the program does about metered connections:
// - names those no plan counts in the tray tip (tipNoteChanged), and offers
//   once per network (remembered in settings.ini, [NETWORKS] Offered) to
//   start a plan for it: a click on the offer asks for the Data Plan page
//   (planRequested);
// - offers "Disconnect" in the plan's 100 % alert when the plan counts a
//   metered connection that is up, and on the user's click (only then) asks
//   NetworkManager to take that connection down; a failure is logged and
//   shown in a window that blocks nothing.
class MeteredNetworks : public QObject
{
    Q_OBJECT

public:
    static constexpr QLatin1String kDisconnectAction{"disconnect"};
    static constexpr QLatin1String kPlanAction{"start-plan"};

    MeteredNetworks(NetworkWatcher& watcher, const PlanMonitor& planMonitor, PlanNotifier& notifier,
                    IniFile& iniFile, ErrorReporter& reporter, QObject* parent = nullptr);
    ~MeteredNetworks() override;

    const QString& tipNote() const { return m_tipNote; }
    // The window that reported the last failure to disconnect, if open.
    QMessageBox* failureWindow() const { return m_failure; }

signals:
    void tipNoteChanged(const QString& note);
    // The user accepted the offer to start a plan for a metered network.
    void planRequested();

private:
    void update();
    QStringList actionsFor(const PlanAlert& alert);
    void onAction(const QString& key);
    void reportFailure(const QString& name, const QString& why);
    void offerPlans();

    NetworkWatcher& m_watcher;
    const PlanMonitor& m_planMonitor;
    PlanNotifier& m_notifier;
    IniFile& m_iniFile;
    ErrorReporter& m_reporter;
    QString m_tipNote;
    // The connections the last alert offered to take down.
    QList<Network> m_offered;
    QPointer<QMessageBox> m_failure;
};

} // namespace ft
