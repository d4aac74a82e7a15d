// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrafficService.h"

#include "Clock.h"
#include "CounterSource.h"
#include "History.h"
#include "IniFile.h"
#include "SettingsStore.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QScopedValueRollback>
#include <QThread>
#include <QTimer>

#include <utility>

namespace ft {

TrafficService::TrafficService(Parts parts, QObject* parent)
    : QObject(parent), m_settings(parts.settings), m_history(parts.history), m_iniFile(parts.iniFile),
      m_clock(parts.clock), m_reporter(parts.reporter), m_source(std::move(parts.source)),
      m_counter(*m_source), m_view(std::make_shared<const TrafficView>())
{
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("tmrUpdate"));
    m_timer->setInterval(kUpdateInterval);
    connect(m_timer, &QTimer::timeout, this, &TrafficService::update);
    m_settingsNumber = SettingsStore(m_iniFile).historySaveNumber();
    m_lastNumber = m_settingsNumber;
}

TrafficService::~TrafficService() = default;

void TrafficService::start()
{
    if (m_stopped || m_timer->isActive()) {
        return;
    }
    update();
    m_timer->start();
}

bool TrafficService::isRunning() const
{
    return m_timer->isActive();
}

void TrafficService::update()
{
    // A message box opened by this update runs a nested event loop in which
    // the timer keeps firing; those ticks must not start a second update.
    if (m_inUpdate || m_stopped) {
        return;
    }
    const QScopedValueRollback<bool> busy(m_inUpdate, true);

    // The one reading of the clock for this update.
    const QDateTime now = m_clock.now();
    ErrorBoundary boundary(m_reporter, &m_updateFilter);
    TrafficTick tick;
    // The counting runs exactly once per update: it either completes,
    // periods and baseline together, or changes nothing.
    if (!boundary.step([&] { tick = m_counter.update(m_history, m_settings, now); })) {
        return;
    }
    m_updateFilter.clear();
    ++m_updates;
    emit counted(tick);

    bool sampled = false;
    if (++m_sinceSample >= kUpdatesPerSample) {
        m_sinceSample = 0;
        m_lastSpeed = m_sampler.tick(m_counter.downTicks(), m_counter.upTicks());
        sampled = true;
    }
    publish(tick, sampled);

    if (tick.interfaceFailure) {
        // The chosen interface is gone (a removed adapter, a closed link).
        // It is reported once; the counting goes on regardless.
        ErrorBoundary interfaceBoundary(m_reporter, &m_interfaceFilter);
        bool shown = false;
        interfaceBoundary.step([&] {
            if (!shown) {
                shown = true;
                throw *tick.interfaceFailure;
            }
        });
    } else if (!tick.readFailed) {
        m_interfaceFilter.clear();
    }

    emit updated();

    if (++m_sinceSave >= kUpdatesPerSave) {
        m_sinceSave = 0;
        saveHistory();
    }
}

void TrafficService::publish(const TrafficTick& tick, bool speedSampled)
{
    auto view = std::make_shared<TrafficView>();
    view->history = m_history;
    view->recvDelta = tick.recvDelta;
    view->sentDelta = tick.sentDelta;
    view->recvActive = tick.recvActive;
    view->sentActive = tick.sentActive;
    view->interfaceType = tick.interfaceType;
    view->interfaceFailure = tick.interfaceFailure;
    view->readFailed = tick.readFailed;
    view->speed = m_lastSpeed;
    view->speedSampled = speedSampled;
    view->number = m_updates;
    m_view = std::move(view);
}

bool TrafficService::saveHistory()
{
    const std::uint64_t number = takeSaveNumber();
    // The ledger first: a kill between the two writes leaves the ledger a
    // save ahead, holding the periods of that save, and the next start
    // brings settings.ini level with it (see UsageRecorder).
    emit savingHistory(number);
    const auto write = [this, number] {
        QString why;
        if (const int error = SettingsStore(m_iniFile).saveHistory(m_history, number, &why); error != 0)
            throw Failure(error, why);
    };
    bool saved = false;
    if (m_stopped) {
        // The end: retried for a few seconds without asking anyone, then
        // left to the ledger, which holds the same periods; the failure is
        // logged and shown once the saves are over.
        m_endFailure.reset();
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            try {
                write();
                saved = true;
                break;
            } catch (const Failure& failure) {
                m_endFailure = failure;
            }
            if (waited.elapsed() >= kEndRetryMs || !pauseBeforeRetry(kEndRetryPauseMs)) {
                break;
            }
        }
        if (!saved) {
            m_reporter.log(*m_endFailure);
        } else {
            m_endFailure.reset();
        }
    } else {
        // A settings file that cannot be written is reported once, not every
        // minute; the periods stay in memory and the next save tries again.
        ErrorBoundary boundary(m_reporter, &m_historyFilter);
        saved = boundary.step(write);
        if (saved) {
            m_historyFilter.clear();
        }
    }
    if (saved) {
        m_settingsNumber = number;
    }
    emit historySaved();
    return saved;
}

void TrafficService::hurry()
{
    m_hurried = true;
    emit hurryRequested();
}

bool TrafficService::pauseBeforeRetry(int ms)
{
    if (m_hurried) {
        return false;
    }
    // A nested loop returns at once when the application has been told to
    // quit: the elapsed time, not the loop, bounds the pause.
    QElapsedTimer paused;
    paused.start();
    while (!m_hurried && paused.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(std::max<qint64>(1, ms - paused.elapsed()), &loop, &QEventLoop::quit);
        connect(this, &TrafficService::hurryRequested, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!m_hurried && paused.elapsed() < ms) {
            QThread::msleep(20);
        }
    }
    return !m_hurried;
}

void TrafficService::saveNow()
{
    if (m_stopped) {
        return;
    }
    m_sinceSave = 0;
    saveHistory();
}

bool TrafficService::resetPeriod(int period, Prompt& prompt)
{
    bool reset = false;
    ErrorBoundary boundary(m_reporter);
    boundary.step([&] {
        switch (period) {
        case 1:
            reset = resetToday(m_history, prompt, m_clock);
            break;
        case 2:
            reset = resetMonth(m_history, prompt, m_clock);
            break;
        case 3:
            reset = resetLast(m_history, prompt, m_clock);
            break;
        case 4:
            reset = resetTotal(m_history, prompt, m_clock);
            break;
        default:
            break;
        }
    });
    if (reset) {
        saveHistory();
        // The same update's figures, with the period reset.
        auto view = std::make_shared<TrafficView>(*m_view);
        view->history = m_history;
        view->speedSampled = false;
        view->interfaceFailure.reset();
        m_view = std::move(view);
        emit updated();
    }
    return reset;
}

void TrafficService::shutDown()
{
    if (m_stopped) {
        return;
    }
    if (m_updates > 0) {
        // The reading the last update took is counted, and one taken now:
        // what crossed since then would otherwise be lost at every quit.
        update();
        const TrafficTick tick = m_counter.finish(m_history, m_clock.now());
        emit counted(tick);
        publish(tick, false);
        emit updated();
    }
    m_stopped = true;
    m_timer->stop();
    // The last save is always reported when it fails, even if the periodic
    // save failed the same way before: this is the last chance to keep it.
    m_historyFilter.clear();
    saveHistory();
    emit stopped();
}

} // namespace ft
