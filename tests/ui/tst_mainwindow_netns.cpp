// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Real traffic, counted while the tray component is missing and the box that
// reports it was answered Cancel: the window's load stops there, the
// counting must not.
#include "MainWindow.h"

#include "../tools/ScriptedPrompt.h"
#include "Clock.h"
#include "CounterSource.h"
#include "ErrorLog.h"
#include "IfTableSource.h"
#include "IniFile.h"
#include "Netns.h"
#include "ProtocolStats.h"
#include "TrafficService.h"
#include "UsageRecorder.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace ft;
using ft::test::Netns;
using ft::test::openCounterSource;
using ft::test::VethRig;

class TestMainWindowNetns : public QObject
{
    Q_OBJECT

private slots:
    void countingSurvivesCancelledTrayBox();
};

void TestMainWindowNetns::countingSurvivesCancelledTrayBox()
{
    FT_VETH_RIG_OR_SKIP(rig);
    QString error;
    const QString link = VethRig::linkA(0);

    QTemporaryDir dir;
    QTemporaryDir noTrayComponent;
    SystemClock clock;
    ScriptedPrompt prompt; // answers Cancel
    ErrorLog log(dir.path(), clock);
    ErrorReporter reporter(log, prompt);
    AppSettings settings;
    settings.SettingsPath = dir.filePath(QStringLiteral("settings.ini"));
    settings.Interface = 1;
    TrafficHistory history;
    history.DateToday = clock.now();
    history.DateMonth = static_cast<std::int16_t>(history.DateToday.date().month());
    IniFile ini(settings.SettingsPath);

    // Start-up's order: the counting starts, then the window loads.
    // Its sockets open inside the namespace and stay there.
    std::unique_ptr<CounterSource> source = rig->inA(openCounterSource);
    TrafficService service({settings, history, ini, clock, reporter, std::move(source)});
    UsageRecorder recorder(service, ini, clock, reporter);
    recorder.start();
    service.start();
    test::LinkCounters before;
    QVERIFY2(rig->a().linkCounters(link, before, &error), qPrintable(error));
    frmMain window(MainWindowParts{settings, service, recorder, ini, clock, prompt, reporter,
                                   [] { return makeLinuxIfTableSource(); },
                                   [] { return makeLinuxProtocolStatsSource(); }, noTrayComponent.path()});
    QCOMPARE(prompt.asked.size(), 1);
    QVERIFY(window.tray() == nullptr);

    QVERIFY2(rig->send(0, true, 50, 1000, &error), qPrintable(error));
    test::LinkCounters after;
    QVERIFY2(rig->a().linkCounters(link, after, &error), qPrintable(error));
    QVERIFY(after.txBytes - before.txBytes >= 50 * Netns::udpFrameBytes(1000));

    // The timer's updates count it, exactly (lo has no traffic here).
    QTRY_COMPARE_WITH_TIMEOUT(history.SentTotal, static_cast<double>(after.txBytes - before.txBytes), 5000);
    QCOMPARE(history.RecvTotal, static_cast<double>(after.rxBytes - before.rxBytes));
    QCOMPARE(prompt.asked.size(), 1);
    // Start-up ends the counting once the window has closed.
    QObject::connect(&window, &frmMain::shutDown, &service, &TrafficService::shutDown);
    window.exitProgram();
    QCOMPARE(ini.ReadIniString(QStringLiteral("HYSTORY"), QStringLiteral("SentTotal"), QString()).toDouble(),
             history.SentTotal);
}

QTEST_MAIN(TestMainWindowNetns)
#include "tst_mainwindow_netns.moc"
