// SPDX-FileCopyrightText: 2026 The nwSysTray authors
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "SysTrayObject.h"

#include "TrayHost.h"
#include "TrayMessage.h"
#include "frmInternal.h"
#include "mCallback.h"

#include <QCursor>
#include <QEvent>

namespace nwsystray {

namespace {

// Window state as the component counts it: 0 normal, 1 minimised, 2 maximised.
int stateCode(const QWidget* form)
{
    const Qt::WindowStates states = form->windowState();
    if (states & Qt::WindowMinimized)
        return 1;
    if (states & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return 2;
    return 0;
}

// Clears the error of the previous call when a call from outside begins; calls
// the component makes to itself keep the error of the call they belong to.
class CallScope
{
public:
    CallScope(int& depth, SysTrayError& error) : m_depth(depth)
    {
        if (m_depth++ == 0)
            error = {};
    }
    ~CallScope() { --m_depth; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    int& m_depth;
};

} // namespace

SysTray::SysTray(QObject* parent) : QObject(parent), m_host(new TrayHost(this))
{
    // The host is told apart from the first icon on: asking before any icon
    // exists would take an icon of its own.
    m_internal = frmInternal::acquire();
    bindForm(m_internal);
    // The watch follows the host's own announcements (the tray's selection
    // owner, the watcher's D-Bus name owner) rather than asking every second.
    connect(TrayHostWatch::instance(), &TrayHostWatch::changed, this, [this] {
        if (persistent())
            checkTaskbar();
    });
    m_icon = frmInternal::defaultIcon();
    m_popupStyle = stOnRightUp;
    m_popupMenu = m_internal->mPopup;
    m_hook = new mCallback(this);
    m_restoreSet = stOnLeftDblClick;
}

SysTray::~SysTray()
{
    // Each step runs even when an earlier one fails.
    try {
        RemoveTrayIcon();
    } catch (...) {
    }
    if (stForm)
        stForm->removeEventFilter(this);
    stForm = nullptr;
    m_icon = QIcon();
    if (m_internal)
        frmInternal::release();
}

QWidget* SysTray::boundForm() const
{
    // A bound window that its owner deleted falls back to the internal one.
    return stForm ? stForm.data() : static_cast<QWidget*>(m_internal.data());
}

void SysTray::fail(int number, const QString& description)
{
    m_lastError = {number, description};
}

void SysTray::bindForm(QWidget* form)
{
    if (stForm)
        stForm->removeEventFilter(this);
    stForm = form;
    if (stForm) {
        m_seenStates = stForm->windowState() & ~Qt::WindowActive;
        stForm->installEventFilter(this);
    }
}

bool SysTray::persistent() const
{
    return m_internal && m_internal->m_persistent;
}

void SysTray::setPersistent(bool value)
{
    CallScope scope(m_callDepth, m_lastError);
    if (m_internal)
        m_internal->m_persistent = value;
}

void SysTray::setRestoreFromTrayOn(int value)
{
    CallScope scope(m_callDepth, m_lastError);
    m_restoreSet = value;
}

void SysTray::setTrayFormStyle(int value)
{
    CallScope scope(m_callDepth, m_lastError);
    m_trayFormStyle = value;
    if ((m_trayFormStyle & stHideTrayWhenNotMin) && boundForm()->isVisible())
        RemoveTrayIcon();
}

void SysTray::setPopupStyle(int value)
{
    CallScope scope(m_callDepth, m_lastError);
    m_popupStyle = value;
    exportMenu();
}

void SysTray::setIcon(const QIcon& icon)
{
    CallScope scope(m_callDepth, m_lastError);
    m_icon = icon;
    if (!m_shown)
        return;
    if (m_icon.isNull()) {
        fail(stErrInvalidPicture, QStringLiteral("Invalid picture: the tray icon needs a picture"));
        return;
    }
    m_record.hIcon = m_icon.cacheKey();
    m_record.uFlags = NIF_ICON;
    m_host->modifyIcon(m_icon);
}

void SysTray::setVisible(bool value)
{
    CallScope scope(m_callDepth, m_lastError);
    // With this style the icon may only be shown while the window is hidden.
    if (m_trayFormStyle & stHideTrayWhenNotMin)
        value = !boundForm()->isVisible();
    if (value == m_shown)
        return;
    if (value)
        AddTrayIcon();
    else
        RemoveTrayIcon();
}

QObject* SysTray::form() const
{
    return boundForm();
}

void SysTray::setForm(QObject* object)
{
    CallScope scope(m_callDepth, m_lastError);
    QWidget* form = object ? qobject_cast<QWidget*>(object) : m_internal.data();
    if (!form || !form->isWindow()) {
        fail(stErrTypeMismatch, QStringLiteral("Type mismatch: Form needs a top-level window"));
        return;
    }
    QWidget* current = boundForm();
    // Windows are told apart by name. A window without a name would match every
    // other unnamed window, so unnamed windows are told apart by identity.
    const bool same =
        form == current || (!form->objectName().isEmpty() && form->objectName() == current->objectName());
    if (same)
        return;
    bindForm(form);
    m_popupMenu = nullptr;
    exportMenu();
    m_savedState = form->windowState() & ~Qt::WindowMinimized;
}

void SysTray::setPopupMenu(QObject* object)
{
    CallScope scope(m_callDepth, m_lastError);
    auto* menu = qobject_cast<QMenu*>(object);
    if (object && !menu) {
        fail(stErrTypeMismatch, QStringLiteral("Type mismatch: PopupMenu needs a menu"));
        return;
    }
    m_popupMenu = menu;
    exportMenu();
}

void SysTray::exportMenu()
{
    // Hosts that draw the menu themselves (most StatusNotifierItem panels)
    // never report a right click, so the menu a right click pops up is also
    // handed to them; choosing an item there triggers the same action.
    constexpr int kRightButtons = stOnRightUp | stOnRightDown | stOnRightDblClick;
    m_host->exportMenu((m_popupStyle & kRightButtons) ? m_popupMenu.data() : nullptr);
}

bool SysTray::trayAvailable() const
{
    return TrayHostWatch::instance()->hostPresent();
}

void SysTray::setTrayTip(const QString& tip)
{
    CallScope scope(m_callDepth, m_lastError);
    m_tip = tip;
    if (!m_shown)
        return;
    m_record.szTip = cutTip(m_tip);
    m_record.uFlags = NIF_TIP;
    m_host->modifyTip(m_record.szTip);
}

bool SysTray::AddTrayIcon()
{
    QWidget* form = boundForm();
    if (m_icon.isNull()) {
        fail(stErrInvalidPicture, QStringLiteral("Invalid picture: the tray icon needs a picture"));
        return false;
    }
    m_record.cbSize = 88;
    m_record.hWnd = form;
    m_record.uID = 1;
    m_record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_record.uCallbackMessage = kTrayCallbackMessage;
    m_record.hIcon = m_icon.cacheKey();
    m_record.szTip = cutTip(m_tip);
    exportMenu();
    m_host->add(form, m_icon, m_record.szTip);
    m_lastTaskbar = TrayHostWatch::instance()->identity();
    m_shown = true;
    m_hookedForm = form;
    form->installEventFilter(m_hook);
    return true;
}

void SysTray::RemoveTrayIcon()
{
    // The hook goes back to the window it was put on, even if the bound
    // window has changed since.
    if (m_hookedForm)
        m_hookedForm->removeEventFilter(m_hook);
    m_hookedForm = nullptr;
    m_host->remove();
    m_shown = false;
}

void SysTray::checkTaskbar()
{
    const QString taskbar = TrayHostWatch::instance()->identity();
    if (taskbar != m_lastTaskbar && !taskbar.isEmpty() && m_shown) {
        RemoveTrayIcon();
        AddTrayIcon();
        emit Refreshed();
    }
    m_lastTaskbar = taskbar;
}

void SysTray::ShowAbout()
{
    CallScope scope(m_callDepth, m_lastError);
    if (!m_internal)
        m_internal = frmInternal::acquire();
    m_internal->show();
    m_internal->raise();
    m_internal->activateWindow();
}

void SysTray::FormMinimize()
{
    CallScope scope(m_callDepth, m_lastError);
    QWidget* form = boundForm();
    if (stateCode(form) != 1)
        form->setWindowState(form->windowState() | Qt::WindowMinimized);
    if (m_trayFormStyle & stHideFormWhenMin)
        form->hide();
    if ((m_trayFormStyle & stHideTrayWhenNotMin) && !m_shown)
        AddTrayIcon();
    emit Minimize();
}

void SysTray::FormRestore()
{
    CallScope scope(m_callDepth, m_lastError);
    QPointer<QWidget> form = boundForm();
    // Setting the state is normally enough once; the bound keeps a window that
    // refuses to leave the minimised state from holding the call forever.
    for (int attempt = 0; form && stateCode(form) == 1 && attempt < 3; ++attempt) {
        form->show();
        form->setWindowState(m_savedState & ~Qt::WindowMinimized);
    }
    if (form) {
        form->activateWindow();
        form->setFocus();
    }
    if ((m_trayFormStyle & stHideTrayWhenNotMin) && m_shown)
        RemoveTrayIcon();
    emit Restore();
}

void SysTray::stForm_Resize()
{
    QWidget* form = boundForm();
    if (stateCode(form) == 1) {
        FormMinimize();
        return;
    }
    if (!form->isVisible())
        form->show();
    m_savedState = form->windowState();
}

bool SysTray::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != stForm)
        return false;
    if (event->type() == QEvent::WindowStateChange) {
        // The platform may confirm a state change that the widget has already
        // reported; only a change counts.
        const Qt::WindowStates states = stForm->windowState() & ~Qt::WindowActive;
        if (states == m_seenStates)
            return false;
        m_seenStates = states;
        stForm_Resize();
    } else if (event->type() == QEvent::Resize) {
        stForm_Resize();
    }
    return false;
}

bool SysTray::TrayWindowProc(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched);
    if (event->type() != TrayMessageEvent::eventType())
        return false;
    // Another icon's message to a window this icon is bound to as well.
    const auto* message = static_cast<TrayMessageEvent*>(event);
    if (message->source() != m_host)
        return false;
    if (!m_popupMenu)
        m_popupStyle = stNone;
    // A failing handler must not escape into the event loop; the window still
    // gets the message.
    try {
        dispatch(message->lParam());
    } catch (...) {
    }
    return false;
}

void SysTray::restoreStep(int bit)
{
    if ((m_restoreSet & bit) && stateCode(boundForm()) == 1)
        FormRestore();
}

void SysTray::popupStep(int bit)
{
    if (!(m_popupStyle & bit))
        return;
    QPointer<QMenu> menu = m_popupMenu;
    if (menu)
        menu->exec(QCursor::pos());
}

void SysTray::dispatch(int lParam)
{
    switch (lParam) {
    case WM_MOUSEMOVE:
        emit MouseMove();
        break;
    case WM_LBUTTONDOWN:
        restoreStep(stOnLeftDown);
        emit MouseDown(stLeftButton);
        popupStep(stOnLeftDown);
        break;
    case WM_LBUTTONUP:
        restoreStep(stOnLeftUp);
        emit MouseUp(stLeftButton);
        emit Click(stLeftButton);
        popupStep(stOnLeftUp);
        break;
    case WM_LBUTTONDBLCLK:
        restoreStep(stOnLeftDblClick);
        popupStep(stOnLeftDblClick);
        emit DblClick(stLeftButton);
        break;
    case WM_RBUTTONDOWN:
        restoreStep(stOnRightDown);
        emit MouseDown(stRightButton);
        popupStep(stOnRightDown);
        break;
    case WM_RBUTTONUP:
        restoreStep(stOnRightUp);
        emit MouseUp(stRightButton);
        emit Click(stRightButton);
        popupStep(stOnRightUp);
        break;
    case WM_RBUTTONDBLCLK:
        restoreStep(stOnRightDblClick);
        emit DblClick(stRightButton);
        popupStep(stOnRightDblClick);
        break;
    case WM_MBUTTONDOWN:
        restoreStep(stOnMiddleDown);
        emit MouseDown(stMiddleButton);
        popupStep(stOnMiddleDown);
        break;
    case WM_MBUTTONUP:
        restoreStep(stOnMiddleUp);
        emit MouseUp(stMiddleButton);
        emit Click(stMiddleButton);
        popupStep(stOnMiddleUp);
        break;
    case WM_MBUTTONDBLCLK:
        restoreStep(stOnMiddleDblClick);
        emit DblClick(stMiddleButton);
        popupStep(stOnMiddleDblClick);
        break;
    default:
        break;
    }
}

bool SysTray::advise(ISysTrayEvents* sink, QObject* context)
{
    CallScope scope(m_callDepth, m_lastError);
    if (!sink || !context)
        return false;
    connect(this, &SysTray::MouseDown, context, [sink](int button) { sink->MouseDown(button); });
    connect(this, &SysTray::MouseUp, context, [sink](int button) { sink->MouseUp(button); });
    connect(this, &SysTray::MouseMove, context, [sink] { sink->MouseMove(); });
    connect(this, &SysTray::Click, context, [sink](int button) { sink->Click(button); });
    connect(this, &SysTray::DblClick, context, [sink](int button) { sink->DblClick(button); });
    connect(this, &SysTray::Minimize, context, [sink] { sink->Minimize(); });
    connect(this, &SysTray::Restore, context, [sink] { sink->Restore(); });
    connect(this, &SysTray::Refreshed, context, [sink] { sink->Refreshed(); });
    return true;
}

} // namespace nwsystray
