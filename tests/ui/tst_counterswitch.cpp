// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings' switch of the exact counter: the button runs the helper
// through pkexec with "on" while the service is off, and what pkexec answers
// is said in the section, never in a box; without the helper or pkexec the
// button stays off and the section names the command to use instead.

#include "CounterSwitch.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ft;
using namespace Qt::StringLiterals;

namespace {

// A script at path that writes its arguments to record and exits with status.
bool writeScript(const QString& path, const QString& record, int status)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(u"#!/bin/sh\necho \"$@\" > '%1'\nexit %2\n"_s.arg(record).arg(status).toUtf8());
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class TestCounterSwitch : public QObject
{
    Q_OBJECT

private slots:
    void runsTheHelperThroughPkexec_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::newRow("done") << 0 << QString();
        QTest::newRow("password refused") << 126 << u"Not changed: no administrator's permission."_s;
        QTest::newRow("helper failed") << 1 << u"The switch failed"_s;
    }

    void runsTheHelperThroughPkexec()
    {
        if (CounterSwitch::counterRunning())
            QSKIP("flowtally-counterd runs on this machine: the button would turn it off");
        QFETCH(int, status);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString record = dir.filePath(u"args"_s);
        const QString pkexec = dir.filePath(u"pkexec"_s);
        const QString setup = dir.filePath(u"flowtally-counter-setup"_s);
        QVERIFY(writeScript(pkexec, record, status));
        QVERIFY(writeScript(setup, dir.filePath(u"unused"_s), 0));

        CounterSwitch section(nullptr, setup, pkexec);
        auto* button = section.findChild<QPushButton*>(u"cmdCounter"_s);
        auto* label = section.findChild<QLabel*>(u"lblCounter"_s);
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), u"Turn On…"_s);
        QVERIFY(label->text().startsWith(u"Off"_s));
        button->click();
        QVERIFY(!button->isEnabled()); // one switch at a time
        QTRY_VERIFY(button->isEnabled());
        QFile args(record);
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(args.readAll().trimmed(), (setup + u" on"_s).toUtf8());
        if (said.isEmpty())
            QVERIFY2(!label->text().contains(u"Not changed"_s) && !label->text().contains(u"failed"_s),
                     qPrintable(label->text()));
        else
            QVERIFY2(label->text().contains(said), qPrintable(label->text()));
        QVERIFY(QApplication::topLevelWidgets().size() <= 1); // no message box
    }

    void withoutTheHelperNamesTheCommand()
    {
        if (CounterSwitch::counterRunning())
            QSKIP("flowtally-counterd runs on this machine");
        CounterSwitch section(nullptr, u"/nonexistent/flowtally-counter-setup"_s, u"pkexec"_s);
        QVERIFY(!section.findChild<QPushButton*>(u"cmdCounter"_s)->isEnabled());
        QVERIFY(section.findChild<QLabel*>(u"lblCounter"_s)
                    ->text()
                    .contains(u"systemctl enable --now flowtally-counterd.service"_s));
    }
};

QTEST_MAIN(TestCounterSwitch)
#include "tst_counterswitch.moc"
