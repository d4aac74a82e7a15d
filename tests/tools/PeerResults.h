// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the far end of the tests' connections (app_peer) wrote: a line
// "<received> <sent>" for each connection as it closed.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdint>

namespace ft::test {

struct PeerSums
{
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    int connections = 0;
};

// The sums over every connection in the file (none when it is not there).
inline PeerSums readPeerResults(const QString& file)
{
    PeerSums sums;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return sums;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 2)
            continue;
        sums.received += fields[0].toULongLong();
        sums.sent += fields[1].toULongLong();
        ++sums.connections;
    }
    return sums;
}

// The figures of the first connection to close.
inline PeerSums firstPeerResult(const QString& file)
{
    PeerSums sums;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return sums;
    const QList<QByteArray> fields = f.readLine().trimmed().split(' ');
    if (fields.size() == 2)
        sums = {fields[0].toULongLong(), fields[1].toULongLong(), 1};
    return sums;
}

} // namespace ft::test
