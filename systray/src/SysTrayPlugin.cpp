// SPDX-FileCopyrightText: 2026 The nwSysTray authors
// SPDX-License-Identifier: LGPL-3.0-or-later

// The plugin's entry: the factory the program finds by its interface identity.
#include "SysTrayObject.h"

#include <nwsystray/SysTray.h>

#include <QObject>

namespace nwsystray {

class SysTrayPlugin : public QObject, public ISysTrayFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NWSYSTRAY_FACTORY_IID FILE "nwsystray.json")
    Q_INTERFACES(nwsystray::ISysTrayFactory)

public:
    QObject* create(QObject* parent) override { return new SysTray(parent); }
};

} // namespace nwsystray

#include "SysTrayPlugin.moc"
