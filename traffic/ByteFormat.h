// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

namespace ft {

// Every amount of data the program shows goes through this file, so the same
// bytes read the same in every window, the tray tip, the overlay, the
// notifications and the report. There are three forms, each for one kind of
// figure:
//
//  - traffic: what was received or sent. Powers of 1024, the unit words of the
//    main window ("Bytes", "KB", "MB", "GB"), e.g. "924.7 MB".
//  - plan: an amount measured against a provider's allowance. Providers sell
//    in powers of 1000, so these figures use them, with the unit named
//    ("kB", "MB", "GB", "TB"), e.g. "969.6 MB"; the plan's page says so.
//  - speed: KB/s, MB/s or GB/s, powers of 1024 as the traffic.
//
// All three write the locale's decimal separator and no thousands separator.

// The number and the unit word of an amount of traffic, with the unit chosen
// by powers of 1024 from the absolute value; the number keeps the sign.
// Always used as a pair on the same value.
//
//   below 1 KB   the amount itself, no grouping and no forced decimals   "Bytes"
//   below 1 MB   kilobytes, whole, halves away from zero                 "KB"
//   below 1 GB   megabytes, one decimal, halves away from zero           "MB"
//   otherwise    gigabytes, one decimal (there is no larger unit)        "GB"
QString FormatBytes(double dblBytes, const QLocale& locale = QLocale());
QString BytesUnit(double dblBytes);

// The number and the unit together, as everything outside the main window's
// own number fields shows an amount of traffic: "924.7 MB".
QString trafficAmount(double bytes, const QLocale& locale = QLocale());

// An amount in the provider's units (1 kB = 1000 bytes): whole bytes below
// 1 kB, else two decimals below ten units and one from there ("9.70 GB",
// "969.6 MB"). Large amounts go on in TB.
QString planAmount(std::uint64_t bytes, const QLocale& locale = QLocale());

// A speed in KB/s scaled to the largest of KB/s, MB/s and GB/s that keeps
// the number at one or more: one decimal, a whole number of KB/s without
// it ("4 KB/s", "12.5 KB/s", "187.8 MB/s").
QString speedAmount(double kbPerSecond, const QLocale& locale = QLocale());

} // namespace ft
