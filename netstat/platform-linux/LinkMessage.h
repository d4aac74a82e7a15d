// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// One RTM_NEWLINK message of the kernel turned into the row fields it holds.

#include "IfTableSource.h"

#include <linux/if.h>
#include <linux/netlink.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ft::nl {

// What a link message says beyond the row's own fields. The pointers point
// into the message and live as long as it does.
struct LinkFacts
{
    const char* name = nullptr;
    const char* alias = nullptr;
    std::string_view kind; // veth, bridge, tun ...; empty for hardware
    unsigned short arphrd = 0;
    unsigned int flags = 0;
    std::uint8_t kernelState = IF_OPER_UNKNOWN;
};

// Fills index, MTU, physical address, admin and operational status and the
// counters of row from the message, each field the message lacks or gives
// in a wrong size staying at its default. The counters are the low 32 bits
// of the kernel's 64-bit ones. Returns false (row untouched) when the message
// is too short to be a link at all.
bool readLinkMessage(const nlmsghdr* nlh, IfRow& row, LinkFacts& facts);

// The IANA ifType code of a link of the given ARP hardware type; an Ethernet
// link is told apart as wireless by its sysfs entries, so this touches the
// file system for those.
std::uint32_t interfaceType(unsigned short arphrd, const std::string& name);

} // namespace ft::nl
