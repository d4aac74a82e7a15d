// SPDX-FileCopyrightText: 2026 The nwSysTray authors
// SPDX-License-Identifier: LGPL-3.0-or-later

// Finds, checks and loads the nwSysTray plugin. Header only; needs Qt Core.
#pragma once

#include "SysTray.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>
#include <QString>

namespace nwsystray {

inline constexpr const char* kPluginFolder = "nwsystray";
inline constexpr const char* kPluginFile = "libnwsystray.so";

// The folder the program looks in: "nwsystray" beside the executable.
inline QString defaultPluginDir()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1StringView(kPluginFolder));
}

// Loads the plugin from pluginDir (the default folder when empty), checks that
// it is the nwSysTray component by its interface and class identity, and
// creates one SysTray with the given parent. Returns nullptr and a message in
// *error when any step fails. The plugin stays loaded for the life of the process.
inline QObject* loadSysTray(const QString& pluginDir, QString* error, QObject* parent = nullptr)
{
    auto fail = [error](const QString& text) -> QObject* {
        if (error)
            *error = text;
        return nullptr;
    };
    const QString dir = pluginDir.isEmpty() ? defaultPluginDir() : pluginDir;
    const QString path = QDir(dir).filePath(QLatin1StringView(kPluginFile));
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("The tray icon component was not found: %1 does not exist").arg(path));

    QPluginLoader loader(path);
    const QJsonObject meta = loader.metaData();
    if (meta.isEmpty())
        return fail(QStringLiteral("%1 is not a plugin: %2").arg(path, loader.errorString()));
    const QString iid = meta.value(QLatin1StringView("IID")).toString();
    if (iid != QLatin1StringView(NWSYSTRAY_FACTORY_IID))
        return fail(
            QStringLiteral("%1 is not the tray icon component: its interface is \"%2\", expected \"%3\"")
                .arg(path, iid, QLatin1StringView(NWSYSTRAY_FACTORY_IID)));
    const QJsonObject data = meta.value(QLatin1StringView("MetaData")).toObject();
    const QJsonObject cls = data.value(QLatin1StringView("Class")).toObject();
    const QString classId = cls.value(QLatin1StringView("ClassId")).toString();
    if (classId.compare(QLatin1StringView(kClassId), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("%1 does not carry the class identity %2 of %3 (found \"%4\")")
                        .arg(path, QLatin1StringView(kClassId), QLatin1StringView(kProgId), classId));

    QObject* root = loader.instance();
    if (!root)
        return fail(
            QStringLiteral("The tray icon component could not be loaded: %1").arg(loader.errorString()));
    auto* factory = qobject_cast<ISysTrayFactory*>(root);
    if (!factory)
        return fail(QStringLiteral("%1 does not offer the tray icon factory").arg(path));
    QObject* tray = factory->create(parent);
    if (!tray || !qobject_cast<ISysTray*>(tray)) {
        delete tray;
        return fail(QStringLiteral("%1 did not create a %2 object").arg(path, QLatin1StringView(kProgId)));
    }
    if (error)
        error->clear();
    return tray;
}

// The typed view of an object that loadSysTray returned.
inline ISysTray* asSysTray(QObject* tray)
{
    return qobject_cast<ISysTray*>(tray);
}

} // namespace nwsystray
