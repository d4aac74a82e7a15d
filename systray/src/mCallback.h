// SPDX-FileCopyrightText: 2026 The nwSysTray authors
// SPDX-License-Identifier: LGPL-3.0-or-later

// The hook that routes the messages of a hooked window to the SysTray that
// handles them. Each SysTray owns one; it sits on the bound window as an event
// filter while that SysTray's icon is shown. There is no process-wide target:
// with several icons in one process each hook hands the window's events to its
// own SysTray, which keeps only the messages of its own icon.
#pragma once

#include <QObject>
#include <QPointer>

namespace nwsystray {

class SysTray;

class mCallback : public QObject
{
    Q_OBJECT
public:
    explicit mCallback(SysTray* target);

    SysTray* hookTarget() const { return m_target; }

    // Hands every event of the hooked window to the target's TrayWindowProc
    // and returns its answer (false lets the window handle the event as usual).
    bool HookWindowProc(QObject* watched, QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<SysTray> m_target;
};

} // namespace nwsystray
