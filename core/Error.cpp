// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Error.h"

#include <cstring>

namespace ft {

Failure Failure::fromErrno(int errnoValue, const QString& what)
{
    return Failure(errnoValue,
                   what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errnoValue)));
}

} // namespace ft
