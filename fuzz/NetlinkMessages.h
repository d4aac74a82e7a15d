// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Netlink messages for the targets of the kernel message readers: a batch
// walked the way the socket reader walks it, and one message built with
// libmnl from fuzzed fields, its attributes put in a fuzzed order.

#include "FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <libmnl/libmnl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace ft::fuzz {

// Calls read(nlh) for each message of bytes as the socket hands them over:
// one or more messages, their lengths checked the way libmnl checks them.
template <typename Read> void forEachMessage(const std::uint8_t* data, std::size_t size, Read&& read)
{
    // The socket's buffer is aligned for the headers; the fuzzer's is not.
    std::vector<std::uint64_t> buffer((size + 7) / 8 + 1);
    std::memcpy(buffer.data(), data, size);
    const auto* nlh = reinterpret_cast<const nlmsghdr*>(buffer.data());
    int left = static_cast<int>(size);
    // A length of 2^31 or more passes libmnl's own check as a negative
    // number; the kernel never sends one, so the batch ends there.
    while (mnl_nlmsg_ok(nlh, left) && nlh->nlmsg_len <= static_cast<unsigned>(left)) {
        read(nlh);
        nlh = mnl_nlmsg_next(nlh, &left);
    }
}

// A payload as given, possibly cut or lengthened.
inline std::vector<std::uint8_t> resized(const void* payload, std::size_t length, std::size_t wanted)
{
    std::vector<std::uint8_t> bytes(wanted, 0);
    std::copy_n(static_cast<const std::uint8_t*>(payload), std::min(length, wanted), bytes.begin());
    return bytes;
}

// One message being built: its header and family header at once, each
// attribute as a step; the steps run in a fuzzed order at the end.
class MessageBuilder
{
public:
    explicit MessageBuilder(std::uint16_t type)
    {
        std::memset(m_buffer, 0, sizeof m_buffer);
        m_nlh = mnl_nlmsg_put_header(m_buffer);
        m_nlh->nlmsg_type = type;
    }
    MessageBuilder(const MessageBuilder&) = delete;
    MessageBuilder& operator=(const MessageBuilder&) = delete;

    nlmsghdr* message() const { return m_nlh; }

    // The header of the message's family, right after the netlink header.
    template <typename Header> Header* familyHeader()
    {
        return static_cast<Header*>(mnl_nlmsg_put_extra_header(m_nlh, sizeof(Header)));
    }

    // Puts an attribute now.
    void put(std::uint16_t type, const std::vector<std::uint8_t>& payload)
    {
        FT_FUZZ_CHECK(mnl_attr_put_check(m_nlh, sizeof m_buffer, type, payload.size(), payload.data()),
                      "no room for attribute %u", type);
    }
    // Puts a nest now, with what fill() puts inside it.
    void nest(std::uint16_t type, const std::function<void()>& fill)
    {
        nlattr* nest = mnl_attr_nest_start_check(m_nlh, sizeof m_buffer, type);
        FT_FUZZ_CHECK(nest, "no room for nest %u", type);
        fill();
        mnl_attr_nest_end(m_nlh, nest);
    }

    // An attribute, or any other step, for runSteps().
    void attribute(std::uint16_t type, std::vector<std::uint8_t> payload)
    {
        m_steps.push_back([this, type, payload = std::move(payload)] { put(type, payload); });
    }
    void step(std::function<void()> fn) { m_steps.push_back(std::move(fn)); }

    // Up to three attributes, with any payload, that the reader does not use
    // (of the known type unused) or does not know (from type unknown on).
    void otherAttributes(FuzzedDataProvider& fdp, std::uint16_t unused, std::uint16_t unknown)
    {
        const int others = fdp.ConsumeIntegralInRange(0, 3);
        for (int i = 0; i < others; ++i) {
            const std::uint16_t type = fdp.ConsumeBool() ? unused : static_cast<std::uint16_t>(unknown + i);
            attribute(type, fdp.ConsumeBytes<std::uint8_t>(fdp.ConsumeIntegralInRange<std::size_t>(0, 64)));
        }
    }

    // Runs the steps in a fuzzed order.
    void runSteps(FuzzedDataProvider& fdp)
    {
        for (std::size_t i = m_steps.size(); i > 1; --i)
            std::swap(m_steps[i - 1], m_steps[fdp.ConsumeIntegralInRange<std::size_t>(0, i - 1)]);
        for (const auto& step : m_steps)
            step();
    }

private:
    alignas(nlmsghdr) char m_buffer[16384];
    nlmsghdr* m_nlh = nullptr;
    std::vector<std::function<void()>> m_steps;
};

} // namespace ft::fuzz
