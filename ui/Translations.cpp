// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ft {

Translations::Translations() = default;

Translations::~Translations()
{
    if (m_program) {
        QCoreApplication::removeTranslator(m_program.get());
    }
    if (m_qt) {
        QCoreApplication::removeTranslator(m_qt.get());
    }
}

bool Translations::install(const QLocale& locale)
{
    // The program's texts are built into it, so an installed or copied
    // program always finds them.
    auto program = std::make_unique<QTranslator>();
    const bool loaded =
        program->load(locale, QStringLiteral("flowtally"), QStringLiteral("_"), QStringLiteral(":/i18n"));
    if (loaded) {
        if (m_program) {
            QCoreApplication::removeTranslator(m_program.get());
        }
        m_program = std::move(program);
        QCoreApplication::installTranslator(m_program.get());
    }
    // Qt's own texts come with the system's Qt; without them the standard
    // buttons stay in English.
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        if (m_qt) {
            QCoreApplication::removeTranslator(m_qt.get());
        }
        m_qt = std::move(qt);
        QCoreApplication::installTranslator(m_qt.get());
    }
    return loaded;
}

} // namespace ft
