// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A lossy link for the counter test, where the kernel has no netem: attached
// to a cgroup's egress, drops one TCP packet in twenty of that cgroup's
// sockets before it reaches the interface, telling TCP only of congestion,
// so TCP takes the packet for sent and retransmits it later as after a loss
// on the wire.

#include <linux/bpf.h>
#include <linux/if_ether.h>
#include <linux/in.h>

#include <bpf/bpf_endian.h>
#include <bpf/bpf_helpers.h>

char LICENSE[] SEC("license") = "GPL";

// Counted without atomics: a lost update between two CPUs only moves the
// next drop by one packet.
__u32 dataPackets = 0;

SEC("cgroup_skb/egress")
int loseSome(struct __sk_buff* skb)
{
    __u8 protocol = 0;
    if (skb->protocol != bpf_htons(ETH_P_IP) || bpf_skb_load_bytes(skb, 9, &protocol, 1) ||
        protocol != IPPROTO_TCP)
        return 1;
    // Pure acknowledgements pass: losing one makes nothing resent. Every
    // twentieth packet that carries data is dropped (2: dropped, congestion
    // notified), so a flow of a few dozen merged packets always loses some.
    if (skb->len < 200)
        return 1;
    return ++dataPackets % 20 == 0 ? 2 : 1;
}
