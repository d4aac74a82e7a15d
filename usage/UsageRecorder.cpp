// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UsageRecorder.h"

#include "ErrorBoundary.h"
#include "IniFile.h"
#include "PlanMonitor.h"
#include "SettingsStore.h"
#include "TrafficService.h"
#include "UsageLedger.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace ft {

namespace {

// A reason as a sentence of its own, so another can follow it.
QString sentence(QString text)
{
    if (!text.isEmpty() && !text.endsWith(u'.'))
        text += u'.';
    return text;
}

} // namespace

UsageRecorder::UsageRecorder(TrafficService& service, IniFile& iniFile, const Clock& clock,
                             ErrorReporter& reporter, QObject* parent)
    : UsageRecorder(service, iniFile, clock, reporter, nullptr, parent)
{
}

UsageRecorder::UsageRecorder(TrafficService& service, IniFile& iniFile, const Clock& clock,
                             ErrorReporter& reporter, std::unique_ptr<UsageLedger> ledger, QObject* parent)
    : QObject(parent), m_service(service), m_iniFile(iniFile), m_reporter(reporter),
      m_ledger(ledger && ledger->path() == ledgerPathBeside(iniFile.path())
                   ? std::move(ledger)
                   : std::make_unique<UsageLedger>(ledgerPathBeside(iniFile.path()))),
      m_planMonitor(std::make_unique<PlanMonitor>(*m_ledger, iniFile, clock))
{
    adoptRecovery();
    connect(&service, &TrafficService::counted, this, &UsageRecorder::record);
    m_planMonitor->setCurrentNetworks([this] { return currentNetworks(); });
    connect(&service, &TrafficService::savingHistory, this, &UsageRecorder::writeLedger);
    // A failure of the ledger is shown once settings.ini is written too, so
    // the periods never wait for an answer to the ledger's box.
    connect(&service, &TrafficService::historySaved, this, [this] {
        if (!m_service.stopping())
            reportProblem();
    });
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

void UsageRecorder::adoptRecovery()
{
    SaveMark mark;
    // A ledger that cannot be read now is reported by the first save.
    const bool ledgerRead = m_ledger->readMark(&mark);
    if (ledgerRead)
        m_service.raiseSaveNumber(mark.number);
    UsageLedger::Recovery recovery;
    QString why;
    if (!m_ledger->readRecovery(&recovery, false, &why)) {
        // A damaged recovery file is left where it is for a person to see.
        if (!why.isEmpty())
            m_reporter.log(Failure(ErrInvalidData, why));
        return;
    }
    const bool current = !ledgerRead || recovery.ledgerNumber < 0 ||
                         recovery.ledgerNumber == static_cast<std::int64_t>(mark.number);
    if (!current) {
        // The ledger was written after the file was: its bytes are in it.
        QFile::remove(m_ledger->recoveryPath());
        return;
    }
    m_ledger->readRecovery(&recovery, true, &why);
    m_recoveryHeld = true;
    m_service.raiseSaveNumber(recovery.mark.number);
    // Written while the ledger could not be read: it now names the save the
    // ledger is at, so a kill after the next save cannot add its bytes twice.
    if (ledgerRead && recovery.ledgerNumber < 0 && !m_ledger->writeRecovery(recovery.mark, &why))
        m_reporter.log(Failure(ErrInvalidData, why));
}

QList<NetworkRows::Who> UsageRecorder::currentNetworks() const
{
    QList<NetworkRows::Who> current;
    if (!m_networkOf)
        return current;
    for (auto it = m_interfaceKinds.cbegin(); it != m_interfaceKinds.cend(); ++it) {
        if (it.value() != InterfaceKind::Loopback)
            current.append(m_networkOf(it.key()));
    }
    return current;
}

void UsageRecorder::start()
{
    // A ledger not made yet is made here, so that the first save only
    // writes; one that cannot be made is reported by that save.
    m_ledger->make();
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
        // The network active on the interface at this update takes all of
        // this update's bytes: a switch splits the traffic at the update
        // where it was seen.
        if (m_networkOf && (delta.received != 0 || delta.sent != 0)) {
            const NetworkRows::Who who = m_networkOf(delta.name);
            m_ledger->addNetwork(tick.when, who, delta.name, delta.received, delta.sent);
            NetworkTotal& total =
                m_networkTotals[who.key.isEmpty() ? QString(NetworkRows::kUnknownKey) : who.key];
            total.name = who.name;
            total.received += delta.received;
            total.sent += delta.sent;
        }
    }
    if (m_applications && m_applications->record(tick))
        emit applicationsRead();
}

void UsageRecorder::save()
{
    writeLedger(m_service.takeSaveNumber());
    if (!m_service.stopping())
        reportProblem();
}

void UsageRecorder::takeApplications()
{
    // Switched off in the settings: what was read until now is filed,
    // nothing after it.
    if (m_applications && m_applications->readIfBusy())
        emit applicationsRead();
    followApplicationsSetting();
}

bool UsageRecorder::writeOnce(std::uint64_t number)
{
    const SaveMark mark{number, m_service.settingsSaveNumber(),
                        SettingsStore::historyText(m_service.history())};
    if (m_ledger->save(mark)) {
        if (m_recoveryHeld &&
            (!QFile::remove(m_ledger->recoveryPath()) && QFileInfo::exists(m_ledger->recoveryPath())))
            m_reporter.log(Failure(ErrInvalidData,
                                   QStringLiteral("The recovery file %1 could not be removed; its bytes are "
                                                  "in the usage ledger now and will not be added again.")
                                       .arg(m_ledger->recoveryPath())));
        m_recoveryHeld = false;
        m_recoveryFailure.clear();
        return true;
    }
    // What could not be written is kept beside the ledger too, so a kill
    // before the next save loses none of it.
    QString why;
    if (m_ledger->writeRecovery(mark, &why)) {
        m_recoveryHeld = true;
        m_recoveryFailure.clear();
    } else {
        m_recoveryFailure = why;
    }
    return false;
}

void UsageRecorder::writeLedger(std::uint64_t number)
{
    if (m_service.stopping()) {
        writeLedgerAtEnd(number);
        return;
    }
    try {
        takeApplications();
    } catch (const Failure& failure) {
        m_reporter.log(failure);
    }
    writeOnce(number);
    m_planMonitor->refresh();
}

void UsageRecorder::reportProblem()
{
    // Each failure is reported once: the ledger hands out every failure only
    // once until a save succeeds again. Retry writes the ledger again.
    ErrorBoundary boundary(m_reporter);
    bool first = true;
    boundary.step([this, &first] {
        if (!first) {
            writeLedger(m_service.takeSaveNumber());
        }
        first = false;
        QString problem = sentence(m_ledger->takeProblem());
        if (problem.isEmpty()) {
            return;
        }
        problem += m_recoveryFailure.isEmpty()
                       ? QStringLiteral(" The bytes not written wait in memory and in %1.")
                             .arg(m_ledger->recoveryPath())
                       : QStringLiteral(" The bytes not written wait in memory; they could not be kept in "
                                        "%1 either (%2).")
                             .arg(m_ledger->recoveryPath(), m_recoveryFailure);
        throw Failure(ErrInvalidData, problem);
    });
}

void UsageRecorder::writeLedgerAtEnd(std::uint64_t number)
{
    try {
        takeApplications();
    } catch (const Failure& failure) {
        m_reporter.log(failure);
    }
    // Retried for a few seconds without asking anyone (a locked or busy
    // ledger frees up), once only after an end save that failed already.
    QElapsedTimer waited;
    waited.start();
    bool written = false;
    for (;;) {
        written = writeOnce(number);
        if (written || m_endTried || waited.elapsed() >= TrafficService::kEndRetryMs ||
            !m_service.pauseBeforeRetry(TrafficService::kEndRetryPauseMs))
            break;
    }
    m_endTried = true;
    m_ledger->takeProblem();
    if (written) {
        m_endFailure.reset();
        return;
    }
    QString text = sentence(m_ledger->lastFailure());
    text +=
        m_recoveryFailure.isEmpty()
            ? QStringLiteral(" What it could not take was kept in %1 and goes into the ledger at the next "
                             "start.")
                  .arg(m_ledger->recoveryPath())
            : QStringLiteral(" What it could not take could not be kept in %1 either (%2): that traffic "
                             "is missing from the usage history.")
                  .arg(m_ledger->recoveryPath(), m_recoveryFailure);
    m_endFailure = Failure(ErrInvalidData, text);
    m_reporter.log(*m_endFailure);
}

std::unique_ptr<UsageLedger> levelSettingsWithLedger(const QString& settingsPath, ErrorReporter& reporter)
{
    auto kept = std::make_unique<UsageLedger>(ledgerPathBeside(settingsPath));
    // A first start, or a settings file removed on purpose: nothing to level.
    if (!QFileInfo(settingsPath).isFile())
        return kept;
    UsageLedger& ledger = *kept;
    IniFile ini(settingsPath);
    SettingsStore store(ini);
    const std::uint64_t settingsNumber = store.historySaveNumber();
    SaveMark mark;
    bool known = ledger.readMark(&mark);
    UsageLedger::Recovery recovery;
    QString why;
    if (ledger.readRecovery(&recovery, false, &why) &&
        (!known || recovery.ledgerNumber < 0 ||
         recovery.ledgerNumber == static_cast<std::int64_t>(mark.number))) {
        mark = recovery.mark;
        known = true;
    }
    // Only a later save made over the very file on disk: a settings file
    // put back from a backup, or one of another history, is left alone.
    if (!known || mark.number <= settingsNumber || mark.settings != settingsNumber || mark.periods.isEmpty())
        return kept;
    // The file may hold those periods already (a save of the ledger alone
    // came last): then it is not written again.
    bool same = true;
    for (const QString& line : mark.periods.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && ini.ReadIniString(QString::fromLatin1(SettingsStore::kHistory), line.left(equals),
                                            QString()) != line.mid(equals + 1)) {
            same = false;
            break;
        }
    }
    if (same)
        return kept;
    QString failure;
    if (store.restoreHistory(mark.periods, mark.number, &failure) != 0)
        reporter.log(Failure(ErrNotAvailable, failure));
    return kept;
}

} // namespace ft
