// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLocale>

#include <memory>

class QTranslator;

namespace ft {

// The program's texts and Qt's own (standard buttons, context menus) in the
// language of a locale, for as long as this object lives. English, the
// language the program is written in, needs no translation.
class Translations
{
public:
    Translations();
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    // Loads and installs the translations for the locale's languages, in the
    // user's order of preference. True when the program's own texts were
    // found in one of them.
    bool install(const QLocale& locale);

private:
    std::unique_ptr<QTranslator> m_program;
    std::unique_ptr<QTranslator> m_qt;
};

} // namespace ft
