// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <cstdint>

namespace ft {

// What kind of link an interface is, for the "hardware only" views.
enum class InterfaceKind : int
{
    Hardware = 0, // a network adapter of the machine (it has a device in sysfs)
    Virtual = 1,  // a bridge, tunnel, veth, VPN or other software link
    Loopback = 2,
};

QString interfaceKindName(InterfaceKind kind);
InterfaceKind interfaceKindFromName(const QString& name, bool* ok = nullptr);
InterfaceKind interfaceKindFromCode(int code);

// The kind of a live link: loopback by its interface type code (24), hardware
// when /sys/class/net/<name>/device exists, virtual otherwise.
InterfaceKind interfaceKindOf(const QString& interfaceName, std::int32_t interfaceType);

} // namespace ft
