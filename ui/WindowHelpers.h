// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <functional>

class QWidget;

namespace ft {

// Keeps frmTarget above every ordinary window (blnOnTop true) or puts it back
// among them, at its present place and size. Asking for "on top" sounds the
// system beep every time, also when the window is already on top, so the user
// hears that the setting was applied.
void SetWindowOnTop(QWidget* frmTarget, bool blnOnTop);
// The same with the sound given by the caller (tests count the beeps).
void SetWindowOnTop(QWidget* frmTarget, bool blnOnTop, const std::function<void()>& beep);

// Draws the whole window with the constant opacity bytAlpha, from 0
// (invisible) to 255 (opaque).
void SetTransparency(QWidget* frmTarget, std::uint8_t bytAlpha);

// Keeps a window out of the taskbar and the pager. Call it before the window
// is shown (from its show event): window managers read the state when the
// window is mapped. Does nothing where the platform has no such state (it is
// the window type that keeps tool windows out of lists there).
void setSkipTaskbar(QWidget* frmTarget);

} // namespace ft
