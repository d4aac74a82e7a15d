#include "WindowHelpers.h"

#include <QApplication>
#include <QWidget>

namespace ft {

void SetWindowOnTop(QWidget* frmTarget, bool blnOnTop)
{
    SetWindowOnTop(frmTarget, blnOnTop, [] { QApplication::beep(); });
}

void SetWindowOnTop(QWidget* frmTarget, bool blnOnTop, const std::function<void()>& fnBeep)
{
    if (frmTarget == nullptr) {
        return;
    }
    if (blnOnTop && fnBeep) {
        fnBeep();
    }
    const bool blnWasVisible = frmTarget->isVisible();
    const bool blnHasFlag = frmTarget->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (blnHasFlag != blnOnTop) {
        // Changing a window flag re-creates the native window and hides it;
        // keep where it was and how big it was, and show it again.
        const QRect rctGeometry = frmTarget->geometry();
        frmTarget->setWindowFlag(Qt::WindowStaysOnTopHint, blnOnTop);
        frmTarget->setGeometry(rctGeometry);
        if (blnWasVisible) {
            frmTarget->show();
        }
    }
    if (blnWasVisible) {
        frmTarget->raise();
        frmTarget->activateWindow();
    }
}

void SetTransparency(QWidget* frmTarget, std::uint8_t bytAlpha)
{
    if (frmTarget == nullptr) {
        return;
    }
    frmTarget->setWindowOpacity(bytAlpha / 255.0);
}

} // namespace ft
