// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppPaths.h"
#include "InstallLayout.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Where the program finds its tray icon component and keeps its files, for
// the layouts a copy of it can have on disk. Each row builds the folders
// under a scratch root; "@" stands for that root. Every folder here takes new
// files, as /usr/bin does for root, so only the layout decides.
class TestInstallLayout : public QObject
{
    Q_OBJECT

private slots:
    void installedPathIsRelative();
    void layout_data();
    void layout();
};

void TestInstallLayout::installedPathIsRelative()
{
    // A relative path is what lets a staged or relocated copy find its
    // component; one that climbs out of the prefix would not.
    const QString path = ft::installedTrayPluginPath();
    QVERIFY2(QDir::isRelativePath(path), qPrintable(path));
    QVERIFY2(path.startsWith(u"../"_s), qPrintable(path));
    QVERIFY2(path.endsWith(u"/nwsystray"_s), qPrintable(path));
}

void TestInstallLayout::layout_data()
{
    QTest::addColumn<QStringList>("folders"); // made under the root
    QTest::addColumn<QString>("appPath");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("pluginFolder");
    QTest::addColumn<QString>("dataFolder");

    const QString installed = u"@/usr/bin/"_s + ft::installedTrayPluginPath();
    const QString installedClean = QDir::cleanPath(installed);

    QTest::newRow("build folder: component beside the program, files beside it")
        << QStringList{u"@/build/bin/nwsystray"_s} << u"@/build/bin/"_s << false << u"@/build/bin/nwsystray"_s
        << u"@/build/bin/"_s;
    QTest::newRow("installed copy: component in the private folder, files in XDG_CONFIG_HOME")
        << QStringList{u"@/usr/bin"_s, installed} << u"@/usr/bin/"_s << true << installedClean
        << u"@/cfg/flowtally/"_s;
    QTest::newRow("installed copy named without the final slash")
        << QStringList{u"@/usr/bin"_s, installed} << u"@/usr/bin"_s << true << installedClean
        << u"@/cfg/flowtally/"_s;
    QTest::newRow("component beside the program wins over the private folder")
        << QStringList{u"@/usr/bin/nwsystray"_s, installed} << u"@/usr/bin/"_s << false
        << u"@/usr/bin/nwsystray"_s << u"@/usr/bin/"_s;
    QTest::newRow("lone program: looks beside itself, files beside it")
        << QStringList{u"@/tools"_s} << u"@/tools/"_s << false << u"@/tools/nwsystray"_s << u"@/tools/"_s;
}

void TestInstallLayout::layout()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, appPath);
    QFETCH(bool, installed);
    QFETCH(QString, pluginFolder);
    QFETCH(QString, dataFolder);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto at = [&dir](QString path) {
        return path.replace(u'@', dir.path());
    };
    for (const QString& folder : folders) {
        QVERIFY(QDir().mkpath(QDir::cleanPath(at(folder))));
    }
    const QByteArray config = QFile::encodeName(dir.path() + u"/cfg"_s);
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config);
    const auto restore = qScopeGuard([&oldConfig] { qputenv("XDG_CONFIG_HOME", oldConfig); });

    QCOMPARE(ft::isInstalledCopy(at(appPath)), installed);
    QCOMPARE(ft::trayPluginFolderFor(at(appPath)), at(pluginFolder));
    QCOMPARE(ft::dataFolderFor(at(appPath)), at(dataFolder));
}

QTEST_GUILESS_MAIN(TestInstallLayout)
#include "tst_installlayout.moc"
