// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Reading the counter tables of /proc/net/snmp and /proc/net/sockstat.
//
// /proc/net/snmp holds each protocol as two lines with the same prefix: the
// field names, then the values ("Tcp: RtoAlgorithm RtoMin ..." and
// "Tcp: 1 200 ..."). Kernels add and drop fields over time, so values are
// always matched to their names, never taken by position.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ft::snmp {

// One wanted field of a section and where its value goes.
struct Field
{
    std::string_view name;
    std::uint32_t* target;
};

// Stores the value of every wanted field that the section (e.g. "Tcp")
// has; fields the section lacks are left alone. Returns 0, or ENODATA when
// the section or its value line is missing, EBADMSG when the value line does
// not match the name line.
int readSection(std::string_view text, std::string_view section, const Field* fields, std::size_t fieldCount);

template <std::size_t N>
int readSection(std::string_view text, std::string_view section, const Field (&fields)[N])
{
    return readSection(text, section, fields, N);
}

// The value after key in the line of section in /proc/net/sockstat text
// ("TCP: inuse 5 orphan 0 tw 2 ..."). Returns false when there is none.
bool sockstatValue(std::string_view text, std::string_view section, std::string_view key,
                   std::uint32_t& value);

} // namespace ft::snmp
