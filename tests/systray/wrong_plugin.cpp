// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A well-formed Qt plugin with some other interface, to check that the loader
// refuses what is not the tray icon component.
#include <QObject>
#include <QtPlugin>

class NotATray
{
public:
    virtual ~NotATray() = default;
};
Q_DECLARE_INTERFACE(NotATray, "org.example.NotATray/1.0")

class NotATrayPlugin : public QObject, public NotATray
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.example.NotATray/1.0")
    Q_INTERFACES(NotATray)
};

#include "wrong_plugin.moc"
