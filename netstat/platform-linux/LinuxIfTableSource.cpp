// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The interface table of the running kernel, from one rtnetlink RTM_GETLINK
// dump per read, rows in the kernel's order.
//
// The dump carries names, flags, addresses and 64-bit counters; the row keeps
// their low 32 bits, which wrap at 2^32 like the old 32-bit counters. What
// the dump lacks (description, nominal speed, wireless or not) is looked up
// in udev and sysfs once per interface and kept until the interface goes
// away, is renamed, or, for the speed, changes state.

#include "IfTableSource.h"
#include "LinkMessage.h"
#include "Netlink.h"
#include "ProcFile.h"

#include <libudev.h>
#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ft {

namespace {

constexpr int kDumpAttempts = 3;

// Nominal speed in bits per second; 0 when the driver does not know it. Fast
// links (veth claims 10 Gb/s) do not fit 32 bits and read as the maximum.
std::uint32_t linkSpeed(const std::string& name)
{
    std::string text;
    if (proc::readFile(("/sys/class/net/" + name + "/speed").c_str(), text) != 0)
        return 0;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    long long megabits = 0;
    try {
        megabits = std::stoll(text);
    } catch (const std::exception&) {
        return 0;
    }
    if (megabits <= 0)
        return 0;
    constexpr auto kMaximum = std::numeric_limits<std::uint32_t>::max();
    if (megabits > static_cast<long long>(kMaximum / 1000000u))
        return kMaximum;
    return static_cast<std::uint32_t>(megabits * 1000000);
}

// Hundredths of a second since boot, wrapping at 2^32 like an uptime counter.
std::uint32_t uptimeHundredths()
{
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return 0;
    const auto hundredths =
        static_cast<std::uint64_t>(now.tv_sec) * 100 + static_cast<std::uint64_t>(now.tv_nsec) / 10000000;
    return static_cast<std::uint32_t>(hundredths);
}

struct UdevDeleter
{
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
    void operator()(udev_hwdb* h) const { udev_hwdb_unref(h); }
};

// What the dump does not say about an interface, looked up once.
struct KnownLink
{
    std::string rawName;
    QString name;
    QString description;
    std::uint32_t type = 0;
    std::uint32_t speed = 0;
    std::uint32_t lastChange = 0;
    std::uint8_t kernelState = 0;
    unsigned int stateFlags = 0;
    std::uint64_t generation = 0;
};

class LinuxIfTableSource final : public IfTableSource
{
public:
    bool readTable(std::vector<IfRow>& rows) override
    {
        for (int attempt = 0; attempt < kDumpAttempts; ++attempt) {
            rows.clear();
            ++m_generation;
            const auto result =
                m_socket.dump(RTM_GETLINK, AF_UNSPEC, sizeof(ifinfomsg), [&](const nlmsghdr* nlh) {
                    if (nlh->nlmsg_type == RTM_NEWLINK)
                        addRow(nlh, rows);
                    return MNL_CB_OK;
                });
            if (result == nl::DumpResult::Ok) {
                forgetVanishedLinks();
                return true;
            }
            // A table that changed while it was read is read again; a broken
            // socket is not.
            if (result == nl::DumpResult::Failed)
                break;
        }
        rows.clear();
        return false;
    }

private:
    void addRow(const nlmsghdr* nlh, std::vector<IfRow>& rows)
    {
        IfRow& row = rows.emplace_back();
        nl::LinkFacts facts;
        if (!nl::readLinkMessage(nlh, row, facts)) {
            rows.pop_back();
            return;
        }
        const std::uint8_t kernelState = facts.kernelState;
        KnownLink& link = known(row.index, facts.name ? facts.name : "", facts.arphrd, facts.kind);
        const unsigned int stateFlags = facts.flags & (IFF_UP | IFF_RUNNING | IFF_LOWER_UP);
        if (kernelState != link.kernelState || stateFlags != link.stateFlags) {
            // The first sighting is no change: the state was entered before
            // we looked, and then the time is 0. The speed may differ in the
            // new state (a renegotiated link), so it is read again.
            link.lastChange = link.kernelState == 0xFF ? 0 : uptimeHundredths();
            link.speed = linkSpeed(link.rawName);
            link.kernelState = kernelState;
            link.stateFlags = stateFlags;
        }
        link.generation = m_generation;

        row.name = link.name;
        row.type = link.type;
        row.speed = link.speed;
        row.lastChange = link.lastChange;
        row.description = facts.alias && *facts.alias ? QString::fromUtf8(facts.alias) : link.description;
    }

    KnownLink& known(std::uint32_t index, const char* name, unsigned short arphrd, std::string_view kind)
    {
        KnownLink& link = m_links[index];
        if (link.generation != 0 && link.rawName == name)
            return link;
        // New interface, or renamed: look it up afresh.
        link = KnownLink{};
        link.rawName = name;
        link.name = QString::fromUtf8(name);
        link.type = nl::interfaceType(arphrd, link.rawName);
        link.description = describe(link.rawName, arphrd, kind);
        link.kernelState = 0xFF; // no state seen yet
        return link;
    }

    // The text the settings list shows beside an interface's name: the
    // hardware's model where udev's database knows it (the model alone reads
    // as a user knows the device, "Virtio network device"; the vendor only
    // where no model is known), else what kind of link it is, its driver, or
    // plainly its name.
    QString describe(const std::string& name, unsigned short arphrd, std::string_view kind)
    {
        std::string driver;
        if (!m_udev)
            m_udev.reset(udev_new());
        if (m_udev && !name.empty()) {
            const std::unique_ptr<udev_device, UdevDeleter> device(
                udev_device_new_from_subsystem_sysname(m_udev.get(), "net", name.c_str()));
            if (device) {
                std::string vendor = property(device.get(), "ID_VENDOR_FROM_DATABASE");
                std::string model = property(device.get(), "ID_MODEL_FROM_DATABASE");
                udev_device* parent = udev_device_get_parent(device.get());
                if (parent && vendor.empty() && model.empty())
                    lookUpHardware(parent, vendor, model);
                if (!model.empty())
                    return QString::fromStdString(model);
                if (!vendor.empty())
                    return QString::fromStdString(vendor);
                const char* driverName = parent ? udev_device_get_driver(parent) : nullptr;
                if (!driverName)
                    driverName = udev_device_get_property_value(device.get(), "ID_NET_DRIVER");
                if (driverName)
                    driver = driverName;
            }
        }
        if (!kind.empty())
            return QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size()));
        if (!driver.empty())
            return QString::fromStdString(driver);
        if (arphrd == ARPHRD_LOOPBACK)
            return QStringLiteral("Loopback");
        return QString::fromStdString(name);
    }

    static std::string property(udev_device* device, const char* key)
    {
        const char* value = udev_device_get_property_value(device, key);
        return value ? std::string(value) : std::string();
    }

    // Where udev has not stored the names (no udev daemon, as in containers),
    // ask the hardware database directly. A virtio or USB network function
    // is named by the PCI or USB device above it, so the nearest few
    // ancestors are tried in turn.
    void lookUpHardware(udev_device* parent, std::string& vendor, std::string& model)
    {
        if (!m_hwdb)
            m_hwdb.reset(udev_hwdb_new(m_udev.get()));
        if (!m_hwdb)
            return;
        constexpr int kAncestors = 3;
        udev_device* device = parent;
        for (int depth = 0; device && depth < kAncestors; ++depth, device = udev_device_get_parent(device)) {
            const char* modalias = udev_device_get_sysattr_value(device, "modalias");
            if (!modalias)
                continue;
            udev_list_entry* entry = udev_hwdb_get_properties_list_entry(m_hwdb.get(), modalias, 0);
            for (; entry; entry = udev_list_entry_get_next(entry)) {
                const std::string_view key = udev_list_entry_get_name(entry);
                const char* value = udev_list_entry_get_value(entry);
                if (!value)
                    continue;
                if (key == "ID_VENDOR_FROM_DATABASE")
                    vendor = value;
                else if (key == "ID_MODEL_FROM_DATABASE")
                    model = value;
            }
            if (!vendor.empty() || !model.empty())
                return;
        }
    }

    void forgetVanishedLinks()
    {
        std::erase_if(m_links, [this](const auto& entry) { return entry.second.generation != m_generation; });
    }

    nl::RouteSocket m_socket;
    std::unordered_map<std::uint32_t, KnownLink> m_links; // by ifindex
    std::uint64_t m_generation = 0;
    std::unique_ptr<udev, UdevDeleter> m_udev;
    std::unique_ptr<udev_hwdb, UdevDeleter> m_hwdb;
};

} // namespace

std::unique_ptr<IfTableSource> makeLinuxIfTableSource()
{
    return std::make_unique<LinuxIfTableSource>();
}

} // namespace ft
