// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "LedgerLayout.h"

#include <QString>

struct sqlite3;

namespace ft::UsageSchema {

// The layout of usage.db, by PRAGMA user_version:
//   0  an empty file: the tables are created.
//   1  interfaces(id, name, kind), hours(hour yyyymmddhh, interface,
//      received, sent) and days(day yyyymmdd, interface, received, sent).
//   2  adds applications(id, key, name, icon), app_hours(hour, application,
//      loopback, received, sent) and app_days(day, application, loopback,
//      received, sent): the TCP payload of each application, and the rest
//      of the counted traffic under the key "*other", apart for connections
//      within the machine (loopback 1) and over the network (loopback 0).
//   3  adds saves(id 1, number, settings, periods): the mark of the last
//      save written, its number, the number settings.ini had on disk then
//      and the periods that save gave settings.ini (the HYSTORY section as
//      key=value lines), so a start can bring the two files level.
//   4  adds networks(id, key, name, type, uuid, ssid), net_hours(hour,
//      network, interface, received, sent) and net_days(day, network,
//      interface, received, sent): each interface's bytes filed under the
//      network it was on at each update.
// A newer version than the program knows is left untouched.
constexpr int kVersion = ledger::kVersion;

enum class Check
{
    Ready,    // open for writing at the present version
    Damaged,  // not a ledger, or one that fails its check: to be set aside
    Unusable, // a valid ledger this program must not write (newer version)
};

// Switches the connection to write-ahead logging, checks the file and brings
// its layout to kVersion, each migration step in its own transaction.
Check prepareForWriting(sqlite3* db, QString* why);

// The version stored in the file, or -1 when it cannot be read.
int storedVersion(sqlite3* db);

// Why the ledger at path (or one of the journal files beside it) must not be
// handed to SQLite, or an empty text when it may: SQLite opens by name and
// would wait for good on a FIFO, read a device, or make a ledger of an empty
// file that a link planted under the ledger's name points to.
QString unsafeFile(const QString& path);
// The flags to open path with: a ledger that is not a link is opened without
// following one, so a link swapped in after the check is not followed either.
int openFlags(const QString& path, int flags);

} // namespace ft::UsageSchema
