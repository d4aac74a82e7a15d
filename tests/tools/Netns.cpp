// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Netns.h"

#include "CounterSource.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace ft::test {

namespace {

// Applies to each wait on its own, so a program that starts slowly and then hangs can take several
// times this long.
constexpr int kProcessTimeoutMs = 10000;

// Runs a program to its end and succeeds only on a normal exit with code 0. Standard error is
// merged into the output, so the program's own complaint ends up in the error text. Both output
// and error may be null.
bool runProgram(const QString& program, const QStringList& args, QString* output, QString* error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    const QString commandLine = program + u' ' + args.join(u' ');
    if (!process.waitForStarted(kProcessTimeoutMs)) {
        if (error)
            *error = commandLine + QStringLiteral(": cannot start: ") + process.errorString();
        return false;
    }
    // After a kill the second wait collects the child, so that the QProcess is not destroyed while
    // it still runs.
    if (!process.waitForFinished(kProcessTimeoutMs)) {
        process.kill();
        process.waitForFinished(kProcessTimeoutMs);
        if (error)
            *error = commandLine + QStringLiteral(": did not finish in time");
        return false;
    }
    // Handed over before the exit status is checked, so the caller gets the text of a failed run
    // too.
    const QString text = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = text;
    // The exit code means something only after a normal exit, hence the separate test for a crash.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = commandLine + QStringLiteral(" failed: ") + text.trimmed();
        return false;
    }
    return true;
}

// Reads errno, so call it right after the failed call, before anything else can change it.
QString errnoText(const char* what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// Returns null with the reason in whyNot when there are no root rights or ip fails, so that a
// caller can skip instead of fail.
std::unique_ptr<Netns> Netns::create(QString* whyNot)
{
    if (geteuid() != 0) {
        if (whyNot)
            *whyNot = QStringLiteral("network namespace tests need root (CAP_SYS_ADMIN)");
        return nullptr;
    }
    // The process id keeps parallel test programs apart and the counter keeps the namespaces of
    // one program apart: process 4321 gets ft-test-4321-0, then ft-test-4321-1.
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("ft-test-%1-%2").arg(getpid()).arg(counter++);
    QString error;
    if (!runProgram(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), name}, nullptr,
                    &error)) {
        if (whyNot)
            *whyNot = QStringLiteral("cannot create a network namespace: ") + error;
        return nullptr;
    }
    return std::unique_ptr<Netns>(new Netns(name));
}

Netns::Netns(QString name) : m_name(std::move(name)) {}

// Deletes the name only; the kernel keeps the namespace itself until the last socket or thread in
// it is gone. A destructor has nobody to report to, so a failure is ignored.
Netns::~Netns()
{
    runProgram(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("delete"), m_name}, nullptr,
               nullptr);
}

// The -n option makes ip itself enter the namespace, so no thread of this process has to switch.
bool Netns::ip(const QStringList& args, QString* error) const
{
    return runProgram(QStringLiteral("ip"), QStringList{QStringLiteral("-n"), m_name} + args, nullptr, error);
}

// Runs fn on a new thread inside the namespace and waits for it, so fn may capture the caller's
// locals by reference. The caller's thread stays in its own namespace. When the namespace cannot
// be entered, fn is not called and the reason is thrown from here. An exception must not leave fn,
// as it would end the process on that thread.
void Netns::runOnThread(const std::function<void()>& fn) const
{
    const QByteArray path = QFile::encodeName(QStringLiteral("/run/netns/") + m_name);
    // Written by the worker and read after join(), so it needs no lock. An exception thrown in the
    // worker could not reach the caller.
    std::string failure;
    std::thread worker([&] {
        // Joining a network namespace changes only this thread.
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            failure = errnoText("open namespace").toStdString();
            return;
        }
        const int joined = ::setns(fd, CLONE_NEWNET);
        ::close(fd);
        if (joined != 0) {
            failure = errnoText("setns").toStdString();
            return;
        }
        fn();
    });
    worker.join();
    if (!failure.empty())
        throw std::runtime_error(failure);
}

// The key is a path below /proc/sys, with slashes instead of dots, such as
// net/ipv6/conf/all/disable_ipv6.
bool Netns::sysctl(const QString& key, const QString& value, QString* error) const
{
    const QByteArray path = QFile::encodeName(QStringLiteral("/proc/sys/") + key);
    const QByteArray text = value.toLatin1();
    const QString problem = run([&]() -> QString {
        // /proc/sys/net shows the namespace of the thread that opens the file.
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return errnoText(path.constData());
        const ssize_t written = ::write(fd, text.constData(), static_cast<size_t>(text.size()));
        // The error text is made before close(), which could overwrite errno.
        const QString result = written == text.size() ? QString() : errnoText(path.constData());
        ::close(fd);
        return result;
    });
    if (!problem.isEmpty() && error)
        *error = problem;
    return problem.isEmpty();
}

// Creates both ends with one command, then gives each its address, brings it up and tells it the
// other's MAC address. nsA and nsB may be the same object. Nothing is rolled back on failure, so a
// false return can leave the pair half set up.
bool Netns::vethPair(const Netns& nsA, const QString& linkA, const QString& addressA, const Netns& nsB,
                     const QString& linkB, const QString& addressB, QString* error)
{
    // Fixed addresses let each end know its peer's without asking the kernel. The leading 02 marks
    // them as locally administered unicast. Pairs can share them, since each pair is a link of its
    // own.
    static const QString macA = QStringLiteral("02:46:54:00:00:0a");
    static const QString macB = QStringLiteral("02:46:54:00:00:0b");
    // IPv6 would send router solicitations and neighbour discovery on its own.
    for (const Netns* ns : {&nsA, &nsB}) {
        // "all" covers the interfaces already there, "default" those created later, so this has to
        // precede the creation of the link.
        for (const auto* conf : {"all", "default"}) {
            const QString key = QStringLiteral("net/ipv6/conf/%1/disable_ipv6").arg(QLatin1String(conf));
            // A kernel without IPv6 has no such file, and then there is nothing to turn off.
            if (QFile::exists(QStringLiteral("/proc/sys/") + key) &&
                !ns->sysctl(key, QStringLiteral("1"), error))
                return false;
        }
    }
    const bool sameNamespace = &nsA == &nsB;
    QStringList add{QStringLiteral("link"),
                    QStringLiteral("add"),
                    linkA,
                    QStringLiteral("address"),
                    macA,
                    QStringLiteral("type"),
                    QStringLiteral("veth"),
                    QStringLiteral("peer"),
                    QStringLiteral("name"),
                    linkB,
                    QStringLiteral("address"),
                    macB};
    // Puts the peer straight into the other namespace; without it both ends stay in nsA.
    if (!sameNamespace)
        add << QStringLiteral("netns") << nsB.name();
    if (!nsA.ip(add, error))
        return false;
    const auto hostPart = [](const QString& cidr) {
        return cidr.section(u'/', 0, 0);
    };
    // Each row holds one end's own link and address, then the address and MAC of the opposite end.
    const struct
    {
        const Netns* ns;
        QString link, address, peerAddress, peerMac;
    } ends[] = {{&nsA, linkA, addressA, hostPart(addressB), macB},
                {&nsB, linkB, addressB, hostPart(addressA), macA}};
    // The permanent neighbour entries spare the ends from resolving each other by ARP, whose
    // frames would add to the link counters.
    for (const auto& end : ends) {
        if (!end.ns->ip(
                {QStringLiteral("addr"), QStringLiteral("add"), end.address, QStringLiteral("dev"), end.link},
                error) ||
            !end.ns->ip({QStringLiteral("link"), QStringLiteral("set"), end.link, QStringLiteral("up")},
                        error) ||
            !end.ns->ip({QStringLiteral("neigh"), QStringLiteral("replace"), end.peerAddress,
                         QStringLiteral("lladdr"), end.peerMac, QStringLiteral("dev"), end.link,
                         QStringLiteral("nud"), QStringLiteral("permanent")},
                        error))
            return false;
    }
    return true;
}

// Sends the whole burst from one socket, so all its datagrams share a source port, and stops at
// the first failure. A count of 0 sends nothing and succeeds; a payload of 0 bytes sends empty
// datagrams, which still carry headers.
bool Netns::sendUdp(const QString& address, std::uint16_t port, int count, int payloadBytes,
                    QString* error) const
{
    const QByteArray host = address.toLatin1();
    const QString problem = run([&]() -> QString {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        if (::inet_pton(AF_INET, host.constData(), &to.sin_addr) != 1)
            return QStringLiteral("not an IPv4 address: ") + address;
        // A socket belongs to the namespace of the thread that creates it, so it is opened in here
        // and not by the caller.
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return errnoText("socket");
        const std::vector<char> payload(static_cast<std::size_t>(payloadBytes), 'x');
        QString result;
        for (int i = 0; i < count && result.isEmpty(); ++i) {
            const ssize_t sent = ::sendto(fd, payload.data(), payload.size(), 0,
                                          reinterpret_cast<const sockaddr*>(&to), sizeof to);
            if (sent != static_cast<ssize_t>(payload.size()))
                result = errnoText("sendto");
        }
        ::close(fd);
        return result;
    });
    if (!problem.isEmpty() && error)
        *error = problem;
    return problem.isEmpty();
}

// Asks ip for the link's statistics as JSON. The counters are written only after all checks have
// passed, so a failure leaves them untouched.
bool Netns::linkCounters(const QString& link, LinkCounters& counters, QString* error) const
{
    QString output;
    if (!runProgram(QStringLiteral("ip"),
                    {QStringLiteral("-n"), m_name, QStringLiteral("-j"), QStringLiteral("-s"),
                     QStringLiteral("link"), QStringLiteral("show"), QStringLiteral("dev"), link},
                    &output, error))
        return false;
    const QJsonArray links = QJsonDocument::fromJson(output.toUtf8()).array();
    // Output that is not JSON, an empty list and a missing stats64 all end up as an empty object,
    // so the one check below covers them.
    const QJsonObject stats =
        links.isEmpty() ? QJsonObject() : links.first().toObject().value(u"stats64").toObject();
    if (stats.isEmpty()) {
        if (error)
            *error = QStringLiteral("no stats64 in: ") + output;
        return false;
    }
    // A direction or key that is absent reads as 0.
    const auto number = [&](const char* direction, const char* key) {
        return static_cast<std::uint64_t>(
            stats.value(QLatin1String(direction)).toObject().value(QLatin1String(key)).toInteger());
    };
    counters.rxBytes = number("rx", "bytes");
    counters.rxPackets = number("rx", "packets");
    counters.txBytes = number("tx", "bytes");
    counters.txPackets = number("tx", "packets");
    return true;
}

// Binds on a thread in the namespace; the descriptor is valid in the whole process and the socket
// stays in that namespace. With the port bound, the kernel does not answer datagrams with ICMP
// port unreachable, which would be traffic the other way. On failure the descriptor is -1.
UdpSink::UdpSink(const Netns& ns, std::uint16_t port)
{
    m_fd = ns.run([port] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_ANY);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    });
}

UdpSink::~UdpSink()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Takes one reading and drops it, so the caller's first reading is not the first one of the
// source.
std::unique_ptr<CounterSource> openCounterSource()
{
    std::unique_ptr<CounterSource> source = makeLinuxCounterSource();
    std::vector<ft::LinkCounters> links;
    source->readCounters(links);
    return source;
}

// Returns null with whyNot set when a namespace cannot be created, and throws when anything after
// that fails.
std::unique_ptr<VethRig> VethRig::create(QString* whyNot)
{
    std::unique_ptr<VethRig> rig(new VethRig);
    rig->m_a = Netns::create(whyNot);
    if (rig->m_a)
        rig->m_b = Netns::create(whyNot);
    // Also covers a missing first namespace, as the second is then not tried and whyNot keeps the
    // first reason. If just the second failed, the rig going out of scope deletes the first.
    if (!rig->m_b)
        return nullptr;
    // A sink on every address of a namespace serves all its pairs.
    for (const Netns* ns : {rig->m_a.get(), rig->m_b.get()}) {
        rig->m_sinks.push_back(std::make_unique<UdpSink>(*ns, kPort));
        // Not a reason to skip: the namespaces are there, so this is a fault.
        if (!rig->m_sinks.back()->isOpen())
            throw std::runtime_error("cannot bind a UDP sink in " + ns->name().toStdString());
    }
    QString error;
    if (!rig->addPair(0, &error))
        throw std::runtime_error(error.toStdString());
    return rig;
}

// The /24 gives each end a direct route to the other, so no routes have to be added.
bool VethRig::addPair(int n, QString* error)
{
    return Netns::vethPair(*m_a, linkA(n), addressA(n) + QStringLiteral("/24"), *m_b, linkB(n),
                           addressB(n) + QStringLiteral("/24"), error);
}

// Deleting one end of a veth pair takes the other with it, so namespace B needs no command.
bool VethRig::removePair(int n, QString* error)
{
    return m_a->ip({QStringLiteral("link"), QStringLiteral("del"), linkA(n)}, error);
}

// The target is the address at the far end of pair n, so the pair's own route picks the link.
// Towards B the bytes count as sent on linkA(n), otherwise as received.
bool VethRig::send(int n, bool towardsB, int count, int payloadBytes, QString* error) const
{
    const Netns& from = towardsB ? *m_a : *m_b;
    return from.sendUdp(towardsB ? addressB(n) : addressA(n), kPort, count, payloadBytes, error);
}

} // namespace ft::test
