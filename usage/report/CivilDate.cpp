// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CivilDate.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace ft::report {

namespace {

// Counting years with a year 0 (astronomical numbering) keeps the
// arithmetic plain; dates show the year before 1 as -1.
std::int64_t astronomical(int year)
{
    // Year -1 becomes 0 and -44 becomes -43. A 0 would pass through as it is, so the constructor
    // turns it away before calling this.
    return year < 0 ? year + 1 : year;
}

// Undoes astronomical(): 0 is shown as -1 and -43 as -44, while years from 1 on stay as they are.
int shown(std::int64_t year)
{
    return static_cast<int>(year <= 0 ? year - 1 : year);
}

bool leap(std::int64_t year)
{
    // A remainder of 0 stays 0 for negative years too, so the rule needs no special case before
    // year 1.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int monthLength(std::int64_t year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month indexes the table directly, so callers must pass 1 to 12.
    return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    // Plain division rounds toward zero: -1 / 400 is 0, but the era or year wanted is -1, so one
    // is taken off when the signs differ and a remainder is left.
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Days since 1970-01-01 of a day given with an astronomical year.
std::int64_t daysFromCivil(std::int64_t y, int m, int d)
{
    // The counted year starts in March, which puts the leap day at its very end; January and
    // February belong to the year before.
    y -= m <= 2;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 has era 4, yoe 369 and doy 306, so doe is 135080 and 584388 + 135080 - 719468
    // gives 0.
    return era * 146097 + doe - 719468;
}

struct Civil
{
    std::int64_t year; // astronomical
    int month;
    int day;
};

Civil civilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February come out as months 10 and 11 of the March-based year, so the civil year
    // is one higher.
    return {yoe + era * 400 + (m <= 2), m, d};
}

} // namespace

CivilDate::CivilDate(int year, int month, int day)
{
    // The month is checked before monthLength() uses it as an index.
    if (year == 0 || month < 1 || month > 12 || day < 1 || day > monthLength(astronomical(year), month))
        return;
    m_valid = true;
    m_days = daysFromCivil(astronomical(year), month, day);
}

CivilDate CivilDate::today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return CivilDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::optional<CivilDate> CivilDate::fromIso(std::string_view text)
{
    // Four digits, two and two, as the options and the ledger write them.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    int parts[3] = {0, 0, 0};
    std::size_t at = 0;
    for (int& part : parts) {
        // The parts start at 0, 5 and 8 and end at 4, 7 and 10; the step after each one skips the
        // dash.
        const std::size_t end = at == 0 ? 4 : at + 2;
        for (; at < end; ++at) {
            if (text[at] < '0' || text[at] > '9')
                return std::nullopt;
            part = part * 10 + (text[at] - '0');
        }
        ++at;
    }
    const CivilDate date(parts[0], parts[1], parts[2]);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

int CivilDate::year() const
{
    return shown(civilFromDays(m_days).year);
}

int CivilDate::month() const
{
    return civilFromDays(m_days).month;
}

int CivilDate::day() const
{
    return civilFromDays(m_days).day;
}

CivilDate CivilDate::addDays(std::int64_t days) const
{
    if (!m_valid)
        return *this;
    CivilDate moved = *this;
    moved.m_days += days;
    return moved;
}

CivilDate CivilDate::addMonths(int months) const
{
    if (!m_valid)
        return *this;
    const Civil c = civilFromDays(m_days);
    // Months are counted in one row: January 2024 plus one is 24289, which splits into 2024 and
    // February, so the 31st becomes the 29th.
    const std::int64_t index = c.year * 12 + (c.month - 1) + months;
    const std::int64_t year = floorDiv(index, 12);
    const int month = static_cast<int>(index - year * 12) + 1;
    const int day = std::min(c.day, monthLength(year, month));
    CivilDate moved;
    moved.m_valid = true;
    moved.m_days = daysFromCivil(year, month, day);
    return moved;
}

std::string CivilDate::iso() const
{
    const Civil c = civilFromDays(m_days);
    if (!m_valid || c.year < 0 || c.year > 9999 || (c.year == 0))
        return {};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(c.year), c.month, c.day);
    return text;
}

std::string CivilDate::yearMonth() const
{
    const int y = year();
    char text[32];
    // The sign is written apart so that the year keeps four digits: -44 gives -0044, where %04d
    // alone would give -044.
    std::snprintf(text, sizeof text, "%s%04d-%02d", y < 0 ? "-" : "", std::abs(y), month());
    return text;
}

} // namespace ft::report
