// SPDX-FileCopyrightText: 2026 The nwSysTray authors
// SPDX-License-Identifier: LGPL-3.0-or-later

// The mouse messages of the tray icon, as the bound window receives them.
#pragma once

#include <QEvent>

namespace nwsystray {

// Mouse message codes over the icon; they travel in TrayMessageEvent::lParam().
enum TrayMouseMessage : int
{
    WM_MOUSEMOVE = 0x200,
    WM_LBUTTONDOWN = 0x201,
    WM_LBUTTONUP = 0x202,
    WM_LBUTTONDBLCLK = 0x203,
    WM_RBUTTONDOWN = 0x204,
    WM_RBUTTONUP = 0x205,
    WM_RBUTTONDBLCLK = 0x206,
    WM_MBUTTONDOWN = 0x207,
    WM_MBUTTONUP = 0x208,
    WM_MBUTTONDBLCLK = 0x209,
};

// The callback message the icon's record names.
inline constexpr int kTrayCallbackMessage = WM_MOUSEMOVE;

// Sent to the window named in the icon's record for each mouse message over the
// icon. A separate event type keeps the window's own mouse moves apart from the
// icon's, so a move over the window can never pass for a click on the icon.
// The event names the icon it comes from: two icons may be bound to windows of
// one process (even to one window), and each handles only its own messages.
class TrayMessageEvent : public QEvent
{
public:
    TrayMessageEvent(const void* source, int lParam) : QEvent(eventType()), m_source(source), m_lParam(lParam)
    {
    }

    // The tray host connection of the icon that was clicked.
    const void* source() const { return m_source; }
    int lParam() const { return m_lParam; }

    static QEvent::Type eventType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

private:
    const void* m_source;
    int m_lParam;
};

} // namespace nwsystray
