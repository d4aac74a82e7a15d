// SPDX-FileCopyrightText: 2026 The nwSysTray authors
// SPDX-License-Identifier: LGPL-3.0-or-later

// The state the component keeps for its icon in the notification area.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace nwsystray {

inline constexpr quint32 NIF_MESSAGE = 1;
inline constexpr quint32 NIF_ICON = 2;
inline constexpr quint32 NIF_TIP = 4;

// Longest tip the record holds, in bytes of UTF-8 (room for a terminating NUL
// in the classic 64-byte field).
inline constexpr int kTipBytes = 63;

struct NotifyRecord
{
    quint32 cbSize = 0;
    QPointer<QWidget> hWnd; // the window that receives the icon's messages
    quint32 uID = 0;
    quint32 uFlags = 0; // which fields the last call to the host carried
    quint32 uCallbackMessage = 0;
    qint64 hIcon = 0; // cache key of the picture last handed over
    QByteArray szTip; // UTF-8, at most kTipBytes
};

// The tip as the record keeps it: UTF-8 cut to kTipBytes without splitting a
// character.
QByteArray cutTip(const QString& tip);

} // namespace nwsystray
