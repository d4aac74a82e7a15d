// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// One amount, 969,606,288 bytes, followed through every place the program
// shows it, in English and in Dutch: a figure of traffic reads the same in
// every window, the tray tip, the overlay and the report; a figure measured
// against the plan's allowance reads in the provider's units in every place
// that shows one; and every number has the language's decimal separator.

#include "../tools/TrafficRig.h"
#include "DataPlan.h"
#include "DataPlanPage.h"
#include "DesktopOverlay.h"
#include "FakeIfTableSource.h"
#include "MainWindow.h"
#include "PlanMonitor.h"
#include "PlanSettings.h"
#include "ProtocolStats.h"
#include "SettingsStore.h"
#include "Translations.h"
#include "UsageLedger.h"
#include "UsageRecorder.h"
#include "UsageReport.h"
#include "UsageWindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>
#include <QTextStream>

#include <nwsystray/SysTray.h>

using namespace ft;

namespace {

constexpr std::uint64_t kAmount = 969'606'288;

struct Scene : ft::test::TrafficRig
{
    std::shared_ptr<FakeIfTableSource::State> table = std::make_shared<FakeIfTableSource::State>();
    std::optional<UsageRecorder> recorder;
    std::unique_ptr<frmMain> main;

    Scene()
    {
        // This month's traffic, received and sent alike, and the same bytes
        // in the ledger, today at ten, on the one hardware interface, which
        // a plan of 1 GB counts.
        settings.Value = 1;
        history.RecvMonth = kAmount;
        history.SentMonth = kAmount;
        table->rows = {FakeIfTableSource::row(QStringLiteral("eth0"), 2)};
        counters->links = {FakeCounterSource::link(QStringLiteral("eth0"), 2, 0, 0, 6)};
        UsageLedger ledger(dir.filePath(QStringLiteral("usage.db")));
        ledger.add(clock.now(), QStringLiteral("eth0"), InterfaceKind::Hardware, kAmount, 0);
        PlanSettings plan;
        plan.enabled = true;
        plan.billingDay = 1;
        plan.allowance = 1'000'000'000ULL;
        plan.direction = PlanDirection::Download;
        if (!ledger.save() || SettingsStore(*ini).savePlan(plan) != 0) {
            qFatal("the usage ledger or the data plan could not be written");
        }
        // Start-up's order: the service, its recorder, then the counting.
        service.emplace(TrafficService::Parts{settings, history, *ini, clock, *reporter,
                                              std::make_unique<FakeCounterSource>(counters)});
        recorder.emplace(*service, *ini, clock, *reporter);
        recorder->start();
        service->start();
        main = std::make_unique<frmMain>(MainWindowParts{
            settings, *service, *recorder, *ini, clock, prompt, *reporter,
            [state = table] { return std::make_unique<FakeIfTableSource>(state); },
            [] { return std::unique_ptr<ProtocolStatsSource>(); }, QStringLiteral(FT_BIN_DIR "/nwsystray")});
        main->show();
        QApplication::processEvents();
    }

    template <class T> T* child(const QWidget* w, const char* name) const
    {
        T* found = w->findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr) {
            qFatal("no %s", name);
        }
        return found;
    }
};

} // namespace

class OneAmountTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    void everywhere_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("traffic"); // the program's own form
        QTest::addColumn<QString>("plan");    // the provider's units
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("tipTitle");
        QTest::addColumn<QString>("tipRecv");
        QTest::newRow("English") << QStringLiteral("en") << QStringLiteral("924.7 MB")
                                 << QStringLiteral("969.6 MB") << QStringLiteral("96.9")
                                 << QStringLiteral("Flowtally \u2014 This month") << QStringLiteral("Recv: ");
        QTest::newRow("Dutch") << QStringLiteral("nl") << QStringLiteral("924,7 MB")
                               << QStringLiteral("969,6 MB") << QStringLiteral("96,9")
                               << QStringLiteral("Flowtally \u2014 Deze maand") << QStringLiteral("Ontv: ");
    }

    void everywhere()
    {
        QFETCH(QString, language);
        QFETCH(QString, traffic);
        QFETCH(QString, plan);
        QFETCH(QString, percent);
        QFETCH(QString, tipTitle);
        QFETCH(QString, tipRecv);
        Translations translations;
        QVERIFY(translations.install(QLocale(language)) || language == u"en");
        QLocale::setDefault(QLocale(language));
        Scene scene;
        const QString number = traffic.section(u' ', 0, 0);
        const QString unit = traffic.section(u' ', 1);

        // The main window: Now and History, number and unit in their fields.
        QWidget* w = scene.main.get();
        QCOMPARE(scene.child<QLineEdit>(w, "txtInfo_0")->text(), number);
        QCOMPARE(scene.child<QLabel>(w, "lblUnit_0")->text(), unit);
        QCOMPARE(scene.child<QLineEdit>(w, "txtMonth_1")->text(), number);
        QCOMPARE(scene.child<QLabel>(w, "lblMonth_3")->text(), unit);

        // The tray tip names the period and gives the same amount.
        const QStringList tip = scene.main->tray()->trayTip().split(QStringLiteral("\r\n"));
        QCOMPARE(tip, QStringList({tipTitle, tipRecv + traffic, tip.value(2)}));

        // The overlay: the period's traffic, and the plan's use in its units.
        scene.main->showDesktop(true);
        QWidget* overlay = scene.main->desktopWindow();
        QCOMPARE(scene.child<QLabel>(overlay, "lblRecv")->text(), traffic);
        const QString planLine = scene.child<QLabel>(overlay, "lblPlan")->text();
        QVERIFY2(planLine.startsWith(plan) && planLine.endsWith(u'(' + percent + QStringLiteral(" %)")),
                 qPrintable(planLine));

        // The Usage window: the hour's row, and a scale in the same form.
        scene.main->mnuMenu_Click(frmMain::MenuUsageHistory);
        UsageWindow* usage = scene.main->usageWindow();
        QVERIFY(usage != nullptr);
        QCOMPARE(usage->table()->item(10, 1)->text(), traffic);
        const QStringList scale = usage->chart()->scaleLabels();
        QCOMPARE(scale.size(), 5);
        for (const QString& label : scale) {
            // No other units, and the language's separator wherever there is one.
            QVERIFY2(label.endsWith(u" MB") || label == u"0 Bytes", qPrintable(label));
            QVERIFY2(!label.contains(language == u"nl" ? u'.' : u','), qPrintable(label));
        }
        QCOMPARE(scale.last(), language == u"nl" ? QStringLiteral("1000,0 MB") : QStringLiteral("1000.0 MB"));

        // The plan page: used of the allowance, and the percent of it.
        usage->showPlanPage();
        DataPlanPage* page = usage->planPage();
        QVERIFY(page != nullptr);
        QVERIFY2(scene.child<QLabel>(page, "lblPlanUsed")->text().startsWith(plan),
                 qPrintable(scene.child<QLabel>(page, "lblPlanUsed")->text()));
        QCOMPARE(scene.child<QProgressBar>(page, "barPlanPercent")->format(), percent + QStringLiteral(" %"));

        // The notification that the plan gives at 90 %: its title and its
        // body give the same share, and the amount as the page does.
        const std::optional<PlanStatus> status = scene.recorder->planMonitor().status();
        QVERIFY(status.has_value());
        const PlanAlert alert{PlanAlert::Kind::Threshold, 90, *status};
        QVERIFY2(planAlertSummary(alert).contains(percent + QStringLiteral(" %")),
                 qPrintable(planAlertSummary(alert)));
        QVERIFY2(planAlertBody(alert).startsWith(plan), qPrintable(planAlertBody(alert)));
        QVERIFY2(planAlertBody(alert).contains(u'(' + percent + QStringLiteral(" %)")),
                 qPrintable(planAlertBody(alert)));

        // The report's text, in the program's form by default and in the
        // provider's units when asked; exact bytes in CSV.
        const auto report = [&](const QStringList& args) {
            QString out;
            QString err;
            QTextStream outStream(&out);
            QTextStream errStream(&err);
            const int code = runUsageReport(
                args + QStringList{QStringLiteral("--db"), scene.dir.filePath(QStringLiteral("usage.db"))},
                QString(), scene.clock.now().date(), outStream, errStream);
            outStream.flush();
            return code == 0 ? out : err;
        };
        const QString summary = report({});
        QVERIFY2(summary.section(u'\n', 2, 2).startsWith(u"today") &&
                     summary.section(u'\n', 2, 2).contains(traffic),
                 qPrintable(summary));
        QVERIFY2(report({QStringLiteral("--units"), QStringLiteral("decimal")})
                     .section(u'\n', 2, 2)
                     .contains(plan),
                 qPrintable(report({QStringLiteral("--units"), QStringLiteral("decimal")})));
        QVERIFY(report({QStringLiteral("--csv"), QStringLiteral("--days"), QStringLiteral("1")})
                    .contains(QStringLiteral(",total,969606288,0\n")));
    }
};

QTEST_MAIN(OneAmountTest)
#include "tst_oneamount.moc"
