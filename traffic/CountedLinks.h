// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CounterSource.h"
#include "Settings.h"

#include <QHash>
#include <QString>

namespace ft {

// Decides which links' traffic enters the periods, by the "Counted
// interfaces" choice. Every link is still read and reported per interface
// (the ledger and the metrics keep them all); only the periods, and what is
// shown from them, follow the choice.
class CountedLinks
{
public:
    CountedLinks() = default;
    explicit CountedLinks(CountingSettings choice) : m_choice(std::move(choice)) {}

    const CountingSettings& choice() const { return m_choice; }
    void setChoice(const CountingSettings& choice);

    bool counts(const LinkCounters& link) const;

private:
    CountingSettings m_choice;
    // Whether a name is a network adapter, asked of sysfs once per name
    // rather than four times a second per link.
    mutable QHash<QString, bool> m_hardware;
};

} // namespace ft
