// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UsageRecorder.h"

#include "ErrorBoundary.h"
#include "IniFile.h"
#include "PlanMonitor.h"
#include "TrafficService.h"
#include "UsageLedger.h"

#include <QFileInfo>

namespace ft {

UsageRecorder::UsageRecorder(TrafficService& service, IniFile& iniFile, const Clock& clock,
                             ErrorReporter& reporter, QObject* parent)
    : QObject(parent), m_iniFile(iniFile), m_reporter(reporter),
      m_ledger(std::make_unique<UsageLedger>(QFileInfo(iniFile.path()).absolutePath() +
                                             QStringLiteral("/usage.db"))),
      m_planMonitor(std::make_unique<PlanMonitor>(*m_ledger, iniFile, clock))
{
    connect(&service, &TrafficService::counted, this, &UsageRecorder::record);
    connect(&service, &TrafficService::historySaved, this, &UsageRecorder::save);
    // The plan page shows what was wrong with its settings; the log keeps it
    // for a plan followed with no window open.
    for (const QString& problem : m_planMonitor->settingsProblem().split(u'\n', Qt::SkipEmptyParts)) {
        m_reporter.log(Failure(ErrInvalidData, problem));
    }
    // The plan follows every speed sample (once a second), not only the
    // minute's save: its figures agree with the periods at any moment and
    // its alerts come within seconds of a threshold.
    connect(&service, &TrafficService::updated, this, [this, &service] {
        if (service.view()->speedSampled) {
            m_planMonitor->updateLive();
        }
    });
    // The last figures of the applications, however few, at the end.
    connect(&service, &TrafficService::stopped, this, [this] {
        if (m_applications && m_applications->readNow()) {
            save();
            emit applicationsRead();
        }
    });
}

void UsageRecorder::start()
{
    m_planMonitor->refresh();
}

UsageRecorder::~UsageRecorder() = default;

void UsageRecorder::recordApplications(std::unique_ptr<AppTrafficSource> source, AppRecorder::Namer namer)
{
    m_applications = std::make_unique<AppRecorder>(*m_ledger, std::move(source), std::move(namer));
}

void UsageRecorder::setApplicationSource(AppSourceFactory makeSource, AppRecorder::Namer namer)
{
    m_makeAppSource = std::move(makeSource);
    m_appNamer = std::move(namer);
    followApplicationsSetting();
}

void UsageRecorder::followApplicationsSetting()
{
    const bool recorded = applicationsRecorded(m_iniFile);
    if (m_applications && !recorded) {
        // What the connections carried up to the switch is theirs (when
        // there is enough of it to be worth a reading).
        if (m_applications->readIfBusy())
            emit applicationsRead();
        m_applications.reset();
    } else if (!m_applications && recorded && m_makeAppSource) {
        recordApplications(m_makeAppSource(), m_appNamer);
    }
}

const QString& UsageRecorder::ledgerPath() const
{
    return m_ledger->path();
}

void UsageRecorder::record(const TrafficTick& tick)
{
    for (const TrafficTick::InterfaceDelta& delta : tick.interfaceDeltas) {
        auto kind = m_interfaceKinds.constFind(delta.name);
        if (kind == m_interfaceKinds.cend()) {
            kind = m_interfaceKinds.insert(delta.name, interfaceKindOf(delta.name, delta.type));
        }
        m_ledger->add(tick.when, delta.name, *kind, delta.received, delta.sent);
    }
    if (m_applications && m_applications->record(tick))
        emit applicationsRead();
}

void UsageRecorder::save()
{
    // Each failure is reported once: the ledger hands out every failure only
    // once until a save succeeds again.
    ErrorBoundary boundary(m_reporter);
    boundary.step([this] {
        // Switched off in the settings: what was read until now is filed,
        // nothing after it.
        if (m_applications && m_applications->readIfBusy())
            emit applicationsRead();
        followApplicationsSetting();
        m_ledger->save();
        m_planMonitor->refresh();
        const QString problem = m_ledger->takeProblem();
        if (!problem.isEmpty()) {
            throw Failure(ErrInvalidData, problem);
        }
    });
}

} // namespace ft
