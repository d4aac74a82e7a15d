// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Network namespaces for tests: a private network the test creates, fills
// with veth pairs, drives with UDP traffic and deletes again, so tests see
// exact kernel counters without touching the host's interfaces.
//
// Needs root (CAP_SYS_ADMIN) and the "ip" tool. Netns::create() says why it
// could not make a namespace, so a test can QSKIP with that reason.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace ft {
class CounterSource;
}

namespace ft::test {

// Kernel counters of one link, as "ip -s link" reports them (64-bit).
struct LinkCounters
{
    std::uint64_t rxBytes = 0;
    std::uint64_t rxPackets = 0;
    std::uint64_t txBytes = 0;
    std::uint64_t txPackets = 0;
};

class Netns
{
public:
    // Creates the namespace "ft-test-<pid>-<n>". Returns null and sets whyNot
    // when that is impossible (not root, no "ip", no namespace support).
    static std::unique_ptr<Netns> create(QString* whyNot);

    // Deletes the namespace and with it every link inside it.
    ~Netns();
    Netns(const Netns&) = delete;
    Netns& operator=(const Netns&) = delete;

    const QString& name() const { return m_name; }

    // Runs "ip -n <name> <args>". Returns true when it exits with 0; error
    // (when given) receives the command line and its output otherwise.
    bool ip(const QStringList& args, QString* error = nullptr) const;

    // Brings a link of this namespace up ("ip link set <link> up").
    bool up(const QString& link, QString* error = nullptr) const
    {
        return ip({QStringLiteral("link"), QStringLiteral("set"), link, QStringLiteral("up")}, error);
    }

    // Writes a value into a /proc/sys file as seen inside the namespace, e.g.
    // "net/ipv6/conf/all/disable_ipv6".
    bool sysctl(const QString& key, const QString& value, QString* error = nullptr) const;

    // Runs fn on a helper thread that has joined this namespace and returns
    // its result; an exception thrown by fn is rethrown here. Sockets (also
    // netlink sockets) opened inside fn belong to this namespace for their
    // whole life, wherever they are used later. Do not use QTest macros inside
    // fn: return what you want to check.
    template <typename F> auto run(F&& fn) const -> decltype(fn())
    {
        using Result = decltype(fn());
        std::exception_ptr failure;
        if constexpr (std::is_void_v<Result>) {
            runOnThread([&] {
                try {
                    fn();
                } catch (...) {
                    failure = std::current_exception();
                }
            });
            if (failure)
                std::rethrow_exception(failure);
        } else {
            std::optional<Result> result;
            runOnThread([&] {
                try {
                    result.emplace(fn());
                } catch (...) {
                    failure = std::current_exception();
                }
            });
            if (failure)
                std::rethrow_exception(failure);
            return std::move(*result);
        }
    }

    // Creates a veth pair: linkA with addressA (CIDR, e.g. "169.254.201.1/24") in
    // nsA and linkB with addressB in nsB, both up, with fixed MAC addresses
    // and permanent neighbour entries, and IPv6 switched off in both
    // namespaces, so the only packets on the pair are the ones a test sends.
    static bool vethPair(const Netns& nsA, const QString& linkA, const QString& addressA, const Netns& nsB,
                         const QString& linkB, const QString& addressB, QString* error = nullptr);

    // Sends count UDP datagrams with payloadBytes bytes each from inside this
    // namespace to address:port. Returns false with error set on failure.
    bool sendUdp(const QString& address, std::uint16_t port, int count, int payloadBytes,
                 QString* error = nullptr) const;

    // Bytes one such datagram occupies on an Ethernet link (header included),
    // which is what the link's octet counters count.
    static constexpr std::uint64_t udpFrameBytes(int payloadBytes)
    {
        return 14 + 20 + 8 + static_cast<std::uint64_t>(payloadBytes);
    }

    // The kernel's counters of a link in this namespace.
    bool linkCounters(const QString& link, LinkCounters& counters, QString* error = nullptr) const;

private:
    explicit Netns(QString name);
    void runOnThread(const std::function<void()>& fn) const;

    QString m_name;
};

// A UDP socket bound to a port inside a namespace, so datagrams sent to it are
// taken in quietly instead of answered with "port unreachable".
class UdpSink
{
public:
    UdpSink(const Netns& ns, std::uint16_t port);
    ~UdpSink();
    UdpSink(const UdpSink&) = delete;
    UdpSink& operator=(const UdpSink&) = delete;

    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The kernel's counter source for the namespace of the calling thread, with
// its netlink socket opened by a first read, so it stays in that namespace.
// Call it through Netns::run() or VethRig::inA().
std::unique_ptr<CounterSource> openCounterSource();

// Two namespaces of the test's own, A and B, joined by veth pairs with a UDP
// sink at both ends of each, so the only packets are the ones the test sends
// and none is answered with "port unreachable". Pair n joins "fta<n>"
// (169.254.<200 + n>.1/24, in A) to "ftb<n>" (169.254.<200 + n>.2/24, in B).
class VethRig
{
public:
    static constexpr std::uint16_t kPort = 9000;

    // Makes both namespaces with their sinks and pair 0; returns null with
    // whyNot set when namespaces cannot be made here, for the test to QSKIP
    // with, and throws when they can but the rest fails.
    static std::unique_ptr<VethRig> create(QString* whyNot);

    Netns& a() const { return *m_a; }
    Netns& b() const { return *m_b; }

    // Makes pair n (n > 0; pair 0 is made with the rig).
    bool addPair(int n, QString* error);
    // Deletes pair n (both ends go with the end in A).
    bool removePair(int n, QString* error);

    static QString linkA(int n) { return QStringLiteral("fta%1").arg(n); }
    static QString linkB(int n) { return QStringLiteral("ftb%1").arg(n); }
    static QString addressA(int n) { return QStringLiteral("169.254.%1.1").arg(200 + n); }
    static QString addressB(int n) { return QStringLiteral("169.254.%1.2").arg(200 + n); }

    // Sends count datagrams of payloadBytes over pair n, from A to B or back.
    bool send(int n, bool towardsB, int count, int payloadBytes, QString* error) const;

    // Makes something inside A with make() and returns it: sockets it opens
    // there (a counter source's netlink socket on its first read, say) stay
    // in A wherever they are used later.
    template <typename F> auto inA(F&& make) const { return m_a->run(std::forward<F>(make)); }

private:
    VethRig() = default;

    std::unique_ptr<Netns> m_a;
    std::unique_ptr<Netns> m_b;
    std::vector<std::unique_ptr<UdpSink>> m_sinks;
};

} // namespace ft::test

// Starts a test on a VethRig: declares rig, made here, or skips the test
// (QSKIP) with the reason where namespaces cannot be made.
#define FT_VETH_RIG_OR_SKIP(rig)                                                                             \
    QString rig##WhyNot;                                                                                     \
    const std::unique_ptr<ft::test::VethRig> rig = ft::test::VethRig::create(&rig##WhyNot);                  \
    if (!rig)                                                                                                \
    QSKIP(qPrintable(rig##WhyNot))
