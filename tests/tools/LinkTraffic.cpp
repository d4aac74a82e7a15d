// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LinkTraffic.h"

namespace ft::test {

// Keeps only a reference to the rig, which must outlive this object. The set starts with loopback
// and the link of pair 0, the pair that VethRig::create() sets up.
LinkSnapshots::LinkSnapshots(const VethRig& rig) : live{QStringLiteral("lo"), VethRig::linkA(0)}, m_rig(rig)
{
}

bool LinkSnapshots::take(QString* error)
{
    // Filled on the side and appended only once every live link was read, so a failed reading
    // leaves the earlier ones as they were.
    QMap<QString, LinkCounters> counters;
    for (const QString& link : std::as_const(live)) {
        if (!m_rig.a().linkCounters(link, counters[link], error))
            return false;
    }
    m_seen.append(counters);
    return true;
}

// Adds up the differences between neighbouring readings. A link counts only where both readings
// have it, so its first one is just a baseline: rxBytes of 100, 250 and 400 give 300 received. A
// last that is given must be below size().
QMap<QString, std::pair<std::uint64_t, std::uint64_t>> LinkSnapshots::growth(qsizetype last) const
{
    // With no readings this gives -1, the loop is skipped and the result is empty.
    if (last < 0)
        last = m_seen.size() - 1;
    QMap<QString, std::pair<std::uint64_t, std::uint64_t>> grown;
    for (qsizetype k = 1; k <= last; ++k) {
        for (auto it = m_seen[k].cbegin(); it != m_seen[k].cend(); ++it) {
            const auto before = m_seen[k - 1].constFind(it.key());
            if (before != m_seen[k - 1].cend()) {
                grown[it.key()].first += it->rxBytes - before->rxBytes;
                grown[it.key()].second += it->txBytes - before->txBytes;
            }
        }
    }
    return grown;
}

bool linksComeAndGo(VethRig& rig, LinkSnapshots& snapshots, const std::function<bool()>& update,
                    QString* error, const std::function<bool()>& checkpoint)
{
    const auto send = [&](int n, bool towardsB, int count, int bytes) {
        return rig.send(n, towardsB, count, bytes, error);
    };
    // Keeps the more exact message a rig call has left and names the step only when there is none,
    // so the caller's string should be empty at the start.
    const auto failed = [&](const char* step) {
        if (error && error->isEmpty())
            *error = QString::fromLatin1(step);
        return false;
    };

    if (!update())
        return failed("the first update failed");
    if (!send(0, true, 5, 200) || !update())
        return failed("pair 0, first burst");
    if (!send(0, true, 20, 1000) || !send(0, false, 10, 500) || !update())
        return failed("pair 0, second burst");
    if (checkpoint && !checkpoint())
        return failed("the checkpoint after pair 0 failed");

    // A second pair appears with traffic before its first reading.
    if (!rig.addPair(1, error) || !send(1, true, 7, 1400))
        return failed("pair 1 did not come");
    // Must come before update(), whose reading covers just the links in this set.
    snapshots.live.insert(VethRig::linkA(1));
    if (!update())
        return failed("pair 1, first update");
    if (!send(1, true, 30, 1200) || !send(1, false, 3, 64) || !send(0, true, 1, 1) || !update())
        return failed("pair 1, second burst");
    if (!send(1, false, 11, 900) || !update())
        return failed("pair 1, third burst");
    if (checkpoint && !checkpoint())
        return failed("the checkpoint after pair 1 failed");

    // It goes away with traffic that no reading saw, while another comes.
    if (!send(1, true, 50, 1400) || !rig.removePair(1, error))
        return failed("pair 1 did not go");
    // A link left in the set after its removal would make the next reading fail, as ip cannot show
    // a device that is gone.
    snapshots.live.remove(VethRig::linkA(1));
    if (!rig.addPair(2, error))
        return failed("pair 2 did not come");
    snapshots.live.insert(VethRig::linkA(2));
    if (!send(2, true, 9, 300) || !update())
        return failed("pair 2, first burst");
    // The payload from B grows by round: 0, 100, 200 and 300 bytes, so the first round sends empty
    // datagrams. The second update of a round sees new traffic on pair 0 alone.
    for (int i = 0; i < 4; ++i) {
        if (!send(2, true, 5 + i, 800) || !send(0, false, 2, 100 * i) || !update() || !send(0, true, 1, 10) ||
            !update())
            return failed("pairs 2 and 0, a round");
    }
    // Counts the last reading with traffic.
    if (!update())
        return failed("the last update failed");
    return true;
}

} // namespace ft::test
