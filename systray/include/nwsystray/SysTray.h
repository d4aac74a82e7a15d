// SPDX-FileCopyrightText: 2026 The nwSysTray authors
// SPDX-License-Identifier: LGPL-3.0-or-later

// Public interface of nwSysTray, the tray icon component.
//
// The component lives in its own plugin (libnwsystray.so in a folder beside the
// executable) and is created through ISysTrayFactory; see SysTrayLoader.h. The
// object it returns is a QObject that also implements ISysTray, so an owner can
// use it either through this typed interface or by name through the meta-object
// system (properties, invokable methods and signals with the names below).
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QtPlugin>

class QMenu;
class QWidget;

namespace nwsystray {

// Which clicks on the icon pop the menu up or restore the bound window. One bit
// per kind of click; values may be combined.
enum stEnumTrayMenu : int
{
    stNone = 0,
    stOnLeftUp = 1,
    stOnRightUp = 2,
    stOnMiddleUp = 4,
    stOnLeftDown = 8,
    stOnRightDown = 16,
    stOnMiddleDown = 32,
    stOnLeftDblClick = 64,
    stOnRightDblClick = 128,
    stOnMiddleDblClick = 256,
    stOnAllClickEvents = 511,
};

// How minimising the bound window involves the tray. Values may be combined.
enum stEnumTrayStyle : int
{
    stNormal = 0,
    stHideFormWhenMin = 1,
    stHideTrayWhenNotMin = 2,
};

// Mouse buttons as the events report them.
enum stButton : int
{
    stLeftButton = 1,
    stRightButton = 2,
    stMiddleButton = 4,
};

// Error numbers a call can leave in lastError().
enum stErrorNumber : int
{
    stErrNone = 0,
    stErrTypeMismatch = 13,   // an object of the wrong kind for Form or PopupMenu
    stErrInvalidPicture = 481 // no icon picture when the icon is added or changed
};

// The outcome of the last call on the object. A failing call ends at the failing
// step; whatever it changed before stays changed.
struct SysTrayError
{
    int number = stErrNone;
    QString description;

    explicit operator bool() const { return number != stErrNone; }
};

// Identities of the component. They never change: an owner may check them, and
// the plugin's metadata carries the same values.
inline constexpr const char* kTypeLibraryName = "nwSysTray";
inline constexpr const char* kTypeLibraryVersion = "1.0";
inline constexpr int kTypeLibraryLocale = 0x409;
inline constexpr const char* kTypeLibraryId = "{4F1E46C0-42E4-42CE-A4C9-510846C90A63}";
inline constexpr const char* kClassName = "SysTray";
inline constexpr const char* kProgId = "nwSysTray.SysTray";
inline constexpr const char* kClassId = "{54BFAC0F-668C-4EF7-9530-334B6A946E6D}";
inline constexpr const char* kDefaultInterfaceName = "_SysTray";
inline constexpr const char* kDefaultInterfaceId = "{39ED90A8-B841-469B-BD63-1C006878735E}";
inline constexpr const char* kEventInterfaceName = "__SysTray";
inline constexpr const char* kEventInterfaceId = "{0DA41692-AEF8-4D5C-870C-62F54992D6AE}";

// Receiver of the events, for owners that prefer a typed interface to
// connecting the object's signals by name. Every handler defaults to nothing.
class ISysTrayEvents
{
public:
    virtual ~ISysTrayEvents() = default;
    virtual void MouseDown(int /*button*/) {}
    virtual void MouseUp(int /*button*/) {}
    virtual void MouseMove() {}
    virtual void Click(int /*button*/) {}
    virtual void DblClick(int /*button*/) {}
    virtual void Minimize() {}
    virtual void Restore() {}
    virtual void Refreshed() {}
};

// One tray icon bound to one window of its owner.
//
// The same members exist by name on the QObject (object()): properties
// Persistent, RestoreFromTrayOn, TrayFormStyle, PopupStyle, Icon, Visible, Form,
// PopupMenu, TrayTip; invokable methods ShowAbout(), FormMinimize(),
// FormRestore(); signals MouseDown(int), MouseUp(int), MouseMove(), Click(int),
// DblClick(int), Minimize(), Restore(), Refreshed().
class ISysTray
{
public:
    virtual ~ISysTray() = default;

    virtual QObject* object() = 0;

    virtual bool persistent() const = 0;
    virtual void setPersistent(bool value) = 0;
    virtual int restoreFromTrayOn() const = 0;
    virtual void setRestoreFromTrayOn(int value) = 0;
    virtual int trayFormStyle() const = 0;
    virtual void setTrayFormStyle(int value) = 0;
    virtual int popupStyle() const = 0;
    virtual void setPopupStyle(int value) = 0;
    virtual QIcon icon() const = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual bool visible() const = 0;
    virtual void setVisible(bool value) = 0;
    virtual QObject* form() const = 0;
    virtual void setForm(QObject* form) = 0;
    virtual QObject* popupMenu() const = 0;
    virtual void setPopupMenu(QObject* menu) = 0;
    virtual QString trayTip() const = 0;
    virtual void setTrayTip(const QString& tip) = 0;

    virtual void ShowAbout() = 0;
    virtual void FormMinimize() = 0;
    virtual void FormRestore() = 0;

    // The error of the last property set or method call (number 0 when it succeeded).
    virtual SysTrayError lastError() const = 0;

    // Delivers the events to sink until context is destroyed. Returns false when
    // sink or context is missing.
    virtual bool advise(ISysTrayEvents* sink, QObject* context) = 0;
};

// What the plugin's root object implements.
class ISysTrayFactory
{
public:
    virtual ~ISysTrayFactory() = default;
    // A new SysTray; the QObject also implements ISysTray.
    virtual QObject* create(QObject* parent) = 0;
};

} // namespace nwsystray

#define NWSYSTRAY_FACTORY_IID "org.nwsystray.SysTrayFactory/1.0"
#define NWSYSTRAY_INTERFACE_IID "org.nwsystray._SysTray/1.0"

Q_DECLARE_INTERFACE(nwsystray::ISysTrayFactory, NWSYSTRAY_FACTORY_IID)
Q_DECLARE_INTERFACE(nwsystray::ISysTray, NWSYSTRAY_INTERFACE_IID)
