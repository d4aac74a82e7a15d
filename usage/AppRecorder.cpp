// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppRecorder.h"

#include "IniFile.h"
#include "SettingsStore.h"
#include "TrafficCounter.h"
#include "UsageLedger.h"

#include <algorithm>

namespace ft {

namespace {

// Divides the bytes counted on the interfaces among applications and files the shares in the
// ledger. record() adds each tick to one of two balances, network or loopback, and from time to
// time has readNow() fetch the connections' growth, name its cgroups, file the named ones and file
// what remains as the rest. Balances, last valid time and update counter carry over between calls,
// so interface bytes survive a failed reading.
constexpr std::int32_t kLoopbackType = 24;

// Takes what the applications counted ahead of the interfaces off the rest,
// and returns the rest to file.
std::uint64_t rest(std::uint64_t interfaces, std::uint64_t applications, std::uint64_t& ahead)
{
    // With 1000 interface bytes, 1200 application bytes and nothing ahead, the rest is 0 and 200
    // go ahead. If the next reading has 500 and 100, 300 are explained, 200 are returned and ahead
    // is 0 again. Comparing first keeps the unsigned subtractions from wrapping.
    const std::uint64_t explained = applications + ahead;
    if (explained >= interfaces) {
        ahead = explained - interfaces;
        return 0;
    }
    ahead = 0;
    return interfaces - explained;
}

} // namespace

bool applicationsRecorded(IniFile& iniFile)
{
    return SettingsStore(iniFile).loadApplicationsRecorded();
}

// If the reading here fails, m_stocked stays false and the first good one in readNow() takes stock
// instead.
AppRecorder::AppRecorder(UsageLedger& ledger, std::unique_ptr<AppTrafficSource> source, Namer namer)
    : m_ledger(ledger), m_source(std::move(source)), m_namer(std::move(namer))
{
    // The first reading takes stock now, so the first counted update's
    // bytes are set against connections' growth from the same start.
    m_stocked = m_source->readGrowth(m_growth);
}

AppRecorder::~AppRecorder() = default;

AppRecorder::Namer AppRecorder::systemNamer()
{
    // Shared because std::function needs a copyable callable; each copy of the namer then uses the
    // same CgroupNames and keeps it alive.
    auto names =
        std::make_shared<CgroupNames>(cgroup2MountPoint(), DesktopEntries(DesktopEntries::standardFolders()));
    return [names](const QList<std::uint64_t>& ids) {
        return names->identify(ids);
    };
}

bool AppRecorder::record(const TrafficTick& tick)
{
    m_source->collectClosed();
    for (const TrafficTick::InterfaceDelta& delta : tick.interfaceDeltas) {
        Balance& balance = m_balance[delta.type == kLoopbackType ? 1 : 0];
        balance.interfacesReceived += delta.received;
        balance.interfacesSent += delta.sent;
    }
    // A tick without a valid time still counts; its bytes are filed under the last valid one.
    if (tick.when.isValid())
        m_lastWhen = tick.when;
    ++m_sinceReading;
    // Below 20 updates nothing is read here, from 20 to 1199 only if the interfaces counted 16384
    // bytes, and at 1200 in any case.
    if (m_sinceReading >= kIdleUpdatesPerReading)
        return readNow();
    return m_sinceReading >= kUpdatesPerReading && readIfBusy();
}

bool AppRecorder::readIfBusy()
{
    // Both directions and both paths count together, so loopback traffic alone can trigger a
    // reading.
    std::uint64_t counted = 0;
    for (const Balance& b : m_balance)
        counted += b.interfacesReceived + b.interfacesSent;
    return counted >= kBusyBytes && readNow();
}

bool AppRecorder::readNow()
{
    // Reset before the attempt, so after a failure record() waits at least 20 updates again
    // instead of retrying on the next one.
    m_sinceReading = 0;
    if (!m_source->readGrowth(m_growth))
        return false; // the interfaces' bytes wait for the next good reading
    if (!m_stocked) {
        // Taking stock only: what the interfaces counted so far has no
        // connections' figures to be set against, and is the rest.
        m_stocked = true;
        m_growth.clear();
    }
    if (!m_lastWhen.isValid())
        return false;
    const auto addTotal = [this](const QString& key, std::uint64_t received, std::uint64_t sent) {
        if (received == 0 && sent == 0)
            return;
        // Once 100 keys are held, a new one is added to the kMoreKey entry, which try_emplace
        // creates or finds again. The rest keeps its own key even then.
        auto found = m_totals.find(key);
        if (found == m_totals.end())
            found = m_totals
                        .try_emplace(m_totals.size() < kTotalsKept || key == ApplicationRows::kOtherKey
                                         ? key
                                         : QString(kMoreKey))
                        .first;
        found->second.first += received;
        found->second.second += sent;
    };

    QList<std::uint64_t> ids;
    ids.reserve(static_cast<qsizetype>(m_growth.size()));
    for (const CgroupGrowth& g : m_growth)
        ids.append(g.cgroupId);
    const QHash<std::uint64_t, AppIdentity> identities = m_namer(ids);

    std::array<std::pair<std::uint64_t, std::uint64_t>, 2> applications{};
    for (const CgroupGrowth& g : m_growth) {
        // An id the namer left out yields an empty identity. Its bytes are not summed below, so
        // they end up in the rest.
        const AppIdentity identity = identities.value(g.cgroupId);
        if (identity.key.isEmpty())
            continue;
        m_ledger.addApplication(m_lastWhen, {identity.key, identity.name, identity.icon}, g.loopback,
                                g.received, g.sent);
        addTotal(identity.key, g.received, g.sent);
        auto& sum = applications[g.loopback ? 1 : 0];
        sum.first += g.received;
        sum.second += g.sent;
    }
    for (std::size_t path = 0; path < m_balance.size(); ++path) {
        Balance& balance = m_balance[path];
        // The path index means the same in both arrays. rest() also updates the ahead amount,
        // which outlives this reading, unlike the interface sums cleared below.
        const std::uint64_t received =
            rest(balance.interfacesReceived, applications[path].first, balance.aheadReceived);
        const std::uint64_t sent = rest(balance.interfacesSent, applications[path].second, balance.aheadSent);
        m_ledger.addApplication(
            m_lastWhen,
            {QString(ApplicationRows::kOtherKey), QStringLiteral("Other (UDP, QUIC, system)"), QString()},
            path == 1, received, sent);
        addTotal(QString(ApplicationRows::kOtherKey), received, sent);
        balance.interfacesReceived = 0;
        balance.interfacesSent = 0;
    }
    return true;
}

} // namespace ft
