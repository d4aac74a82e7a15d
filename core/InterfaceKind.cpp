// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "InterfaceKind.h"

#include <QFileInfo>

namespace ft {

QString interfaceKindName(InterfaceKind kind)
{
    switch (kind) {
    case InterfaceKind::Hardware:
        return QStringLiteral("hardware");
    case InterfaceKind::Loopback:
        return QStringLiteral("loopback");
    // Leaves the switch for the shared return below, so a number cast from outside the enumeration
    // is also named "virtual".
    case InterfaceKind::Virtual:
        break;
    }
    return QStringLiteral("virtual");
}

InterfaceKind interfaceKindFromName(const QString& name, bool* ok)
{
    for (const InterfaceKind kind :
         {InterfaceKind::Hardware, InterfaceKind::Virtual, InterfaceKind::Loopback}) {
        // Comparing with interfaceKindName keeps both directions in step. The match is exact, so
        // "Hardware" with a capital is unknown.
        if (name == interfaceKindName(kind)) {
            if (ok)
                *ok = true;
            return kind;
        }
    }
    if (ok)
        *ok = false;
    // An unknown name gives the same kind as "virtual"; only ok tells the two apart.
    return InterfaceKind::Virtual;
}

// The cases repeat the enumeration's numbers, and 1 and every unlisted code, such as 7 or -1,
// become Virtual.
InterfaceKind interfaceKindFromCode(int code)
{
    switch (code) {
    case 0:
        return InterfaceKind::Hardware;
    case 2:
        return InterfaceKind::Loopback;
    default:
        return InterfaceKind::Virtual;
    }
}

InterfaceKind interfaceKindOf(const QString& interfaceName, std::int32_t interfaceType)
{
    constexpr std::int32_t kLoopbackType = 24;
    if (interfaceType == kLoopbackType)
        return InterfaceKind::Loopback;
    // The name becomes one step of a sysfs path, so an empty name or one with a slash would test
    // some other path.
    if (!interfaceName.isEmpty() && !interfaceName.contains(QLatin1Char('/')) &&
        QFileInfo::exists(QStringLiteral("/sys/class/net/") + interfaceName + QStringLiteral("/device")))
        return InterfaceKind::Hardware;
    return InterfaceKind::Virtual;
}

} // namespace ft
