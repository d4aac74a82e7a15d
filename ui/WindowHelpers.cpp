// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowHelpers.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#ifdef FT_HAVE_XCB
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>
#endif

namespace ft {

// Helpers that act on a caller's widget and keep no state between calls; each returns at once on a
// null widget. The on-top and opacity calls go through Qt, while the taskbar one edits a window
// property on Qt's own X connection, and without FT_HAVE_XCB is left with the null check alone.
// The shorter on-top call forwards to the longer one with the application beep as its sound.
void SetWindowOnTop(QWidget* frmTarget, bool blnOnTop)
{
    SetWindowOnTop(frmTarget, blnOnTop, [] { QApplication::beep(); });
}

void SetWindowOnTop(QWidget* frmTarget, bool blnOnTop, const std::function<void()>& beep)
{
    if (frmTarget == nullptr) {
        return;
    }
    // An empty function is skipped, as calling an empty std::function throws.
    if (blnOnTop && beep) {
        beep();
    }
    // Read before the flag changes: afterwards the window is hidden, isVisible() would answer
    // false and it would not be shown again.
    const bool wasVisible = frmTarget->isVisible();
    const bool hasFlag = frmTarget->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (hasFlag != blnOnTop) {
        // Changing a window flag re-creates the native window and hides it;
        // keep where it was and how big it was, and show it again.
        const QRect rctGeometry = frmTarget->geometry();
        frmTarget->setWindowFlag(Qt::WindowStaysOnTopHint, blnOnTop);
        frmTarget->setGeometry(rctGeometry);
        if (wasVisible) {
            frmTarget->show();
        }
    }
    // Runs also when the flag was already right, so a repeated call still brings a visible window
    // forward; a hidden one stays hidden.
    if (wasVisible) {
        frmTarget->raise();
        frmTarget->activateWindow();
    }
}

void SetTransparency(QWidget* frmTarget, std::uint8_t bytAlpha)
{
    if (frmTarget == nullptr) {
        return;
    }
    // The double divisor keeps the fraction: 128 gives about 0.502, where an integer division
    // would give 0.
    frmTarget->setWindowOpacity(bytAlpha / 255.0);
}

#ifdef FT_HAVE_XCB
namespace {

// Waits for the server's answer. The 0 lets the server create a name it does not know yet; a
// failed request gives XCB_ATOM_NONE, which the caller tests for. xcb replies are allocated with
// malloc, hence std::free.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(qstrlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace
#endif

void setSkipTaskbar(QWidget* frmTarget)
{
    if (frmTarget == nullptr) {
        return;
    }
#ifdef FT_HAVE_XCB
    if (QGuiApplication::platformName() != QLatin1StringView("xcb")) {
        return;
    }
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return;
    }
    // winId() creates the native window if there is none yet, so the property can be set before
    // the first show.
    const auto window = static_cast<xcb_window_t>(frmTarget->winId());
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const std::vector<xcb_atom_t> wanted{internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                         internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE) {
        return;
    }
    // The states already set (Qt adds its own when it maps the window, and
    // keeps those it finds) stay; the two are added once.
    std::vector<xcb_atom_t> states;
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 1024), nullptr),
        &std::free);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes and an atom takes four: 12 bytes are 3 atoms.
        states.assign(atoms, atoms + xcb_get_property_value_length(reply.get()) / 4);
    }
    for (const xcb_atom_t atom : wanted) {
        if (atom != XCB_ATOM_NONE && std::find(states.begin(), states.end(), atom) == states.end()) {
            states.push_back(atom);
        }
    }
    // Replaces the whole list, so states left out of it would be lost.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
    // xcb buffers requests; unflushed, the change could reach the server too late for the mapping.
    xcb_flush(connection);
#endif
}

} // namespace ft
