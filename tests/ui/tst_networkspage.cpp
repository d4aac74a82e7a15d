// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The Usage window's networks: the network filter beside the interfaces
// narrows the chart to one network's bytes, and the Networks page lists the
// chosen span's networks by use, with their exact bytes in the tips.

#include "NetworksPage.h"
#include "UsageLedger.h"
#include "UsageWindow.h"

#include <QApplication>
#include <QComboBox>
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
    frmUsage w(db, QDate(2024, 3, 12));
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

QTEST_MAIN(TestNetworksPage)
#include "tst_networkspage.moc"
