#pragma once

#include <cstdint>

class QWidget;

namespace ft {

// Keeps frmTarget above every ordinary window (blnOnTop true) or puts it back
// among them, at its present place and size. Asking for "on top" sounds the
// system beep every time, also when the window is already on top, so the user
// hears that the setting was applied.
void SetWindowOnTop(QWidget* frmTarget, bool blnOnTop);

// Draws the whole window with the constant opacity bytAlpha, from 0
// (invisible) to 255 (opaque).
void SetTransparency(QWidget* frmTarget, std::uint8_t bytAlpha);

} // namespace ft
