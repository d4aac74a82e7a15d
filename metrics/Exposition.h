// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PlanStatus.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ft {

struct TrafficView;

// The bytes one interface carried since the program started.
struct DeviceBytes
{
    QString device;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};

// The bytes one application (by its key) moved since the program started.
struct AppBytes
{
    QString app;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};

// The bytes that went over one network (by its shown name) since the
// program started.
struct NetworkBytes
{
    QString network;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};

// Everything one scrape shows. The parts are immutable once published, so a
// scrape on another thread reads them without a lock.
struct MetricsSnapshot
{
    std::shared_ptr<const TrafficView> view;                   // the latest traffic update
    std::shared_ptr<const std::vector<DeviceBytes>> devices;   // sorted by name
    std::optional<PlanStatus> plan;                            // none: no plan is set
    std::shared_ptr<const std::vector<AppBytes>> applications; // none: applications are not recorded
    // None unless the settings ask for networks' labels ([METRICS] Networks=1).
    std::shared_ptr<const std::vector<NetworkBytes>> networks;
};

// The snapshot in Prometheus' text exposition format 0.0.4. Byte counts are
// written as exact whole numbers, never in exponent form.
QByteArray renderMetrics(const MetricsSnapshot& snapshot, const QString& version);

// A label value with backslash, double quote and line feed escaped, in UTF-8.
QByteArray escapeLabelValue(const QString& value);

} // namespace ft
