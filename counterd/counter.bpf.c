// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Counts every socket's packets and bytes by the cgroup of the program that
// owns the socket, at the cgroup2 root, in both directions. It reads only the
// socket buffer's public fields and the packet's own headers, so the object
// loads on any kernel with cgroup_skb programs and needs no kernel headers.

#include <linux/bpf.h>
#include <linux/if_ether.h>
#include <linux/in.h>

#include <bpf/bpf_endian.h>
#include <bpf/bpf_helpers.h>

#include "CounterMaps.h"

char LICENSE[] SEC("license") = "GPL";

struct {
    __uint(type, BPF_MAP_TYPE_PERCPU_HASH);
    __uint(max_entries, FT_COUNTER_MAX_ENTRIES);
    __type(key, struct ft_counter_key);
    __type(value, struct ft_counter_value);
} counts SEC(".maps");

struct {
    __uint(type, BPF_MAP_TYPE_ARRAY);
    __uint(max_entries, 1);
    __type(key, __u32);
    __type(value, struct ft_counter_state);
} state SEC(".maps");

struct {
    __uint(type, BPF_MAP_TYPE_HASH);
    __uint(max_entries, FT_COUNTER_MAX_READERS);
    __type(key, __u32);
    __type(value, struct ft_counter_ack);
} acks SEC(".maps");

// The length of the network and transport headers that each segment of a
// merged packet carries on the wire; 0 when the packet cannot be read.
static __always_inline __u32 segmentHeaders(struct __sk_buff* skb)
{
    __u8 first = 0;
    __u8 transport = 0;
    __u32 network = 0;
    if (skb->protocol == bpf_htons(ETH_P_IP)) {
        if (bpf_skb_load_bytes(skb, 0, &first, 1) || bpf_skb_load_bytes(skb, 9, &transport, 1))
            return 0;
        network = (first & 0x0f) * 4;
    } else if (skb->protocol == bpf_htons(ETH_P_IPV6)) {
        if (bpf_skb_load_bytes(skb, 6, &transport, 1))
            return 0;
        network = 40;
    } else {
        return 0;
    }
    if (transport == IPPROTO_UDP)
        return network + 8;
    if (transport != IPPROTO_TCP)
        return network;
    __u8 offset = 0;
    if (bpf_skb_load_bytes(skb, network + 12, &offset, 1))
        return network;
    return network + (offset >> 4) * 4;
}

static __always_inline void count(struct __sk_buff* skb, int egress, __u64 netns)
{
    struct ft_counter_key key = {};
    key.cgroup_id = bpf_skb_cgroup_id(skb);
    key.netns = netns;
    key.ifindex = skb->ifindex;

    __u64 packets = 1;
    __u64 bytes = skb->len;
    // A merged packet (GSO on the way out, GRO on the way in) goes over the
    // wire as gso_segs segments, each with its own headers; the interface
    // counts them so.
    __u32 segments = skb->gso_segs;
    if (segments > 1) {
        packets = segments;
        bytes += (__u64)(segments - 1) * segmentHeaders(skb);
    }

    struct ft_counter_value* value = bpf_map_lookup_elem(&counts, &key);
    if (!value) {
        struct ft_counter_value zero = {};
        bpf_map_update_elem(&counts, &key, &zero, BPF_NOEXIST);
        value = bpf_map_lookup_elem(&counts, &key);
        if (!value)
            return; // the map is full
    }
    // Per CPU, yet atomic: a program run in a process's send can be
    // interrupted on its CPU by one in the softirq that follows (an
    // acknowledgement that sends more of the same socket's data), and a
    // plain read-add-write would then lose one of the two.
    if (egress) {
        __sync_fetch_and_add(&value->tx_packets, packets);
        __sync_fetch_and_add(&value->tx_bytes, bytes);
    } else {
        __sync_fetch_and_add(&value->rx_packets, packets);
        __sync_fetch_and_add(&value->rx_bytes, bytes);
    }
}

// The variant for kernels that give cgroup_skb programs the socket's network
// namespace; the service loads it where the kernel accepts it.
SEC("cgroup_skb/ingress")
int countIngressNetns(struct __sk_buff* skb)
{
    count(skb, 0, bpf_get_netns_cookie(skb));
    return 1;
}

SEC("cgroup_skb/egress")
int countEgressNetns(struct __sk_buff* skb)
{
    count(skb, 1, bpf_get_netns_cookie(skb));
    return 1;
}

SEC("cgroup_skb/ingress")
int countIngress(struct __sk_buff* skb)
{
    count(skb, 0, 0);
    return 1;
}

SEC("cgroup_skb/egress")
int countEgress(struct __sk_buff* skb)
{
    count(skb, 1, 0);
    return 1;
}
