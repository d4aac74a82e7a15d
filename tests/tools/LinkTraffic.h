// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Traffic over a VethRig while its links come and go, and the kernel's own
// view of it, for the tests whose counting must follow the kernel exactly.

#include "Netns.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

namespace ft::test {

// The kernel's counters of the live links of namespace A, read after each
// of the counting's updates: nothing sends while they are read, so each
// reading is the counters the update's own reading saw.
class LinkSnapshots
{
public:
    explicit LinkSnapshots(const VethRig& rig);

    // The links read, lo and pair 0 at first; the script keeps it up to date.
    QSet<QString> live;

    // Reads the counters of the live links.
    bool take(QString* error);
    qsizetype size() const { return m_seen.size(); }

    // Received and sent bytes per link, between consecutive readings of it,
    // from the first reading up to reading last (all of them when -1).
    QMap<QString, std::pair<std::uint64_t, std::uint64_t>> growth(qsizetype last = -1) const;

private:
    const VethRig& m_rig;
    QList<QMap<QString, LinkCounters>> m_seen;
};

// Datagrams both ways over pair 0, then over pair 1, which appears with
// traffic before its first reading, then over pair 2, which appears as pair 1
// goes away with traffic no reading saw. Calls update() after each burst
// (the counting's update, then snapshots.take()), and checkpoint(), when
// given, once pair 0 and once pair 1 have carried their share. Returns false
// with error set at the first step that fails.
bool linksComeAndGo(VethRig& rig, LinkSnapshots& snapshots, const std::function<bool()>& update,
                    QString* error, const std::function<bool()>& checkpoint = {});

} // namespace ft::test
