// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Clock.h"
#include "DataPlanPage.h"
#include "IniFile.h"
#include "PlanMonitor.h"
#include "PlanNotifier.h"
#include "UsageLedger.h"
#include "UsageWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace ft;

// The "Data Plan" page of the Usage window, used as a user would: fields
// filled in, Apply clicked, the settings file and the figures checked.
class TestDataPlanPage : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests and fills the ledger that the page tests share; they read it and
    // add nothing to it.
    void initTestCase();
    void applyShowsAndSaves();
    void badFieldsKeepThePlan();
    void alertWithoutNotificationService();

private:
    // Finds a child by object name and ends the whole run if there is none. QVERIFY cannot be used
    // here, because on failure it returns without a value; callers may therefore use the pointer
    // unchecked. The widget keeps ownership.
    template <class T> T* child(QWidget& w, const char* name)
    {
        T* found = w.findChild<T*>(QLatin1StringView(name));
        if (found == nullptr)
            qFatal("no %s", name);
        return found;
    }

    // Declared before the ledger so that it is destroyed after it: the database is let go before
    // its folder is deleted.
    QTemporaryDir m_dir;
    std::unique_ptr<UsageLedger> m_ledger;
};

void TestDataPlanPage::initTestCase()
{
    // The tests compare formatted numbers as text, so the decimal point must not depend on the
    // machine's locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_ledger = std::make_unique<UsageLedger>(m_dir.filePath(QStringLiteral("usage.db")));
    const QDateTime noon(QDate(2026, 12, 3), QTime(12, 0));
    // With the entry a week later, eth0 comes to 4 + 1 + 2 = 7 GB and docker0 to 9 GB. The totals
    // differ, so the figure on the page tells which interfaces were counted.
    m_ledger->add(noon, QStringLiteral("eth0"), InterfaceKind::Hardware, 4'000'000'000ULL, 1'000'000'000ULL);
    m_ledger->add(noon, QStringLiteral("docker0"), InterfaceKind::Virtual, 9'000'000'000ULL, 0);
    m_ledger->add(noon.addDays(7), QStringLiteral("eth0"), InterfaceKind::Hardware, 2'000'000'000ULL, 0);
    // The Usage window is given the ledger's path and not this object, so the amounts have to be
    // in the file.
    QVERIFY(m_ledger->save());
}

void TestDataPlanPage::applyShowsAndSaves()
{
    IniFile ini(m_dir.filePath(QStringLiteral("settings.ini")));
    // Midnight at the start of the 11th: ten whole days of December are over, and 21 remain, the
    // 11th among them.
    ManualClock clock(QDateTime(QDate(2026, 12, 11), QTime(0, 0)));
    PlanMonitor monitor(*m_ledger, ini, clock);
    monitor.refresh();
    UsageWindow w(m_ledger->path(), clock.now().date());
    w.setPlanMonitor(&monitor);
    w.showPlanPage();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The page lies somewhere inside the tab, so the test asks for an ancestor and not for the tab
    // itself.
    QVERIFY(child<QTabWidget>(w, "tabUsage")->currentWidget()->isAncestorOf(w.planPage()));
    QCOMPARE(child<QProgressBar>(w, "barPlanPercent")->format(), QStringLiteral("No plan"));

    // The interfaces the ledger knows are offered for choosing.
    auto* list = child<QListWidget>(w, "lstPlanInterfaces");
    QCOMPARE(list->count(), 2);

    child<QCheckBox>(w, "chcPlan")->setChecked(true);
    child<QSpinBox>(w, "txtBillingDay")->setValue(1);
    child<QComboBox>(w, "cboAllowanceUnit")->setCurrentIndex(1); // GB
    child<QDoubleSpinBox>(w, "txtAllowance")->setValue(20);
    child<QComboBox>(w, "cboPlanInterfaces")->setCurrentIndex(1); // hardware only
    // Typed out of order and with a percent sign on purpose; the file must get the plain sorted
    // form "50,90".
    child<QLineEdit>(w, "txtAlerts")->setText(QStringLiteral("90 %, 50"));
    QTest::mouseClick(child<QPushButton>(w, "cmdApply"), Qt::LeftButton);

    // 7 GB of eth0 in ten days of a 31-day period, 21 days left with today,
    // and the 13 GB still allowed divided by those same 21 days.
    QCOMPARE(child<QLabel>(w, "lblPlanUsed")->text(), QStringLiteral("7.00 GB of 20.0 GB"));
    // 7 of 20 GB is 35 %. The projection is 7 / 10 x 31 = 21.7 GB, and the daily share is 13 GB /
    // 21 = 0.619 GB, shown as 619.0 MB.
    QCOMPARE(child<QProgressBar>(w, "barPlanPercent")->format(), QStringLiteral("35.0 %"));
    QCOMPARE(child<QLabel>(w, "lblPlanDaysLeft")->text(), QStringLiteral("21"));
    QCOMPARE(child<QLabel>(w, "lblPlanProjection")->text(), QStringLiteral("21.7 GB"));
    QCOMPARE(child<QLabel>(w, "lblPlanPerDay")->text(), QStringLiteral("619.0 MB"));
    // One slot for each day of the period, 1 to 31 December.
    QCOMPARE(w.planPage()->findChild<UsageChart*>(QStringLiteral("planChart"))->slotList().size(), 31u);

    // Opened anew on the same path, to check what Apply wrote and not what the monitor's own
    // object holds.
    const IniFile saved(ini.path());
    const auto key = [&](const char* name) {
        return saved.ReadIniString(QStringLiteral("PLAN"), QString::fromLatin1(name), QString());
    };
    // The allowance is stored in bytes with decimal units: 20 GB is 20 x 10^9.
    QCOMPARE(key("Allowance"), QStringLiteral("20000000000"));
    QCOMPARE(key("Interfaces"), QStringLiteral("hardware"));
    QCOMPARE(key("Alerts"), QStringLiteral("50,90"));

    // Chosen interfaces: only docker0, download only.
    child<QComboBox>(w, "cboPlanInterfaces")->setCurrentIndex(2);
    QVERIFY(list->isEnabled());
    list->findItems(QStringLiteral("docker0"), Qt::MatchExactly).first()->setCheckState(Qt::Checked);
    child<QComboBox>(w, "cboDirection")->setCurrentIndex(1);
    QTest::mouseClick(child<QPushButton>(w, "cmdApply"), Qt::LeftButton);
    // Now docker0's 9 GB received count and eth0's 7 GB do not.
    QCOMPARE(child<QLabel>(w, "lblPlanUsed")->text(), QStringLiteral("9.00 GB of 20.0 GB"));
    QCOMPARE(IniFile(ini.path()).ReadIniString(QStringLiteral("PLAN"), QStringLiteral("Chosen"), {}),
             QStringLiteral("docker0"));
}

void TestDataPlanPage::badFieldsKeepThePlan()
{
    // A file name of its own, so that the last check can tell whether a refused plan wrote
    // anything.
    IniFile ini(m_dir.filePath(QStringLiteral("bad.ini")));
    ManualClock clock(QDateTime(QDate(2026, 12, 11), QTime(0, 0)));
    PlanMonitor monitor(*m_ledger, ini, clock);
    DataPlanPage page(monitor);
    // A copy taken before any field is touched, to compare with after both refusals.
    const PlanSettings before = monitor.plan();
    const auto message = [&] {
        return child<QLabel>(page, "lblPlanMessage")->text();
    };

    child<QCheckBox>(page, "chcPlan")->setChecked(true);
    child<QLineEdit>(page, "txtAlerts")->setText(QStringLiteral("80, lots"));
    QVERIFY(!page.apply());
    QVERIFY2(message().contains(QStringLiteral("\"lots\"")), qPrintable(message()));

    // The alerts are made valid again, so the next refusal can come only from the choice of
    // interfaces.
    child<QLineEdit>(page, "txtAlerts")->setText(QStringLiteral("80"));
    child<QComboBox>(page, "cboPlanInterfaces")->setCurrentIndex(2); // chosen, but none ticked
    QVERIFY(!page.apply());
    QVERIFY2(message().contains(QStringLiteral("at least one")), qPrintable(message()));
    QCOMPARE(monitor.plan(), before);
    // Neither refusal may even create the settings file.
    QVERIFY(!QFile::exists(ini.path()));
}

void TestDataPlanPage::alertWithoutNotificationService()
{
    // A session bus that is not there: the alert opens a window instead,
    // which leaves the rest of the program usable and is reused.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            "unix:path=" + m_dir.filePath(QStringLiteral("no-bus")).toLocal8Bit());
    // Made only after the bus address has been changed, so that it starts out with the unreachable
    // one.
    PlanNotifier notifier;
    QSignalSpy shown(&notifier, &PlanNotifier::shown);
    PlanAlert alert;
    alert.threshold = 80;
    alert.status.periodStart = QDate(2026, 12, 1);
    alert.status.periodEnd = QDate(2026, 12, 31);
    alert.status.allowance = 10'000'000'000ULL;
    // 8.1 of 10 GB is 81.0 %, a little past the threshold of 80, so a text that gave the threshold
    // in place of the share would be caught.
    alert.status.usedBytes = 8'100'000'000ULL;
    alert.status.daysLeft = 5;
    notifier.notify(alert);
    // Waits with the event loop running, as the answer need not come before notify() returns.
    QTRY_COMPARE(shown.size(), 1);
    // False here goes with the fallback window: no desktop notification was shown.
    QCOMPARE(shown.first().first().toBool(), false);
    QMessageBox* window = notifier.fallbackWindow();
    QVERIFY(window != nullptr && window->isVisible());
    QCOMPARE(window->windowModality(), Qt::NonModal);
    // The title and the body give the same share: the one used, whichever
    // threshold it passed.
    QCOMPARE(window->text(), QStringLiteral("Data plan: 81.0 % of the allowance used"));
    QVERIFY2(window->informativeText().contains(QStringLiteral("8.10 GB of 10.0 GB used (81.0 %)")),
             qPrintable(window->informativeText()));

    alert.threshold = 100;
    // 19,392.12 GB against 10 GB is 1939.212 times the allowance, or 193921.2 %. The share must be
    // neither capped at 100 nor cut short, while the amount itself is rounded to 19.4 TB.
    alert.status.usedBytes = 19'392'120'000'000ULL; // far past the allowance at once
    notifier.notify(alert);
    QTRY_COMPARE(shown.size(), 2);
    // The same window is filled again, so repeated alerts do not pile up on the screen.
    QCOMPARE(notifier.fallbackWindow(), window);
    QCOMPARE(window->text(), QStringLiteral("Data plan: 193921.2 % of the allowance used"));
    QVERIFY2(window->informativeText().contains(QStringLiteral("19.4 TB of 10.0 GB used (193921.2 %)")),
             qPrintable(window->informativeText()));
}

// The tests create real widgets, so they need a full QApplication.
QTEST_MAIN(TestDataPlanPage)
#include "tst_dataplanpage.moc"
