// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Naming the cgroups the application source reports: desktop sessions'
// unit names, desktop entries, the mount table, and real cgroups that come
// and go.

#include "AppIdentity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace ft;
using namespace Qt::StringLiterals;

namespace {

// QFile does not create folders, and the fixtures sit in subfolders such as a and l, so the path
// is made first. The file is flushed and closed when f goes out of scope, so a caller can read it
// back at once.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

// The tests before cgroupKeptAfterItIsGone need just strings and files in a temporary folder, so
// they run for an ordinary user. That last one works on real cgroups and skips itself where it
// cannot make them.
class TestAppIdentity : public QObject
{
    Q_OBJECT

private slots:
    void applicationIdOfUnit_data();
    void applicationIdOfUnit();
    void identityOfPath_data();
    void identityOfPath();
    void desktopEntryLanguage();
    void mountPoint_data();
    void mountPoint();
    void cgroupKeptAfterItIsGone();

private:
    // Shared by the tests, which keep apart by name: a and b, l, and mounts- followed by the row's
    // name.
    QTemporaryDir m_dir;
};

// An empty id means that the unit is no application. The rows expect the app- prefix and an
// optional launcher to be taken off the front, and a scope's random part or a service's @ instance
// off the end.
void TestAppIdentity::applicationIdOfUnit_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("id");
    QTest::newRow("scope with launcher")
        << u"app-gnome-org.gnome.Evince-1234.scope"_s << u"org.gnome.Evince"_s;
    QTest::newRow("service with launcher and instance")
        << u"app-flatpak-org.telegram.desktop@1234.service"_s << u"org.telegram.desktop"_s;
    QTest::newRow("scope without launcher") << u"app-org.kde.konsole-5b1a.scope"_s << u"org.kde.konsole"_s;
    // The unit text holds a single backslash: \x2d is systemd's escape for a dash within a part.
    // Only plain dashes separate parts, so gnome and 4242 fall away and firefox\x2desr stays
    // whole, then becomes firefox-esr.
    QTest::newRow("escaped dash in the id") << u"app-gnome-firefox\\x2desr-4242.scope"_s << u"firefox-esr"_s;
    QTest::newRow("service without instance")
        << u"app-gnome-org.example.Tool.service"_s << u"org.example.Tool"_s;
    // Here the part in front of the id is a bus connection name, :1.2, which has a dot of its own
    // and must not end up in the id.
    QTest::newRow("D-Bus activated") << u"dbus-:1.2-org.gnome.Nautilus@0.service"_s
                                     << u"org.gnome.Nautilus"_s;
    QTest::newRow("scope without random part is no app") << u"app-foo.scope"_s << QString();
    QTest::newRow("session scope") << u"session-2.scope"_s << QString();
    QTest::newRow("system service") << u"cups.service"_s << QString();
    QTest::newRow("slice") << u"app.slice"_s << QString();
    QTest::newRow("no unit") << u"ft-test"_s << QString();
}

void TestAppIdentity::applicationIdOfUnit()
{
    QFETCH(QString, unit);
    QFETCH(QString, id);
    QCOMPARE(ft::applicationIdOfUnit(unit), id);
}

void TestAppIdentity::identityOfPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("icon");
    const QString user = u"/user.slice/user-1000.slice/user@1000.service"_s;
    QTest::newRow("installed entry") << user + u"/app.slice/app-gnome-org.example.Up-1.scope"_s
                                     << u"org.example.Up"_s << u"Uploader"_s << u"org.example.Up"_s;
    QTest::newRow("not installed: the id") << user + u"/app.slice/app-flatpak-org.example.Gone@2.service"_s
                                           << u"org.example.Gone"_s << u"org.example.Gone"_s << QString();
    // An application may make cgroups below its unit. Their traffic has to go to the same key, so
    // the unit is looked for further up the path and not just in its last part.
    QTest::newRow("below the app's unit") << user + u"/app.slice/app-gnome-org.example.Up-1.scope/worker"_s
                                          << u"org.example.Up"_s << u"Uploader"_s << u"org.example.Up"_s;
    QTest::newRow("session") << u"/user.slice/user-1000.slice/session-3.scope"_s << u"session"_s
                             << u"Session"_s << QString();
    QTest::newRow("system service") << u"/system.slice/cups.service"_s << u"system"_s << u"System services"_s
                                    << QString();
    // The 20 digits of the container's id are cut to the first 12, in the key as well as in the
    // name.
    QTest::newRow("container") << u"/system.slice/docker-0123456789abcdef0123.scope"_s
                               << u"container:0123456789ab"_s << u"Container 0123456789ab"_s << QString();
    // The key keeps the full unit name, while the name shown drops the .service ending.
    QTest::newRow("user service") << user + u"/app.slice/syncthing.service"_s << u"unit:syncthing.service"_s
                                  << u"syncthing"_s << QString();
    // The root shares the key "system" with system services, though its name differs.
    QTest::newRow("root") << u"/"_s << u"system"_s << u"System"_s << QString();
    QTest::newRow("other path") << u"/ft-test/worker"_s << u"cgroup:/ft-test/worker"_s << u"/ft-test/worker"_s
                                << QString();
}

void TestAppIdentity::identityOfPath()
{
    QFETCH(QString, path);
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, icon);
    QVERIFY(m_dir.isValid());
    // The first folder with the entry wins; a second one with the same
    // entry is not read.
    writeFile(m_dir.filePath(u"a/org.example.Up.desktop"_s),
              "[Desktop Entry]\nType=Application\nName=Uploader\nIcon=org.example.Up\n"
              "[Desktop Action new]\nName=New upload\n");
    // If this folder were read too, or the action group's Name taken from the first file, the name
    // would come out as "Shadowed" or "New upload" instead of "Uploader".
    writeFile(m_dir.filePath(u"b/org.example.Up.desktop"_s), "[Desktop Entry]\nName=Shadowed\n");
    const DesktopEntries entries({m_dir.filePath(u"a"_s), m_dir.filePath(u"b"_s)}, u"en_GB"_s);
    QCOMPARE(identityOfCgroupPath(path, entries), (AppIdentity{key, name, icon}));
}

// A lookup goes from the full locale to its language and then to the plain Name: nl_NL has no line
// of its own and gets Name[nl], nl_BE matches exactly, and de_DE finds neither and gets "Mail".
void TestAppIdentity::desktopEntryLanguage()
{
    writeFile(m_dir.filePath(u"l/org.example.Mail.desktop"_s),
              "[Desktop Entry]\nName=Mail\nName[nl]=Post\nName[nl_BE]=Brievenbus\nIcon=/opt/mail.png\n");
    DesktopEntry entry;
    QVERIFY(DesktopEntries({m_dir.filePath(u"l"_s)}, u"nl_NL"_s).find(u"org.example.Mail"_s, entry));
    QCOMPARE(entry.name, u"Post"_s);
    QCOMPARE(entry.icon, u"/opt/mail.png"_s);
    QVERIFY(DesktopEntries({m_dir.filePath(u"l"_s)}, u"nl_BE"_s).find(u"org.example.Mail"_s, entry));
    QCOMPARE(entry.name, u"Brievenbus"_s);
    QVERIFY(DesktopEntries({m_dir.filePath(u"l"_s)}, u"de_DE"_s).find(u"org.example.Mail"_s, entry));
    QCOMPARE(entry.name, u"Mail"_s);
    // Joined to the folder, this id would lead back to the file that exists, so a false result
    // shows that the id itself was refused, not that the file was missing.
    QVERIFY2(!DesktopEntries({m_dir.filePath(u"l"_s)}, u"nl_NL"_s).find(u"../l/org.example.Mail"_s, entry),
             "an id with a slash is no file name");
}

void TestAppIdentity::mountPoint_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("point");
    QTest::newRow("unified alone") << QByteArray("sysfs /sys sysfs rw 0 0\n"
                                                 "cgroup2 /sys/fs/cgroup cgroup2 rw,nosuid 0 0\n")
                                   << u"/sys/fs/cgroup"_s;
    QTest::newRow("hybrid") << QByteArray("tmpfs /sys/fs/cgroup tmpfs rw 0 0\n"
                                          "cgroup /sys/fs/cgroup/cpu cgroup rw,cpu 0 0\n"
                                          "cgroup2 /sys/fs/cgroup/unified cgroup2 rw 0 0\n")
                            << u"/sys/fs/cgroup/unified"_s;
    // The order of the table does not decide here: /sys/fs/cgroup is listed second and is still
    // chosen.
    QTest::newRow("conventional place wins") << QByteArray("cgroup2 /mnt/cg cgroup2 rw 0 0\n"
                                                           "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n")
                                             << u"/sys/fs/cgroup"_s;
    // Mount tables write a space within a path as the octal escape \040, which has to be decoded
    // before the path can be used.
    QTest::newRow("escaped space, no final newline")
        << QByteArray("cgroup2 /mnt/my\\040groups cgroup2 rw 0 0") << u"/mnt/my groups"_s;
    QTest::newRow("only version 1") << QByteArray("cgroup /sys/fs/cgroup/cpu cgroup rw,cpu 0 0\n")
                                    << QString();
}

void TestAppIdentity::mountPoint()
{
    QFETCH(QByteArray, table);
    QFETCH(QString, point);
    // Each row writes a table of its own, named after the row, so row names must not contain a
    // slash.
    const QString file = m_dir.filePath(u"mounts-%1"_s.arg(QString::fromUtf8(QTest::currentDataTag())));
    writeFile(file, table);
    QCOMPARE(cgroup2MountPoint(file), point);
}

// Traffic can be reported for a cgroup that has already been removed, so CgroupNames must remember
// what it identified while the folder existed. The same object is therefore asked before and after
// the removal.
void TestAppIdentity::cgroupKeptAfterItIsGone()
{
    const QString root = cgroup2MountPoint();
    if (root.isEmpty() || !QFileInfo(root + u"/cgroup.procs"_s).isWritable())
        QSKIP("cgroups cannot be made here");
    // The process id keeps test runs at the same time out of each other's cgroups.
    const QString parent = root + u"/ft-test-ident-%1"_s.arg(QCoreApplication::applicationPid());
    const QString leaf = parent + u"/app-gnome-org.example.Brief-7.scope"_s;
    QVERIFY(QDir().mkpath(leaf));
    struct stat info
    {
    };
    // The result is only stored here and checked after the folders are removed, since a failing
    // QVERIFY returns at once and would leave the cgroups behind. The inode number of a cgroup2
    // folder serves as the cgroup's id.
    const bool statted = ::stat(QFile::encodeName(leaf).constData(), &info) == 0;
    CgroupNames names(root, DesktopEntries({m_dir.filePath(u"none"_s)}));
    const auto first = names.identify({info.st_ino});
    // The leaf goes first, because a cgroup that still has children cannot be removed.
    QDir().rmdir(leaf);
    QDir().rmdir(parent);
    QVERIFY(statted);
    QCOMPARE(first.value(info.st_ino).key, u"org.example.Brief"_s);
    QVERIFY(!QFileInfo::exists(leaf));
    QCOMPARE(names.identify({info.st_ino}).value(info.st_ino).key, u"org.example.Brief"_s);
    // An id that was not seen before and matches no folder still gets a key, built from its
    // decimal number: cgroup:281474976710640.
    const std::uint64_t never = 0xfffffffffff0;
    QCOMPARE(names.identify({never}).value(never).key, u"cgroup:%1"_s.arg(never));
}

QTEST_GUILESS_MAIN(TestAppIdentity)
#include "tst_appidentity.moc"
