// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SingleInstance.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace ft;

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void heldLockNamesTheHolder();
};

// The data folder locked by a process that does not answer (a copy hung at
// start, or any other program holding the lock): the message says which
// process holds which folder, in plain words.
void TestSingleInstance::heldLockNamesTheHolder()
{
    QTemporaryDir dir;
    const int fd = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);

    SingleInstance instance(dir.path());
    QVERIFY(!instance.acquire());
    QVERIFY(!instance.activateRunningCopy(200));
    const QString message = instance.lastError();
    QVERIFY2(message.contains(QStringLiteral("process %1").arg(::getpid())), qPrintable(message));
    QVERIFY2(message.contains(QCoreApplication::applicationFilePath()), qPrintable(message));
    QVERIFY2(message.contains(dir.path()), qPrintable(message));
    QVERIFY2(message.contains(QLatin1String("nothing listens there")), qPrintable(message));
    QVERIFY2(!message.contains(QLatin1String("Invalid name")), qPrintable(message));
    ::close(fd);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
