// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The Usage window's networks: the network filter beside the interfaces
// narrows the chart to one network's bytes, and the Networks page lists the
// chosen span's networks by use, with their exact bytes in the tips.

#include "Clock.h"
#include "IniFile.h"
#include "NetworksPage.h"
#include "PlanMonitor.h"
#include "UsageLedger.h"
#include "UsageWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace ft;
using namespace Qt::StringLiterals;

class TestNetworksPage : public QObject
{
    Q_OBJECT

private slots:
    void filterAndPage();
    void planOfTheCurrentNetwork();
};

void TestNetworksPage::filterAndPage()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QTemporaryDir dir;
    const QString db = dir.filePath(u"usage.db"_s);
    {
        UsageLedger ledger(db);
        const QDateTime noon(QDate(2024, 3, 12), QTime(12, 30));
        const NetworkRows::Who home{u"nm:1"_s, u"Home"_s, u"802-11-wireless"_s, u"1"_s, u"HomeNet"_s};
        const NetworkRows::Who hotspot{u"nm:2"_s, u"Hotspot"_s, u"802-11-wireless"_s, u"2"_s, u"Hotspot"_s};
        for (const auto& [when, who, received, sent] :
             {std::tuple{noon, home, 3000u, 300u}, std::tuple{noon, hotspot, 500u, 50u},
              std::tuple{noon.addSecs(3600), hotspot, 7000u, 700u}}) {
            ledger.add(when, u"wlan0"_s, InterfaceKind::Hardware, received, sent);
            ledger.addNetwork(when, who, u"wlan0"_s, received, sent);
        }
        QVERIFY(ledger.save());
    }
    UsageWindow w(db, QDate(2024, 3, 12));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // Every network: the interface's bytes.
    QComboBox* networks = w.networkBox();
    QCOMPARE(networks->count(), 3);
    QCOMPARE(networks->itemText(0), u"All networks"_s);
    QCOMPARE(w.chart()->slotList()[12].received, 3500u);
    QCOMPARE(w.chart()->slotList()[13].received, 7000u);

    // The hotspot only: its bytes in both hours.
    networks->setCurrentIndex(networks->findText(u"Hotspot"_s));
    QCOMPARE(w.chart()->slotList()[12].received, 500u);
    QCOMPARE(w.chart()->slotList()[12].sent, 50u);
    QCOMPARE(w.chart()->slotList()[13].received, 7000u);

    // The page lists the span's networks by use, here the chosen one only;
    // with every network, the hotspot first.
    QTreeWidget* list = w.networksPage()->list();
    QCOMPARE(list->topLevelItemCount(), 1);
    networks->setCurrentIndex(0);
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), u"Hotspot"_s);
    QCOMPARE(list->topLevelItem(1)->text(0), u"Home (HomeNet)"_s);
    QVERIFY2(list->topLevelItem(1)->toolTip(0).contains(u"Received: 3,000 bytes"_s),
             qPrintable(list->topLevelItem(1)->toolTip(0)));
}

// The Data Plan page offers the current network first; a plan of it is
// saved by key and counts that network's bytes.
void TestNetworksPage::planOfTheCurrentNetwork()
{
    QTemporaryDir dir;
    const QDateTime noon(QDate(2026, 12, 11), QTime(12, 0));
    const NetworkRows::Who home{u"nm:1"_s, u"Home"_s, {}, u"1"_s, {}};
    const NetworkRows::Who hotspot{u"nm:2"_s, u"Hotspot"_s, {}, u"2"_s, {}};
    UsageLedger ledger(dir.filePath(u"usage.db"_s));
    for (const auto& [who, bytes] :
         {std::pair{home, 9'000'000'000ULL}, std::pair{hotspot, 2'000'000'000ULL}}) {
        ledger.add(noon, u"wlan0"_s, InterfaceKind::Hardware, bytes, 0);
        ledger.addNetwork(noon, who, u"wlan0"_s, bytes, 0);
    }
    QVERIFY(ledger.save());
    IniFile ini(dir.filePath(u"settings.ini"_s));
    ManualClock clock(noon);
    PlanMonitor monitor(ledger, ini, clock);
    monitor.setCurrentNetworks([hotspot] { return QList<NetworkRows::Who>{hotspot}; });
    monitor.refresh();
    UsageWindow w(ledger.path(), noon.date());
    w.setPlanMonitor(&monitor);
    w.showPlanPage();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    auto* scope = w.findChild<QComboBox*>(u"cboPlanInterfaces"_s);
    auto* list = w.findChild<QListWidget*>(u"lstPlanNetworks"_s);
    QVERIFY(scope && list);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), u"Hotspot (current)"_s);
    QCOMPARE(list->item(1)->text(), u"Home"_s);
    w.findChild<QCheckBox*>(u"chcPlan"_s)->setChecked(true);
    w.findChild<QComboBox*>(u"cboAllowanceUnit"_s)->setCurrentIndex(1); // GB
    w.findChild<QDoubleSpinBox*>(u"txtAllowance"_s)->setValue(10);
    scope->setCurrentIndex(scope->findText(u"Chosen networks"_s));
    QVERIFY(list->isEnabled());
    list->item(0)->setCheckState(Qt::Checked);
    QTest::mouseClick(w.findChild<QPushButton*>(u"cmdApply"_s), Qt::LeftButton);

    QCOMPARE(monitor.plan().interfaces, PlanInterfaces::Networks);
    QCOMPARE(monitor.plan().networks, QStringList{u"nm:2"_s});
    QVERIFY(monitor.status().has_value());
    QCOMPARE(monitor.status()->usedBytes, 2'000'000'000ULL);
    const IniFile saved(ini.path());
    QCOMPARE(saved.ReadIniString(u"PLAN"_s, u"Interfaces"_s, QString()), u"networks"_s);
    QCOMPARE(saved.ReadIniString(u"PLAN"_s, u"Networks"_s, QString()), u"nm:2"_s);
}

QTEST_MAIN(TestNetworksPage)
#include "tst_networkspage.moc"
