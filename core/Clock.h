// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>

namespace ft {

// Every decision that depends on the date (day and month rollover, log
// retention, defaults of the stored periods) asks a Clock, so tests can move
// time across midnight, month ends and backwards.
class Clock
{
public:
    virtual ~Clock() = default;
    // The present local date and time.
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that stands still until it is moved: for tests.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start = {}) : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& when) { m_now = when; }
    void advanceSecs(qint64 secs) { m_now = m_now.addSecs(secs); }

private:
    QDateTime m_now;
};

} // namespace ft
