// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CountedLinks.h"

#include "InterfaceKind.h"

namespace ft {

void CountedLinks::setChoice(const CountingSettings& choice)
{
    if (choice != m_choice) {
        m_choice = choice;
    }
}

bool CountedLinks::counts(const LinkCounters& link) const
{
    constexpr std::uint32_t kLoopbackType = 24;
    switch (m_choice.interfaces) {
    case CountedInterfaces::All:
        return true;
    case CountedInterfaces::AllButLoopback:
        return link.type != kLoopbackType;
    case CountedInterfaces::Chosen:
        return m_choice.chosen.contains(link.name);
    case CountedInterfaces::Hardware:
        break;
    }
    auto known = m_hardware.constFind(link.name);
    if (known == m_hardware.cend()) {
        // Links made and deleted by containers leave their names behind;
        // the answers are cheap to ask again.
        if (m_hardware.size() > 1024) {
            m_hardware.clear();
        }
        known =
            m_hardware.insert(link.name, interfaceKindOf(link.name, static_cast<std::int32_t>(link.type)) ==
                                             InterfaceKind::Hardware);
    }
    return *known;
}

} // namespace ft
