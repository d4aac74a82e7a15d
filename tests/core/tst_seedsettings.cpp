// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// An installed copy in a read-only folder with a settings.ini beside it: the
// per-user folder is seeded from that file on the first start, and the
// original stays exactly as it was.
//
// The read-only folder is a read-only bind mount in a mount namespace of this
// test process's own (root only), so the kernel refuses writes even to root.
#include "AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

class TestSeedSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void seedFromReadOnlyProgramFolder();

private:
    QTemporaryDir m_dir;
    QString m_appFolder;
};

void TestSeedSettings::initTestCase()
{
    if (geteuid() != 0) {
        QSKIP("a read-only bind mount needs root");
    }
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        QSKIP("no mount namespace of the test's own");
    }
    m_appFolder = m_dir.filePath(u"opt/flowtally"_s);
    QVERIFY(QDir().mkpath(m_appFolder));
}

void TestSeedSettings::seedFromReadOnlyProgramFolder()
{
    const QByteArray original = "[GENERAL]\nInterface=2\n[HYSTORY]\nRecvTotal=123456789\nSentTotal=42\n";
    const QString beside = m_appFolder + u"/settings.ini"_s;
    writeFile(beside, original);
    QVERIFY(QFile::setPermissions(beside,
                                  QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QDateTime modified = QFileInfo(beside).lastModified();

    const QByteArray folder = QFile::encodeName(m_appFolder);
    QCOMPARE(::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr), 0);
    QCOMPARE(::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    QVERIFY(!ft::isFolderWritable(m_appFolder));

    const QString home = m_dir.filePath(u"config"_s);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));

    // First start: the copy is made, and is the user's to write.
    const QString dataFolder = ft::dataFolderFor(m_appFolder + u'/');
    QCOMPARE(dataFolder, home + u"/flowtally/"_s);
    const QString seeded = dataFolder + u"settings.ini"_s;
    QCOMPARE(bytes(seeded), original);
    QVERIFY(QFileInfo(seeded).isWritable());

    // Later starts keep the user's own file, changed since.
    writeFile(seeded, "[HYSTORY]\nRecvTotal=999\n");
    QCOMPARE(ft::dataFolderFor(m_appFolder + u'/'), dataFolder);
    QCOMPARE(bytes(seeded), QByteArray("[HYSTORY]\nRecvTotal=999\n"));

    // The original was only read.
    QCOMPARE(bytes(beside), original);
    QCOMPARE(QFileInfo(beside).lastModified(), modified);
    QCOMPARE(::umount(folder.constData()), 0);
}

QTEST_GUILESS_MAIN(TestSeedSettings)
#include "tst_seedsettings.moc"
