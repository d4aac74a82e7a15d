// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLayout>
#include <QMargins>
#include <QWidget>

#include <algorithm>

namespace ft {

// Gives the layout of a frame or group box the margins that put its first
// control where the window was designed to have it, measured from the
// frame's outer edge. The frame's own border and title come off; a title in
// a larger font leaves the controls at least a small gap below it.
inline void setDesignedMargins(QWidget* container, QLayout* layout, QMargins designed, int least = 2)
{
    const QMargins own = container->contentsMargins();
    layout->setContentsMargins(
        std::max(least, designed.left() - own.left()), std::max(least, designed.top() - own.top()),
        std::max(least, designed.right() - own.right()), std::max(least, designed.bottom() - own.bottom()));
}

} // namespace ft
