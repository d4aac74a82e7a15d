/* SPDX-FileCopyrightText: 2026 The Flowtally developers */
/* SPDX-License-Identifier: GPL-3.0-or-later */

/*
 * The maps that flowtally-counterd pins and Flowtally reads: their layout is
 * shared by the kernel program (C, compiled for BPF), the service and the
 * reader, so it is written in C and uses the kernel's fixed-size types only.
 */
#ifndef FLOWTALLY_COUNTER_MAPS_H
#define FLOWTALLY_COUNTER_MAPS_H

#include <linux/types.h>

/* Where the service pins its maps, one file each. */
#define FT_COUNTER_PIN_DIR "/sys/fs/bpf/flowtally"
#define FT_COUNTER_COUNTS "counts"
#define FT_COUNTER_STATE "state"
#define FT_COUNTER_ACKS "acks"

/* One cgroup's traffic over one interface of one network namespace. */
struct ft_counter_key
{
    __u64 cgroup_id; /* the cgroup2 id (the inode of its folder) */
    __u64 netns;     /* the namespace's cookie, 0 where the kernel does not give it */
    __u32 ifindex;   /* the interface in that namespace (1 is loopback) */
    __u32 pad;
};

/* Per CPU; the reader adds the CPUs' values. Bytes from the network header
 * on: the link-layer header (the same for every packet of an interface) is
 * added by the reader, which knows the interface's type. A merged segment
 * (GSO/GRO) counts as the packets it stands for, each with its own headers. */
struct ft_counter_value
{
    __u64 rx_packets;
    __u64 rx_bytes;
    __u64 tx_packets;
    __u64 tx_bytes;
};

/* The state map's one entry, written by the service only. */
struct ft_counter_state
{
    __u64 generation;   /* bumped at every sweep, after marking ended cgroups */
    __u64 heartbeat_ns; /* CLOCK_BOOTTIME of the last sweep */
    __u64 sweep_ns;     /* the time between two sweeps */
    __u64 netns_known;  /* 1 when the keys carry the namespace's cookie */
};

/* What a reader writes to the acks map (key: its process id) after each
 * reading: the generation it saw before it read the counts. An ended
 * cgroup's entry is removed only once every reader has acknowledged a
 * generation from after the cgroup ended, so its last counts are read. */
struct ft_counter_ack
{
    __u64 generation;
    __u64 when_ns; /* CLOCK_BOOTTIME of the reading */
};

#define FT_COUNTER_MAX_ENTRIES 65536
#define FT_COUNTER_MAX_READERS 1024

#endif
