// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The reader of the kernel's socket diagnostics messages (SOCK_DIAG_BY_FAMILY:
// the dump of TCP sockets and the announcements of closing ones).
//
// The first input byte picks a check, the rest is its data:
// even  the bytes are a netlink batch as the socket hands it over (one or
//       more messages, lengths checked the way libmnl checks them); every
//       message is read; one refused leaves the record as it was, one taken
//       is an IPv4 or IPv6 socket whose IPv4 address fills only its first word;
// odd   a message is built here with libmnl from fuzzed fields: any family,
//       addresses and ports, TCP counters cut short or longer than the
//       kernel's, a cgroup id of a wrong size, unknown attributes, any order.
//       The record read must be what the message was built with.

#include "FuzzSupport.h"
#include "NetlinkMessages.h"

#include "platform-linux/SocketDiag.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace ft;
using ft::fuzz::resized;

namespace {

constexpr std::uint64_t Untouched = 0xdeadbeefcafef00dULL;

nl::SocketRecord untouchedRecord()
{
    nl::SocketRecord record;
    record.cookie = record.cgroupId = record.sent = record.received = Untouched;
    record.state = 0xee;
    return record;
}

bool isUntouched(const nl::SocketRecord& r)
{
    return r.cookie == Untouched && r.cgroupId == Untouched && r.sent == Untouched &&
           r.received == Untouched && r.state == 0xee && !r.hasInfo;
}

void checkBatch(const std::uint8_t* data, std::size_t size)
{
    ft::fuzz::forEachMessage(data, size, [](const nlmsghdr* nlh) {
        nl::SocketRecord record = untouchedRecord();
        if (nl::parseSocketMessage(nlh, record)) {
            FT_FUZZ_CHECK(nlh->nlmsg_type == SOCK_DIAG_BY_FAMILY, "a message of type %u taken",
                          nlh->nlmsg_type);
            FT_FUZZ_CHECK(nlh->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg)), "a %u-byte message taken",
                          nlh->nlmsg_len);
            FT_FUZZ_CHECK(record.local.family == AF_INET || record.local.family == AF_INET6, "family %u",
                          record.local.family);
            FT_FUZZ_CHECK(record.local.family == AF_INET6 ||
                              (record.local.address[1] == 0 && record.local.address[2] == 0 &&
                               record.local.address[3] == 0),
                          "an IPv4 address beyond its first word");
            FT_FUZZ_CHECK(record.hasInfo || (record.sent == 0 && record.received == 0),
                          "counters without the TCP information");
        } else {
            FT_FUZZ_CHECK(isUntouched(record), "a refused message changed the record");
        }
    });
}

std::uint64_t field64(const std::vector<std::uint8_t>& info, std::size_t offset)
{
    std::uint64_t value = 0;
    std::memcpy(&value, info.data() + offset, sizeof value);
    return value;
}

bool loopback4(std::uint32_t networkOrder)
{
    return (ntohl(networkOrder) >> 24) == 127;
}

void checkBuilt(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider fdp(data, size);
    // Each attribute is one step; the steps run in a fuzzed order.
    ft::fuzz::MessageBuilder built(SOCK_DIAG_BY_FAMILY);
    auto* msg = built.familyHeader<inet_diag_msg>();
    // Mostly the two families the reader takes, now and then another.
    const std::uint8_t families[] = {AF_INET, AF_INET6, AF_INET, AF_INET6, AF_UNIX, AF_PACKET};
    msg->idiag_family = fdp.PickValueInArray(families);
    msg->idiag_state = fdp.ConsumeIntegral<std::uint8_t>();
    msg->id.idiag_sport = fdp.ConsumeIntegral<std::uint16_t>();
    msg->id.idiag_dport = fdp.ConsumeIntegral<std::uint16_t>();
    for (std::uint32_t& word : msg->id.idiag_src)
        word = fdp.ConsumeIntegral<std::uint32_t>();
    // The far end: any address, the near end's own, or a loopback address.
    switch (fdp.ConsumeIntegralInRange(0, 3)) {
    case 0:
        for (std::uint32_t& word : msg->id.idiag_dst)
            word = fdp.ConsumeIntegral<std::uint32_t>();
        break;
    case 1:
        std::memcpy(msg->id.idiag_dst, msg->id.idiag_src, sizeof msg->id.idiag_dst);
        break;
    case 2:
        msg->id.idiag_dst[0] = htonl(0x7f000000U | fdp.ConsumeIntegralInRange<std::uint32_t>(0, 0xffffff));
        break;
    default:
        msg->id.idiag_dst[3] = htonl(1);
        break;
    }
    msg->id.idiag_cookie[0] = fdp.ConsumeIntegral<std::uint32_t>();
    msg->id.idiag_cookie[1] = fdp.ConsumeIntegral<std::uint32_t>();

    bool hasInfo = false;
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
    if (fdp.ConsumeBool()) {
        // The kernel's table, or one cut short (an older kernel) or longer
        // (a newer one).
        tcp_info info{};
        const std::vector<std::uint8_t> bytes = fdp.ConsumeBytes<std::uint8_t>(sizeof info);
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<std::uint8_t*>(&info));
        std::size_t length = sizeof info;
        if (fdp.ConsumeBool())
            length = fdp.ConsumeIntegralInRange<std::size_t>(0, sizeof info + 24);
        const std::vector<std::uint8_t> payload = resized(&info, sizeof info, length);
        // What the peer counts: the acknowledged bytes, capped by those sent
        // once (payload plus the close) when the table has them.
        const std::size_t countersEnd = offsetof(tcp_info, tcpi_bytes_received) + 8;
        const std::size_t sentEnd = offsetof(tcp_info, tcpi_bytes_retrans) + 8;
        if (length >= countersEnd) {
            hasInfo = true;
            const std::uint64_t acked = field64(payload, offsetof(tcp_info, tcpi_bytes_acked));
            received = field64(payload, offsetof(tcp_info, tcpi_bytes_received));
            sent = acked;
            if (length >= sentEnd) {
                const std::uint64_t once = field64(payload, offsetof(tcp_info, tcpi_bytes_sent));
                const std::uint64_t again = field64(payload, offsetof(tcp_info, tcpi_bytes_retrans));
                if (once >= again && once - again + 1 < acked)
                    sent = once - again + 1;
            }
        }
        built.attribute(INET_DIAG_INFO, payload);
    }
    std::uint64_t cgroup = 0;
    if (fdp.ConsumeBool()) {
        const std::uint64_t id = fdp.ConsumeIntegral<std::uint64_t>();
        const std::size_t length =
            fdp.ConsumeBool() ? sizeof id : fdp.ConsumeIntegralInRange<std::size_t>(0, sizeof id + 8);
        if (length >= sizeof id)
            cgroup = id;
        built.attribute(INET_DIAG_CGROUP_ID, resized(&id, sizeof id, length));
    }
    built.otherAttributes(fdp, INET_DIAG_TOS, __INET_DIAG_MAX + 1);
    built.runSteps(fdp);

    nl::SocketRecord record = untouchedRecord();
    const bool taken = nl::parseSocketMessage(built.message(), record);
    const bool inet = msg->idiag_family == AF_INET || msg->idiag_family == AF_INET6;
    FT_FUZZ_CHECK(taken == inet, "family %u %s", msg->idiag_family, taken ? "taken" : "refused");
    if (!inet) {
        FT_FUZZ_CHECK(isUntouched(record), "a refused message changed the record");
        return;
    }
    const bool v4 = msg->idiag_family == AF_INET;
    FT_FUZZ_CHECK(record.cookie ==
                      (std::uint64_t{msg->id.idiag_cookie[0]} | std::uint64_t{msg->id.idiag_cookie[1]} << 32),
                  "the cookie differs");
    FT_FUZZ_CHECK(record.state == msg->idiag_state, "state %u, built as %u", record.state, msg->idiag_state);
    FT_FUZZ_CHECK(record.local.family == msg->idiag_family, "the family differs");
    FT_FUZZ_CHECK(record.local.port == ntohs(msg->id.idiag_sport), "port %u, built as %u", record.local.port,
                  ntohs(msg->id.idiag_sport));
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t word = v4 && i > 0 ? 0 : msg->id.idiag_src[i];
        FT_FUZZ_CHECK(record.local.address[static_cast<std::size_t>(i)] == word, "address word %d differs",
                      i);
    }
    const std::uint32_t* dst = msg->id.idiag_dst;
    const std::uint32_t* src = msg->id.idiag_src;
    const bool loopback =
        v4 ? loopback4(dst[0]) || dst[0] == src[0]
           : (dst[0] == 0 && dst[1] == 0 && dst[2] == 0 && dst[3] == htonl(1)) ||
                 (dst[0] == 0 && dst[1] == 0 && dst[2] == htonl(0xffff) && loopback4(dst[3])) ||
                 std::memcmp(dst, src, 16) == 0;
    FT_FUZZ_CHECK(record.loopback == loopback, "loopback read as %d, built as %d", record.loopback, loopback);
    FT_FUZZ_CHECK(record.hasInfo == hasInfo, "TCP information read as %d, built as %d", record.hasInfo,
                  hasInfo);
    FT_FUZZ_CHECK(record.sent == sent, "sent %llu, built as %llu",
                  static_cast<unsigned long long>(record.sent), static_cast<unsigned long long>(sent));
    FT_FUZZ_CHECK(record.received == received, "received %llu, built as %llu",
                  static_cast<unsigned long long>(record.received),
                  static_cast<unsigned long long>(received));
    FT_FUZZ_CHECK(record.cgroupId == cgroup, "cgroup %llu, built as %llu",
                  static_cast<unsigned long long>(record.cgroupId), static_cast<unsigned long long>(cgroup));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] % 2 == 0)
        checkBatch(data + 1, size - 1);
    else
        checkBuilt(data + 1, size - 1);
    return 0;
}
