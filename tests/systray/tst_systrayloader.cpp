// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Loading the tray icon component the way the program does: from the plugin
// folder, checked by its identity, used by name and through its interface.
#include <nwsystray/SysTrayLoader.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMenu>
#include <QMetaMethod>
#include <QPluginLoader>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace nwsystray;
using namespace Qt::StringLiterals;

namespace {

// FT_BIN_DIR must expand to a quoted string: the compiler joins it with the folder name as
// adjacent literals, so an unquoted path would not build.
const QString kPluginDir = QStringLiteral(FT_BIN_DIR "/nwsystray");

// Finds a signal by its text, because the component's own class is not known at compile time. A
// signature that matches no signal gives index -1 and so an invalid method, which makes a connect
// with it fail.
QMetaMethod signalByName(const QObject* object, const char* signature)
{
    const QMetaObject* meta = object->metaObject();
    return meta->method(meta->indexOfSignal(QMetaObject::normalizedSignature(signature).constData()));
}

// Overrides one event and can still be instantiated, so it relies on the interface supplying
// bodies for its other events.
class CountingSink : public ISysTrayEvents
{
public:
    void Minimize() override { ++minimized; }
    int minimized = 0;
};

bool copyFile(const QString& from, const QString& to)
{
    // QFile::copy refuses to overwrite, so an older target has to go first. The result is ignored
    // because usually there is nothing to remove.
    QFile::remove(to);
    return QFile::copy(from, to) &&
           QFile::setPermissions(to,
                                 QFile::permissions(from) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
}

} // namespace

// Receives events connected by name.
class Receiver : public QObject
{
    Q_OBJECT
public:
    QList<int> clicks;
    int minimized = 0;

public slots:
    void onClick(int button) { clicks << button; }
    void onMinimize() { ++minimized; }
};

// Qt Test runs the private slots in the order they are declared. They share no members: each test
// makes its own objects and folders, so one can be changed or run alone without the others.
class TestSysTrayLoader : public QObject
{
    Q_OBJECT

private slots:
    void metadataCarriesTheIdentities();
    void usedByName();
    void usedThroughInterface();
    void missingPluginIsReported();
    void wrongInterfaceIsRefused();
    void foundBesideCopiedExecutable();
};

void TestSysTrayLoader::metadataCarriesTheIdentities()
{
    QPluginLoader loader(QDir(kPluginDir).filePath(QLatin1StringView(kPluginFile)));
    // Qt reads this JSON from the file without loading the library, so the identities are checked
    // before any component code runs. A missing key yields an empty value, which then fails its
    // comparison.
    const QJsonObject meta = loader.metaData();
    QCOMPARE(meta.value(QLatin1StringView("IID")).toString(), QStringLiteral(NWSYSTRAY_FACTORY_IID));
    // Qt puts the interface id at the top level and nests the plugin's own JSON under "MetaData".
    const QJsonObject data = meta.value(QLatin1StringView("MetaData")).toObject();
    const QJsonObject lib = data.value(QLatin1StringView("TypeLibrary")).toObject();
    QCOMPARE(lib.value(QLatin1StringView("Name")).toString(), QLatin1StringView(kTypeLibraryName));
    QCOMPARE(lib.value(QLatin1StringView("Version")).toString(), QLatin1StringView(kTypeLibraryVersion));
    // The locale is stored as hexadecimal text, so "10" would count as 16. Text that does not
    // parse becomes 0.
    QCOMPARE(lib.value(QLatin1StringView("Locale")).toString().toInt(nullptr, 16), kTypeLibraryLocale);
    QCOMPARE(lib.value(QLatin1StringView("Id")).toString(), QLatin1StringView(kTypeLibraryId));
    const QJsonObject cls = data.value(QLatin1StringView("Class")).toObject();
    QCOMPARE(cls.value(QLatin1StringView("ProgId")).toString(), QLatin1StringView(kProgId));
    QCOMPARE(cls.value(QLatin1StringView("ClassId")).toString(), QLatin1StringView(kClassId));
    const QJsonObject dual = cls.value(QLatin1StringView("DefaultInterface")).toObject();
    QCOMPARE(dual.value(QLatin1StringView("Name")).toString(), QLatin1StringView(kDefaultInterfaceName));
    QCOMPARE(dual.value(QLatin1StringView("Id")).toString(), QLatin1StringView(kDefaultInterfaceId));
    const QJsonObject events = cls.value(QLatin1StringView("EventInterface")).toObject();
    QCOMPARE(events.value(QLatin1StringView("Name")).toString(), QLatin1StringView(kEventInterfaceName));
    QCOMPARE(events.value(QLatin1StringView("Id")).toString(), QLatin1StringView(kEventInterfaceId));
    // A set drops duplicates, so if two of the identities were equal the size would be 3.
    const QSet<QString> ids{QLatin1StringView(kTypeLibraryId), QLatin1StringView(kClassId),
                            QLatin1StringView(kDefaultInterfaceId), QLatin1StringView(kEventInterfaceId)};
    QCOMPARE(ids.size(), 4);
}

void TestSysTrayLoader::usedByName()
{
    QString error;
    QObject parent;
    QObject* tray = loadSysTray(kPluginDir, &error, &parent);
    QVERIFY2(tray, qPrintable(error));
    QVERIFY(error.isEmpty());

    // Members in their order, reachable by name.
    const QMetaObject* meta = tray->metaObject();
    QStringList properties;
    // Starting at the offset skips what is inherited, such as objectName from QObject.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        properties << QString::fromLatin1(meta->property(i).name());
    // Only the first nine are pinned. Properties declared after them, like LastErrorNumber used
    // below, do not disturb the comparison.
    QCOMPARE(properties.mid(0, 9),
             (QStringList{u"Persistent"_s, u"RestoreFromTrayOn"_s, u"TrayFormStyle"_s, u"PopupStyle"_s,
                          u"Icon"_s, u"Visible"_s, u"Form"_s, u"PopupMenu"_s, u"TrayTip"_s}));
    QStringList methods;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        methods << QString::fromLatin1(meta->method(i).methodSignature());
    // Here the whole list is compared, so adding, renaming or reordering a signal, slot or
    // invokable method of the class fails the test.
    QCOMPARE(methods, (QStringList{u"MouseDown(int)"_s, u"MouseUp(int)"_s, u"MouseMove()"_s, u"Click(int)"_s,
                                   u"DblClick(int)"_s, u"Minimize()"_s, u"Restore()"_s, u"Refreshed()"_s,
                                   u"ShowAbout()"_s, u"FormMinimize()"_s, u"FormRestore()"_s}));

    QWidget form;
    form.setObjectName(QStringLiteral("frmMain"));
    form.show();
    QMenu menu;
    // The variant is made to hold a plain QObject pointer, the type the value is read back as
    // below.
    QVERIFY(tray->setProperty("Form", QVariant::fromValue<QObject*>(&form)));
    QVERIFY(tray->setProperty("PopupMenu", QVariant::fromValue<QObject*>(&menu)));
    QVERIFY(tray->setProperty("PopupStyle", int(stOnRightUp | stOnLeftUp)));
    QVERIFY(tray->setProperty("RestoreFromTrayOn", int(stOnLeftDblClick)));
    QVERIFY(tray->setProperty("TrayTip", QStringLiteral("Today: 12 MB")));
    QCOMPARE(tray->property("Form").value<QObject*>(), &form);
    QCOMPARE(tray->property("PopupMenu").value<QObject*>(), &menu);
    // 3 is the two flags set above, combined bit by bit.
    QCOMPARE(tray->property("PopupStyle").toInt(), 3);
    QCOMPARE(tray->property("TrayTip").toString(), QStringLiteral("Today: 12 MB"));

    // A wrong kind of object is refused with a type mismatch.
    QVERIFY(tray->setProperty("PopupMenu", QVariant::fromValue<QObject*>(&form)));
    // The setter call itself still returns true. The refusal shows only in this number and in the
    // earlier menu staying in place.
    QCOMPARE(tray->property("LastErrorNumber").toInt(), int(stErrTypeMismatch));
    QCOMPARE(tray->property("PopupMenu").value<QObject*>(), &menu);

    Receiver receiver;
    QVERIFY(
        QObject::connect(tray, signalByName(tray, "Minimize()"), &receiver,
                         receiver.metaObject()->method(receiver.metaObject()->indexOfSlot("onMinimize()"))));
    // Both objects live in this thread, so the call is direct and the count is checked without
    // running the event loop.
    QVERIFY(QMetaObject::invokeMethod(tray, "FormMinimize"));
    QCOMPARE(receiver.minimized, 2); // once from the call, once from the window's own report
    QVERIFY(QMetaObject::invokeMethod(tray, "FormRestore"));
    QVERIFY(!(form.windowState() & Qt::WindowMinimized));
    tray->setProperty("Visible", false);
}

void TestSysTrayLoader::usedThroughInterface()
{
    QString error;
    QObject parent;
    ISysTray* tray = asSysTray(loadSysTray(kPluginDir, &error, &parent));
    QVERIFY2(tray, qPrintable(error));
    QWidget form;
    form.show();
    tray->setForm(&form);
    tray->setTrayTip(QStringLiteral("typed"));
    QCOMPARE(tray->object()->property("TrayTip").toString(), QStringLiteral("typed"));
    QCOMPARE(tray->form(), &form);

    // Declared outside the block so that it outlives the context and its count can still be read
    // afterwards.
    CountingSink sink;
    {
        QObject context;
        QVERIFY(tray->advise(&sink, &context));
        tray->FormMinimize();
        QCOMPARE(sink.minimized, 2);
        // Puts the window back to normal, so the next FormMinimize has something to change.
        tray->FormRestore();
    }
    // The sink is no longer called once its context is gone.
    tray->FormMinimize();
    QCOMPARE(sink.minimized, 2);
    // The spy starts after the third call, so it sees just the last minimize, again reported
    // twice. That shows the component still raises the event and only the sink was cut off.
    QSignalSpy minimize(tray->object(), signalByName(tray->object(), "Minimize()"));
    tray->FormRestore();
    tray->FormMinimize();
    QCOMPARE(minimize.count(), 2);
}

void TestSysTrayLoader::missingPluginIsReported()
{
    QTemporaryDir empty;
    QString error;
    QCOMPARE(loadSysTray(empty.path(), &error), nullptr);
    QVERIFY2(error.contains(QLatin1StringView("not found")), qPrintable(error));
    QVERIFY2(error.contains(empty.path()), qPrintable(error));

    // A file that is no plugin at all.
    QFile bogus(QDir(empty.path()).filePath(QLatin1StringView(kPluginFile)));
    // The junk carries the expected file name, so the loader gets past the lookup and has to judge
    // the content.
    QVERIFY(bogus.open(QIODevice::WriteOnly));
    bogus.write("not a shared library");
    bogus.close();
    QCOMPARE(loadSysTray(empty.path(), &error), nullptr);
    QVERIFY2(error.contains(QLatin1StringView("not a plugin")), qPrintable(error));
}

void TestSysTrayLoader::wrongInterfaceIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(
        copyFile(QStringLiteral(FT_WRONG_PLUGIN), QDir(dir.path()).filePath(QLatin1StringView(kPluginFile))));
    QString error;
    QCOMPARE(loadSysTray(dir.path(), &error), nullptr);
    // The message must name both identities, the one found and the one wanted.
    QVERIFY2(error.contains(QLatin1StringView("org.example.NotATray/1.0")), qPrintable(error));
    QVERIFY2(error.contains(QLatin1StringView(NWSYSTRAY_FACTORY_IID)), qPrintable(error));
}

void TestSysTrayLoader::foundBesideCopiedExecutable()
{
    // A copy of a program with the component's folder beside it loads the
    // component from there, wherever the copy lives.
    QTemporaryDir dir;
    const QString exe = QDir(dir.path()).filePath(QStringLiteral("probe"));
    QVERIFY(copyFile(QStringLiteral(FT_PROBE), exe));

    QProcess probe;
    // The first run comes before the folder exists. It proves the copy does not pick up the
    // component from somewhere else, such as the build folder, which would make the second run
    // meaningless.
    probe.start(exe, {});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitCode(), 1);
    QVERIFY2(probe.readAllStandardOutput().contains("not found"), "without the folder the probe must say so");

    // QFile::copy does not create folders, so this must come before the plugin is copied.
    QVERIFY(QDir(dir.path()).mkdir(QLatin1StringView(kPluginFolder)));
    const QString plugin = QDir(dir.path())
                               .filePath(QStringLiteral("%1/%2").arg(QLatin1StringView(kPluginFolder),
                                                                     QLatin1StringView(kPluginFile)));
    QVERIFY(copyFile(QDir(kPluginDir).filePath(QLatin1StringView(kPluginFile)), plugin));
    // The same object can start again because the first run has finished, and its output was
    // already read above.
    probe.start(exe, {});
    QVERIFY(probe.waitForFinished(30000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    QCOMPARE(probe.exitCode(), 0);
    QVERIFY2(out.contains(QStringLiteral("loaded nwSysTray.SysTray from %1/nwsystray").arg(dir.path())),
             qPrintable(out));
    QVERIFY2(out.contains(QLatin1StringView("tip=probe")), qPrintable(out));
}

// Creates the QApplication that the widgets and menus need. The moc file is included below because
// the Q_OBJECT classes are defined in this source file.
QTEST_MAIN(TestSysTrayLoader)
#include "tst_systrayloader.moc"
