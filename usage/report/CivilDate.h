// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ft::report {

// A day of the proleptic Gregorian calendar, numbered as the program's own
// dates are: the year before 1 is -1 (there is no year 0). Invalid until set.
class CivilDate
{
public:
    CivilDate() = default;
    // Invalid when the three do not name a day.
    CivilDate(int year, int month, int day);

    // Today in the local time zone.
    static CivilDate today();
    // A day written YYYY-MM-DD, or nothing.
    static std::optional<CivilDate> fromIso(std::string_view text);

    bool isValid() const { return m_valid; }
    int year() const;
    int month() const;
    int day() const;

    CivilDate addDays(std::int64_t days) const;
    // The same day of a later or earlier month, or that month's last day
    // when it is shorter.
    CivilDate addMonths(int months) const;
    CivilDate firstOfMonth() const { return CivilDate(year(), month(), 1); }

    // YYYY-MM-DD; empty for a year outside 0..9999.
    std::string iso() const;
    // YYYY-MM.
    std::string yearMonth() const;

    friend bool operator==(const CivilDate& a, const CivilDate& b) = default;
    friend auto operator<=>(const CivilDate& a, const CivilDate& b) = default;

private:
    bool m_valid = false;
    std::int64_t m_days = 0; // since 1970-01-01; after m_valid, so invalid sorts first
};

} // namespace ft::report
