// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

namespace ft {

// The separator the locale puts between hours and minutes (":" for most,
// "." for a few); ":" when its format shows none.
QString timeSeparator(const QLocale& locale);

// A time of day as "HH:mm:ss", two digits each, joined by the locale's time
// separator. The error log's lines and the History tab's tips both use it.
QString clockTime(const QTime& time, const QLocale& locale);

} // namespace ft
