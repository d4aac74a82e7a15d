// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CInterfaces.h"

#include "Error.h"

#include <utility>

namespace ft {

namespace {

// Keeps the records in a vector of shared pointers and turns positions counted from 1 into vector
// offsets. A position is checked against the current size before anything is touched, so a refused
// call changes nothing. Lookups by text end in the same Failure as a bad position.
[[noreturn]] void invalidIndex()
{
    throw Failure(ErrInvalidIndex,
                  QStringLiteral("Invalid procedure call or argument: no interface at that position"));
}

} // namespace

std::shared_ptr<CInterface> CInterfaces::Add(std::shared_ptr<CInterface>& objInterface)
{
    // Refusing null here means a walk from begin() to end() never meets an empty pointer.
    if (!objInterface)
        throw Failure(ErrTypeMismatch, QStringLiteral("An empty interface record cannot be added"));
    m_items.push_back(std::move(objInterface));
    objInterface.reset();
    return m_items.back();
}

std::shared_ptr<CInterface> CInterfaces::Item(std::int32_t position) const
{
    if (position < 1 || position > Count())
        invalidIndex();
    return m_items[static_cast<std::size_t>(position - 1)];
}

std::shared_ptr<CInterface> CInterfaces::Item(const QString&) const
{
    invalidIndex();
}

std::int32_t CInterfaces::Count() const
{
    return static_cast<std::int32_t>(m_items.size());
}

void CInterfaces::Remove(std::int32_t position)
{
    if (position < 1 || position > Count())
        invalidIndex();
    // Positions shift after this, so a loop removing several records should run downwards.
    m_items.erase(m_items.begin() + (position - 1));
}

void CInterfaces::Remove(const QString&)
{
    invalidIndex();
}

} // namespace ft
