// SPDX-FileCopyrightText: 2026 The nwSysTray authors
// SPDX-License-Identifier: LGPL-3.0-or-later

// The component's hidden window: it supplies the defaults of every SysTray (the
// bound window, the icon, the popup menu with "About", the one-second timer of
// the taskbar watch) and doubles as the About window. One per process, shared
// by all instances.
#pragma once

#include <QDialog>
#include <QIcon>

class QLabel;
class QMenu;
class QPushButton;

namespace nwsystray {

class frmInternal : public QDialog
{
    Q_OBJECT
public:
    // The shared window, created hidden on the first call; every acquire() is
    // paired with a release(), and the last release() deletes the window.
    static frmInternal* acquire();
    static void release();

    QLabel* Label1 = nullptr;
    QPushButton* cmdOk = nullptr;
    // The taskbar watch is on: icons come back when the tray host is
    // restarted. One switch for every SysTray, as the watch is one.
    bool m_persistent = true;
    QMenu* mPopup = nullptr;

    static QIcon defaultIcon();

private:
    explicit frmInternal(QWidget* parent = nullptr);
};

} // namespace nwsystray
