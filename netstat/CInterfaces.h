// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CInterface.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace ft {

// The ordered records of one snapshot of the interface table. Positions count
// from 1 in the order the records were added, which is the table's own order.
// Records are shared: one handed out stays valid while anybody holds it.
class CInterfaces
{
public:
    using const_iterator = std::vector<std::shared_ptr<CInterface>>::const_iterator;

    // Appends the record and returns it. The caller hands the record over: its
    // own pointer is left empty, so the next record it fills is a new one.
    // Throws Failure(ErrTypeMismatch) for an empty pointer and leaves the
    // collection as it was.
    std::shared_ptr<CInterface> Add(std::shared_ptr<CInterface>& objInterface);

    // The record at a position from 1 to Count(); throws Failure(ErrInvalidIndex)
    // for any other position.
    std::shared_ptr<CInterface> Item(std::int32_t position) const;
    // Records never carry a key, so a lookup by text always throws
    // Failure(ErrInvalidIndex).
    std::shared_ptr<CInterface> Item(const QString& key) const;

    std::int32_t Count() const;

    // Removes the record at a position; later records move up one place.
    // Throws Failure(ErrInvalidIndex) for a position that names no record.
    void Remove(std::int32_t position);
    void Remove(const QString& key);

    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

private:
    std::vector<std::shared_ptr<CInterface>> m_items;
};

} // namespace ft
