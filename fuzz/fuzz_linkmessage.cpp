// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The reader of the kernel's RTM_NEWLINK messages.
//
// The first input byte picks a check, the rest is its data:
// even  the bytes are a netlink dump as the socket hands it over (one or more
//       messages, lengths checked the way libmnl checks them); every message
//       is read, and what it gives points into the message and is in range;
// odd   a message is built here with libmnl from fuzzed fields: counters of
//       either width and any length, attributes of wrong sizes, strings
//       without their NUL, unknown attributes, any order. The row and facts
//       read must be what the message was built with.

#include "FuzzSupport.h"
#include "NetlinkMessages.h"

#include "platform-linux/LinkMessage.h"

#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace ft;
using ft::fuzz::resized;

namespace {

// Filler for row fields before a read, so a refused message can be shown to have left the row
// alone.
constexpr std::uint32_t kUntouched = 0xdeadbeef;

IfRow untouchedRow()
{
    IfRow row;
    row.index = row.mtu = kUntouched;
    row.inOctets = row.outOctets = kUntouched;
    return row;
}

bool inside(const void* pointer, std::size_t length, const void* begin, std::size_t size)
{
    const auto* p = static_cast<const char*>(pointer);
    const auto* b = static_cast<const char*>(begin);
    // The order of the tests matters: the subtraction is cast to an unsigned size, so it may only
    // run once the pointer is known to lie within the block. With a size of 40 and a pointer at
    // offset 36, a length of 4 passes and 5 fails. The address just past the end passes with
    // length 0.
    return p >= b && p <= b + size && length <= static_cast<std::size_t>(b + size - p);
}

// A string of the message: NUL-terminated inside it.
bool stringInside(const char* text, const nlmsghdr* nlh)
{
    // A null pointer stands for a string the message did not give, which is allowed.
    if (!text)
        return true;
    // Length 0 also lets a pointer to the very end through; the search below then has no bytes to
    // look at and rejects it.
    if (!inside(text, 0, nlh, nlh->nlmsg_len))
        return false;
    const std::size_t room =
        static_cast<std::size_t>(reinterpret_cast<const char*>(nlh) + nlh->nlmsg_len - text);
    // The search is held to the bytes left in the message, so a string without its NUL fails here
    // instead of being read past the end.
    return std::memchr(text, '\0', room) != nullptr;
}

void checkDump(const std::uint8_t* data, std::size_t size)
{
    // The strings in facts point into the copy that forEachMessage makes, so they must be checked
    // inside this callback. Row and facts are new for each message, so nothing carries over from
    // the one before.
    ft::fuzz::forEachMessage(data, size, [](const nlmsghdr* nlh) {
        IfRow row = untouchedRow();
        nl::LinkFacts facts;
        if (nl::readLinkMessage(nlh, row, facts)) {
            FT_FUZZ_CHECK(stringInside(facts.name, nlh), "the name is not a string of the message");
            FT_FUZZ_CHECK(stringInside(facts.alias, nlh), "the alias is not a string of the message");
            // The extra byte takes in the one after the text, so the kind's terminator must lie in
            // the message too. An empty kind need not point anywhere.
            FT_FUZZ_CHECK(facts.kind.empty() ||
                              inside(facts.kind.data(), facts.kind.size() + 1, nlh, nlh->nlmsg_len),
                          "the kind is not inside the message");
            FT_FUZZ_CHECK(row.physAddrLen <= row.physAddr.size(), "an address of %u bytes", row.physAddrLen);
            FT_FUZZ_CHECK(row.adminStatus == 1 || row.adminStatus == 2, "admin status %u", row.adminStatus);
            // These are the same four values that the switch in checkBuilt can give; a new status
            // has to be added in both places.
            FT_FUZZ_CHECK(row.operStatus == 0 || row.operStatus == 2 || row.operStatus == 3 ||
                              row.operStatus == 5,
                          "operational status %u", row.operStatus);
            FT_FUZZ_CHECK((facts.flags & IFF_UP) || row.operStatus == 0, "a link that is down works");
        } else {
            // Being too short for the family header is the one accepted reason to refuse. Both
            // headers take 16 bytes, so a message of 31 bytes may be refused and one of 32 may
            // not, whatever its type or attributes.
            FT_FUZZ_CHECK(nlh->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)), "a %u-byte message refused",
                          nlh->nlmsg_len);
            FT_FUZZ_CHECK(row.index == kUntouched && row.mtu == kUntouched && row.inOctets == kUntouched,
                          "a refused message changed the row");
        }
    });
}

// Works out the expected row and facts from the fuzzed fields while queuing the attributes, then
// lets the reader loose on the finished message and compares the two.
void checkBuilt(const std::uint8_t* data, std::size_t size)
{
    // All choices are drawn from this one provider in program order, so adding or moving a draw
    // changes the message a saved input builds. Once the input is used up, ConsumeBool gives false
    // and the remaining optional attributes are left out.
    FuzzedDataProvider fdp(data, size);
    // Each attribute is one step; the steps run in a fuzzed order.
    ft::fuzz::MessageBuilder built(RTM_NEWLINK);
    const nlmsghdr* nlh = built.message();
    // The family header has to be in place before runSteps, because libmnl appends each attribute
    // at the current end of the message.
    auto* ifi = built.familyHeader<ifinfomsg>();
    ifi->ifi_index = fdp.ConsumeIntegral<int>();
    ifi->ifi_type = fdp.ConsumeIntegral<unsigned short>();
    ifi->ifi_flags = fdp.ConsumeIntegral<unsigned int>();

    // What the message will say, built up with it.
    IfRow expected;
    // A negative index keeps its bits: -1 is expected as 4294967295.
    expected.index = static_cast<std::uint32_t>(ifi->ifi_index);
    expected.adminStatus = (ifi->ifi_flags & IFF_UP) ? 1 : 2;
    // Stays unknown unless a state attribute of the right size is added below.
    std::uint8_t kernelState = IF_OPER_UNKNOWN;
    std::string name, alias, kind;
    bool hasName = false, hasAlias = false;

    // A fixed-size value given in its size or, now and then, in a wrong one.
    const auto sizeOf = [&](std::size_t right) {
        // The range includes the right size, so a 4-byte value may get any length from 0 to 8, and
        // 4 again among them. Callers therefore compare the length they got.
        return fdp.ConsumeBool() ? right : fdp.ConsumeIntegralInRange<std::size_t>(0, right * 2);
    };

    if (fdp.ConsumeBool()) {
        const std::uint32_t mtu = fdp.ConsumeIntegral<std::uint32_t>();
        const std::size_t length = sizeOf(sizeof mtu);
        if (length == sizeof mtu)
            expected.mtu = mtu;
        built.attribute(IFLA_MTU, resized(&mtu, sizeof mtu, length));
    }
    if (fdp.ConsumeBool()) {
        const std::vector<std::uint8_t> address =
            fdp.ConsumeBytes<std::uint8_t>(fdp.ConsumeIntegralInRange<std::size_t>(0, 32));
        // ConsumeBytes may return fewer bytes than asked for, so the length comes from the vector.
        // An address longer than the row's array is expected to be cut to fit.
        expected.physAddrLen = static_cast<std::uint32_t>(std::min(address.size(), expected.physAddr.size()));
        std::copy_n(address.begin(), expected.physAddrLen, expected.physAddr.begin());
        built.attribute(IFLA_ADDRESS, address);
    }
    if (fdp.ConsumeBool()) {
        const std::uint8_t state = fdp.ConsumeIntegral<std::uint8_t>();
        const std::size_t length = sizeOf(sizeof state);
        if (length == sizeof state)
            kernelState = state;
        built.attribute(IFLA_OPERSTATE, resized(&state, sizeof state, length));
    }
    // A string attribute counts only when its last byte is a NUL; it reads
    // up to its first one.
    const auto stringPayload = [&](std::size_t maxLength, std::string& text, bool& valid) {
        std::string bytes = fdp.ConsumeRandomLengthString(maxLength);
        if (fdp.ConsumeBool())
            bytes.push_back('\0');
        // The fuzzed bytes may end in a NUL of their own, so the last byte decides, not the draw
        // above. The payload "a\0b\0" is valid and reads as "a", "ab" without a NUL is invalid,
        // and a lone NUL is a valid empty string.
        valid = !bytes.empty() && bytes.back() == '\0';
        text = valid ? std::string(bytes.c_str()) : std::string();
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    if (fdp.ConsumeBool())
        built.attribute(IFLA_IFNAME, stringPayload(40, name, hasName));
    if (fdp.ConsumeBool())
        built.attribute(IFLA_IFALIAS, stringPayload(200, alias, hasAlias));
    if (fdp.ConsumeBool()) {
        // Not looked at afterwards: a kind that is missing, invalid or empty is expected to read
        // as empty in each case.
        bool valid = false;
        const std::vector<std::uint8_t> payload = stringPayload(20, kind, valid);
        // The payload is captured by value because the step runs after this block has ended. The
        // whole nest is one step, so shuffling cannot put another attribute inside it.
        built.step(
            [&built, payload] { built.nest(IFLA_LINKINFO, [&] { built.put(IFLA_INFO_KIND, payload); }); });
    }

    // Counters: the 64-bit table wins over the 32-bit one; a table shorter
    // than the struct (an older kernel) gives the fields it holds.
    rtnl_link_stats64 wide{};
    rtnl_link_stats narrow{};
    const bool hasWide = fdp.ConsumeBool();
    const bool hasNarrow = fdp.ConsumeBool();
    // Leaves in stats what the reader should see, not only what was drawn.
    const auto counters = [&](auto& stats, std::uint16_t type) {
        const std::vector<std::uint8_t> bytes = fdp.ConsumeBytes<std::uint8_t>(sizeof stats);
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<std::uint8_t*>(&stats));
        // Now and then cut, or longer as a newer kernel's table would be.
        std::size_t length = sizeof stats;
        if (fdp.ConsumeBool())
            length = fdp.ConsumeIntegralInRange<std::size_t>(0, sizeof stats + 16);
        const std::vector<std::uint8_t> payload = resized(&stats, sizeof stats, length);
        // Fields beyond the cut count as zero, and one cut in the middle keeps the bytes it has. A
        // 64-bit table cut to 20 bytes keeps rx_packets, tx_packets and the first four bytes of
        // rx_bytes.
        if (length < sizeof stats)
            std::memset(reinterpret_cast<char*>(&stats) + length, 0, sizeof stats - length);
        built.attribute(type, payload);
    };
    if (hasWide)
        counters(wide, IFLA_STATS64);
    if (hasNarrow)
        counters(narrow, IFLA_STATS);

    built.otherAttributes(fdp, IFLA_TXQLEN, IFLA_MAX + 1);
    // Attributes that affect the result are queued at most once each, so the expected values hold
    // for any order.
    built.runSteps(fdp);

    const auto low32 = [](std::uint64_t value) {
        return static_cast<std::uint32_t>(value);
    };
    if (hasWide || hasNarrow) {
        // Presence alone decides: a 64-bit table cut to nothing still wins, and the counters are
        // then expected to be zero even beside a full 32-bit table.
        const rtnl_link_stats64 s = hasWide ? wide
                                            : rtnl_link_stats64{.rx_packets = narrow.rx_packets,
                                                                .tx_packets = narrow.tx_packets,
                                                                .rx_bytes = narrow.rx_bytes,
                                                                .tx_bytes = narrow.tx_bytes,
                                                                .rx_errors = narrow.rx_errors,
                                                                .tx_errors = narrow.tx_errors,
                                                                .rx_dropped = narrow.rx_dropped,
                                                                .tx_dropped = narrow.tx_dropped,
                                                                .multicast = narrow.multicast,
                                                                .rx_missed_errors = narrow.rx_missed_errors};
        expected.inOctets = low32(s.rx_bytes);
        // Compared at full width before the cut to 32 bits. 10 packets with 3 multicast give 7; 3
        // with 10 give 0 rather than a wrapped difference.
        expected.inUcastPkts = s.rx_packets >= s.multicast ? low32(s.rx_packets - s.multicast) : 0;
        expected.inNUcastPkts = low32(s.multicast);
        // Added in 64 bits and then cut, so 4294967295 dropped and 2 missed give 1.
        expected.inDiscards = low32(s.rx_dropped + s.rx_missed_errors);
        expected.inErrors = low32(s.rx_errors);
        expected.outOctets = low32(s.tx_bytes);
        expected.outUcastPkts = low32(s.tx_packets);
        expected.outDiscards = low32(s.tx_dropped);
        expected.outErrors = low32(s.tx_errors);
    }
    const bool up = ifi->ifi_flags & IFF_UP;
    std::uint32_t oper = 0;
    if (up) {
        // The kernel's numbers and the row's are different scales, so they cannot be copied
        // across: IF_OPER_UP is 6 and becomes 5, IF_OPER_DORMANT is 5 and becomes 3.
        switch (kernelState) {
        case IF_OPER_UP:
            oper = 5;
            break;
        case IF_OPER_UNKNOWN:
            oper = (ifi->ifi_flags & IFF_RUNNING) ? 5 : 2;
            break;
        case IF_OPER_DORMANT:
            oper = 3;
            break;
        case IF_OPER_DOWN:
        case IF_OPER_LOWERLAYERDOWN:
            oper = 2;
            break;
        // Takes the kernel's not-present and testing states, and also numbers it does not define,
        // since the fuzzed state can be any byte.
        default:
            oper = 0;
        }
    }
    expected.operStatus = oper;

    // A plain row, not untouchedRow(): fields the message does not give must match the defaults
    // that expected started with.
    IfRow row;
    nl::LinkFacts facts;
    FT_FUZZ_CHECK(nl::readLinkMessage(nlh, row, facts), "a whole link message refused");
// Prints with %u, so it suits the 32-bit number fields only; the address array is compared on its
// own below.
#define FT_SAME(field)                                                                                       \
    FT_FUZZ_CHECK(row.field == expected.field, #field " read as %u, built as %u", row.field, expected.field)
    FT_SAME(index);
    FT_SAME(mtu);
    FT_SAME(physAddrLen);
    FT_SAME(adminStatus);
    FT_SAME(operStatus);
    FT_SAME(inOctets);
    FT_SAME(inUcastPkts);
    FT_SAME(inNUcastPkts);
    FT_SAME(inDiscards);
    FT_SAME(inErrors);
    FT_SAME(outOctets);
    FT_SAME(outUcastPkts);
    FT_SAME(outDiscards);
    FT_SAME(outErrors);
#undef FT_SAME
    FT_FUZZ_CHECK(row.physAddr == expected.physAddr, "the address differs");
    // The raw state is reported even for a link that is down, whose operational status is 0.
    FT_FUZZ_CHECK(facts.kernelState == kernelState, "state %u, built as %u", facts.kernelState, kernelState);
    FT_FUZZ_CHECK(facts.arphrd == ifi->ifi_type && facts.flags == ifi->ifi_flags, "type or flags differ");
    // A missing or invalid name must be a null pointer, while an empty one must be a pointer to an
    // empty string. The name points into the message, so built has to live until these checks are
    // done.
    FT_FUZZ_CHECK(hasName ? facts.name && name == facts.name : !facts.name, "name '%s', built as '%s'",
                  facts.name ? facts.name : "(none)", hasName ? name.c_str() : "(none)");
    FT_FUZZ_CHECK(hasAlias ? facts.alias && alias == facts.alias : !facts.alias, "alias '%s', built as '%s'",
                  facts.alias ? facts.alias : "(none)", hasAlias ? alias.c_str() : "(none)");
    FT_FUZZ_CHECK(facts.kind == kind, "kind '%.*s', built as '%s'", static_cast<int>(facts.kind.size()),
                  facts.kind.data(), kind.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An empty input has no byte to pick a check with. A single byte is enough, as both checks
    // accept empty data.
    if (size < 1)
        return 0;
    if (data[0] % 2 == 0)
        checkDump(data + 1, size - 1);
    else
        checkBuilt(data + 1, size - 1);
    return 0;
}
