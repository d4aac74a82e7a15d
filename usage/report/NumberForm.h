// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <string_view>

namespace ft::report {

// How a language writes a number with decimals: its decimal separator and
// its digits, both as UTF-8 ("4,7" in Dutch, "٤٫٧" in Egyptian Arabic).
struct NumberForm
{
    std::string decimal = ".";
    char32_t zero = U'0'; // the digit 0; the others follow it

    // text, a number written with ASCII digits and '.', in this form.
    std::string localize(std::string_view text) const;
};

// The form of the language a locale name such as "nl_NL.UTF-8",
// "sr_Latn_RS" or "de" names (language, optional script and territory; the
// codeset and modifier do not matter), the same whether or not the system
// has that locale installed. "C", "POSIX" and unknown languages write "4.7".
NumberForm numberFormOf(std::string_view localeName);

// Whether a locale sorts names by their characters' codes ("B" before "a"):
// "C", "POSIX" and unknown languages do; a language sorts as its readers
// expect.
bool sortsByCode(std::string_view localeName);

// What of the user's language the report follows.
struct ReportLocale
{
    NumberForm numbers;
    // Names of equal amounts by their characters' codes; else letters
    // without regard to case, then lower case first.
    bool codeOrder = false;
};

// The user's: the numbers of LC_ALL, else LC_NUMERIC, else LANG; the order
// of LC_ALL, else LC_COLLATE, else LANG.
ReportLocale reportLocaleOfEnvironment();

} // namespace ft::report
