// SPDX-FileCopyrightText: 2026 The nwSysTray authors
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "mCallback.h"

#include "SysTrayObject.h"

namespace nwsystray {

// The hook is a child of its SysTray, so Qt deletes it together with that object.
mCallback::mCallback(SysTray* target) : QObject(target), m_target(target) {}

bool mCallback::HookWindowProc(QObject* watched, QEvent* event)
{
    // With the SysTray gone, false leaves the event to the window.
    if (!m_target)
        return false;
    return m_target->TrayWindowProc(watched, event);
}

bool mCallback::eventFilter(QObject* watched, QEvent* event)
{
    return HookWindowProc(watched, event);
}

} // namespace nwsystray
