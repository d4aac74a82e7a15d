// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AppIdentity.h"
#include "AppTrafficSource.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace ft {

class IniFile;
class UsageLedger;
struct TrafficTick;

// Whether the settings file lets the program keep a record of applications
// ([APPLICATIONS] Record, on unless set to 0).
bool applicationsRecorded(IniFile& iniFile);

// Files each application's traffic in the ledger beside the interfaces'.
// The connections are read every few seconds rather than on every update:
// a reading costs far more than the interface counters, and a connection's
// bytes are counted exactly whenever they are read. What the interfaces
// counted beyond the applications' payload between two readings is filed
// as the rest ("Other"), apart for traffic within the machine and over the
// network, so the applications and the rest add up to the interfaces'
// total.
class AppRecorder
{
public:
    // About five seconds at four updates a second. One reading costs some
    // 5 ms of CPU at 100 connections and 26 ms at 10,000 (bench_appsource;
    // most of it is the kernel walking its table of connections, which it
    // does whatever their number), so the source stays near 0.1 to 0.5 % of
    // one core; a connection's bytes are exact whenever it is read.
    static constexpr int kUpdatesPerReading = 20;
    // A machine that hardly uses the network is read at most every five
    // minutes: the reading's fixed cost would otherwise double the idle
    // program's, and the bytes it would attribute are few.
    static constexpr int kIdleUpdatesPerReading = 4 * 60 * 5;
    static constexpr std::uint64_t kBusyBytes = 16 * 1024; // since the last reading

    using Namer = std::function<QHash<std::uint64_t, AppIdentity>(const QList<std::uint64_t>&)>;

    AppRecorder(UsageLedger& ledger, std::unique_ptr<AppTrafficSource> source, Namer namer);
    ~AppRecorder();

    // One counted update: adds its bytes to the interfaces' side and reads
    // the connections every kUpdatesPerReading updates.
    // Returns true when the update took a reading.
    bool record(const TrafficTick& tick);
    // Reads the connections now and files what they and the interfaces
    // counted since the last reading. Returns true when a reading was filed.
    bool readNow();
    // The same when the interfaces counted kBusyBytes since the last
    // reading (before a minute save).
    bool readIfBusy();

    // Each application's bytes since the start, by key; at most
    // kTotalsKept keys, later ones added together under kMoreKey, so a
    // scraper's label values stay bounded however many programs come and go.
    static constexpr std::size_t kTotalsKept = 100;
    static constexpr QLatin1String kMoreKey{"*more"};
    const std::map<QString, std::pair<std::uint64_t, std::uint64_t>>& totals() const { return m_totals; }

    // Names the cgroups of the running system's hierarchy.
    static Namer systemNamer();

private:
    struct Balance
    {
        std::uint64_t interfacesReceived = 0;
        std::uint64_t interfacesSent = 0;
        // The applications' payload counted beyond the interfaces' bytes
        // (the readings of the two do not fall at the same instant); taken
        // off the next rest rather than lost.
        std::uint64_t aheadReceived = 0;
        std::uint64_t aheadSent = 0;
    };

    UsageLedger& m_ledger;
    std::unique_ptr<AppTrafficSource> m_source;
    Namer m_namer;
    std::array<Balance, 2> m_balance; // [0] network, [1] loopback
    QDateTime m_lastWhen;
    std::vector<CgroupGrowth> m_growth;
    std::map<QString, std::pair<std::uint64_t, std::uint64_t>> m_totals;
    int m_sinceReading = 0;
    bool m_stocked = false;
};

} // namespace ft
