// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "MeteredNetworks.h"

#include "DataPlan.h"
#include "Error.h"
#include "ErrorBoundary.h"
#include "IniFile.h"
#include "InterfaceKind.h"
#include "NetworkWatcher.h"
#include "PlanMonitor.h"
#include "PlanNotifier.h"

#include <QCoreApplication>

#include <algorithm>

namespace ft {

// Ties the metered connections among the watcher's active ones to the data plan. A change of the
// network or of the plan's status runs update(), which renews the tray tip note and offers a plan
// for metered networks the plan does not count. When an alert reports a used-up plan, actionsFor()
// gathers the metered networks the plan does count, and onAction() disconnects them if the user
// chooses so. A network is covered when an enabled plan counts either its key or its interface.
bool planCoversNetwork(const PlanSettings& plan, const QString& interfaceName, const Network& network)
{
    return plan.enabled && (planCountsNetwork(plan, network.key) ||
                            planCountsInterface(plan, interfaceName, interfaceKindOf(interfaceName, 0)));
}

QString meteredTipNote(const NetworkWatcher& watcher, const PlanSettings& plan)
{
    QStringList names;
    for (auto it = watcher.active().cbegin(); it != watcher.active().cend(); ++it) {
        // Two interfaces whose networks share a display name give one entry in the note.
        if (it->isMetered() && !planCoversNetwork(plan, it.key(), *it) && !names.contains(displayName(*it)))
            names.append(displayName(*it));
    }
    if (names.isEmpty())
        return QString();
    // Sorting makes the note depend on the names alone, so update() sees no change when the same
    // names come in another order.
    std::sort(names.begin(), names.end());
    return QCoreApplication::translate("ft::MeteredNetworks", "metered: %1")
        .arg(names.join(QStringLiteral(", ")));
}

namespace {

const QString kSection = QStringLiteral("NETWORKS");
const QString kOfferedKey = QStringLiteral("Offered");

} // namespace

MeteredNetworks::MeteredNetworks(NetworkWatcher& watcher, const PlanMonitor& planMonitor,
                                 PlanNotifier& notifier, IniFile& iniFile, ErrorReporter& reporter,
                                 QObject* parent)
    : QObject(parent), m_watcher(watcher), m_planMonitor(planMonitor), m_notifier(notifier),
      m_iniFile(iniFile), m_reporter(reporter)
{
    connect(&watcher, &NetworkWatcher::changed, this, &MeteredNetworks::update);
    connect(&planMonitor, &PlanMonitor::statusChanged, this, &MeteredNetworks::update);
    notifier.setActions([this](const PlanAlert& alert) { return actionsFor(alert); });
    connect(&notifier, &PlanNotifier::actionInvoked, this, &MeteredNetworks::onAction);
    connect(&watcher, &NetworkWatcher::deactivateFailed, this, &MeteredNetworks::reportFailure);
    // The first note is stored without a signal, as nobody can be connected during construction;
    // tipNoteChanged reports only later differences.
    m_tipNote = meteredTipNote(m_watcher, m_planMonitor.plan());
    offerPlans();
}

MeteredNetworks::~MeteredNetworks()
{
    // The box has no parent to delete it. If the user has already closed it, the QPointer is null
    // and the delete does nothing.
    delete m_failure.data();
}

void MeteredNetworks::update()
{
    const QString note = meteredTipNote(m_watcher, m_planMonitor.plan());
    if (note != m_tipNote) {
        m_tipNote = note;
        emit tipNoteChanged(note);
    }
    offerPlans();
}

void MeteredNetworks::offerPlans()
{
    // Networks' keys hold no white space, so a space separates them.
    QStringList offered =
        m_iniFile.ReadIniString(kSection, kOfferedKey, QString()).split(u' ', Qt::SkipEmptyParts);
    const PlanSettings& plan = m_planMonitor.plan();
    for (auto it = m_watcher.active().cbegin(); it != m_watcher.active().cend(); ++it) {
        if (!it->isMetered() || planCoversNetwork(plan, it.key(), *it) || offered.contains(it->key))
            continue;
        // Also keeps a second interface on the same network from bringing a second offer in this
        // loop.
        offered.append(it->key);
        // Remembered before it is shown: a failed write may cost the offer
        // its memory, never repeat it within this run.
        m_iniFile.WriteIniString(kSection, kOfferedKey, offered.join(u' '));
        m_notifier.notifyText(
            tr("%1 is a metered connection").arg(displayName(*it)),
            tr("No data plan counts its traffic. Start a plan for it on the Data Plan page."),
            {kPlanAction, tr("Start a plan")});
    }
}

// Builds the notification's buttons as a key followed by its label. Only a threshold alert of 100
// or more can get Disconnect: one at 80 returns no action, and one at 100 does so too unless a
// covered metered network is active. The list is cleared first, so the button acts on the networks
// of the latest alert asked about.
QStringList MeteredNetworks::actionsFor(const PlanAlert& alert)
{
    m_offered.clear();
    if (alert.kind != PlanAlert::Kind::Threshold || alert.threshold < 100)
        return {};
    const PlanSettings& plan = m_planMonitor.plan();
    for (auto it = m_watcher.active().cbegin(); it != m_watcher.active().cend(); ++it) {
        if (it->isMetered() && planCoversNetwork(plan, it.key(), *it))
            m_offered.append(*it);
    }
    if (m_offered.isEmpty())
        return {};
    return {kDisconnectAction, tr("Disconnect")};
}

void MeteredNetworks::onAction(const QString& key)
{
    if (key == kPlanAction) {
        emit planRequested();
        return;
    }
    if (key != kDisconnectAction)
        return;
    // Emptying m_offered before the loop means a repeated click finds nothing to disconnect, and
    // an alert arriving meanwhile cannot alter the list being walked.
    for (const Network& network : std::exchange(m_offered, {}))
        m_watcher.deactivate(network);
}

void MeteredNetworks::reportFailure(const QString& name, const QString& why)
{
    const QString text = tr("The connection %1 could not be disconnected: %2").arg(name, why);
    m_reporter.log(Failure(ErrNotAvailable, text));
    // One box serves successive failures: while it is open its text is replaced by the latest, and
    // the log keeps each one. Closing it deletes it and nulls the pointer, so the next failure
    // builds a new box.
    if (m_failure.isNull()) {
        m_failure = new QMessageBox(QMessageBox::Warning, tr("Disconnect"), QString(), QMessageBox::Ok);
        m_failure->setObjectName(QStringLiteral("frmDisconnectFailed"));
        m_failure->setWindowModality(Qt::NonModal);
        m_failure->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_failure->setText(text);
    m_failure->show();
}

} // namespace ft
