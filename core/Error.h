// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace ft {

// Failure numbers. A failure of the operating system carries its errno value
// (always below 1000); failures the program detects itself use the fixed
// numbers below, so a line in the error log says which kind it was.
enum ErrorNumber : std::int32_t
{
    ErrOverflow = 1006,     // a value does not fit the field it is stored in
    ErrOutOfMemory = 1007,  // an allocation failed
    ErrInvalidIndex = 1009, // a position or key that names no element
    ErrTypeMismatch = 1013, // a text or object of the wrong kind
    ErrInvalidData = 1020,  // a stored value that cannot be understood
    ErrNotAvailable = 1050, // a platform service or component that is missing
    ErrUnexpected = 1099,   // anything else thrown by a step
};

// The one exception type that steps throw to report a failure.
class Failure : public std::runtime_error
{
public:
    Failure(std::int32_t number, const QString& description)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description)
    {
    }

    // A failure of a system call, numbered by its errno value.
    static Failure fromErrno(int errnoValue, const QString& what);

    std::int32_t number() const noexcept { return m_number; }
    const QString& description() const noexcept { return m_description; }

private:
    std::int32_t m_number;
    QString m_description;
};

} // namespace ft
