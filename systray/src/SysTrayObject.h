// SPDX-FileCopyrightText: 2026 The nwSysTray authors
// SPDX-License-Identifier: LGPL-3.0-or-later

// SysTray: one tray icon bound to one window of its owner.
#pragma once

#include "NotifyRecord.h"

#include <nwsystray/SysTray.h>

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace nwsystray {

class TrayHost;
class frmInternal;
class mCallback;

class SysTray : public QObject, public ISysTray
{
    Q_OBJECT
    Q_INTERFACES(nwsystray::ISysTray)
    Q_PROPERTY(bool Persistent READ persistent WRITE setPersistent)
    Q_PROPERTY(int RestoreFromTrayOn READ restoreFromTrayOn WRITE setRestoreFromTrayOn)
    Q_PROPERTY(int TrayFormStyle READ trayFormStyle WRITE setTrayFormStyle)
    Q_PROPERTY(int PopupStyle READ popupStyle WRITE setPopupStyle)
    Q_PROPERTY(QIcon Icon READ icon WRITE setIcon)
    Q_PROPERTY(bool Visible READ visible WRITE setVisible)
    Q_PROPERTY(QObject* Form READ form WRITE setForm)
    Q_PROPERTY(QObject* PopupMenu READ popupMenu WRITE setPopupMenu)
    Q_PROPERTY(QString TrayTip READ trayTip WRITE setTrayTip)
    Q_PROPERTY(int LastErrorNumber READ lastErrorNumber)
    Q_PROPERTY(QString LastErrorDescription READ lastErrorDescription)
    Q_PROPERTY(bool TrayAvailable READ trayAvailable)

public:
    explicit SysTray(QObject* parent = nullptr);
    ~SysTray() override;

    QObject* object() override { return this; }

    bool persistent() const override;
    void setPersistent(bool value) override;
    int restoreFromTrayOn() const override { return m_restoreSet; }
    void setRestoreFromTrayOn(int value) override;
    int trayFormStyle() const override { return m_trayFormStyle; }
    void setTrayFormStyle(int value) override;
    int popupStyle() const override { return m_popupStyle; }
    void setPopupStyle(int value) override;
    QIcon icon() const override { return m_icon; }
    void setIcon(const QIcon& icon) override;
    bool visible() const override { return m_shown; }
    void setVisible(bool value) override;
    QObject* form() const override;
    void setForm(QObject* form) override;
    QObject* popupMenu() const override { return m_popupMenu.data(); }
    void setPopupMenu(QObject* menu) override;
    QString trayTip() const override { return m_tip; }
    void setTrayTip(const QString& tip) override;

    Q_INVOKABLE void ShowAbout() override;
    Q_INVOKABLE void FormMinimize() override;
    Q_INVOKABLE void FormRestore() override;

    // Whether a tray host is running now that can show this icon. Without one
    // a hidden window could not be brought back from the tray.
    bool trayAvailable() const;

    SysTrayError lastError() const override { return m_lastError; }
    int lastErrorNumber() const { return m_lastError.number; }
    QString lastErrorDescription() const { return m_lastError.description; }

    bool advise(ISysTrayEvents* sink, QObject* context) override;

    // The hooked window's message handler; only the hook module calls it.
    // Returns whether the event was consumed (never: the window always sees it).
    bool TrayWindowProc(QObject* watched, QEvent* event);

    // What the component keeps about its icon, and what reached the tray host.
    const NotifyRecord& record() const { return m_record; }
    const TrayHost& host() const { return *m_host; }
    TrayHost& host() { return *m_host; }

signals:
    void MouseDown(int button);
    void MouseUp(int button);
    void MouseMove();
    void Click(int button);
    void DblClick(int button);
    void Minimize();
    void Restore();
    void Refreshed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* boundForm() const;
    void fail(int number, const QString& description);

    bool AddTrayIcon();
    void RemoveTrayIcon();
    void stForm_Resize();
    void checkTaskbar();
    void dispatch(int lParam);
    void restoreStep(int bit);
    void popupStep(int bit);
    void bindForm(QWidget* form);
    void exportMenu();

    QPointer<frmInternal> m_internal;
    QPointer<QWidget> stForm;
    QIcon m_icon;
    bool m_shown = false;
    QPointer<QMenu> m_popupMenu;
    QString m_tip;
    int m_popupStyle = stNone;
    int m_trayFormStyle = stNormal;
    int m_restoreSet = stNone;
    Qt::WindowStates m_savedState = Qt::WindowNoState;
    Qt::WindowStates m_seenStates = Qt::WindowNoState; // the bound window's states last reacted to
    QPointer<QWidget> m_hookedForm;                    // the window the hook sits on, if any
    QString m_lastTaskbar;
    NotifyRecord m_record;
    TrayHost* m_host = nullptr;
    mCallback* m_hook = nullptr;
    SysTrayError m_lastError;
    int m_callDepth = 0;
};

} // namespace nwsystray
