// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The Applications page over a ledger the test writes: the span the History
// page chose, most used first, Other last, exact bytes in the tips, and the
// interface filter's "hardware only" leaving out connections within the
// machine.

#include "AppTrafficSource.h"
#include "ApplicationsPage.h"
#include "UsageLedger.h"
#include "UsageWindow.h"

#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace ft;
using namespace Qt::StringLiterals;

class TestApplicationsPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void spanAndOrder();
    void hardwareOnlyLeavesOutLoopback();

private:
    QTemporaryDir m_dir;
    QString m_db;
};

void TestApplicationsPage::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    m_db = m_dir.filePath(u"usage.db"_s);
    UsageLedger ledger(m_db);
    const QDateTime noon(QDate(2024, 3, 12), QTime(12, 0));
    ledger.add(noon, u"eth0"_s, InterfaceKind::Hardware, 10'000'000, 1'000'000);
    ledger.addApplication(noon, {u"org.example.Small"_s, u"Small"_s, QString()}, false, 1'000, 234);
    ledger.addApplication(noon, {u"org.example.Big"_s, u"Big"_s, u"/nonexistent/big.png"_s}, false, 5'000'000,
                          12'345);
    ledger.addApplication(noon, {u"org.example.Local"_s, u"Local"_s, QString()}, true, 7'000, 7'000);
    ledger.addApplication(noon, {QString(ApplicationRows::kOtherKey), u"Other"_s, QString()}, false,
                          4'999'000, 987'421);
    // Another month, which the span of the 12th leaves out.
    ledger.addApplication(noon.addMonths(-1), {u"org.example.Old"_s, u"Old"_s, QString()}, false, 99, 99);
    QVERIFY(ledger.save());
}

void TestApplicationsPage::spanAndOrder()
{
    UsageWindow w(m_db, QDate(2024, 3, 12));
    w.setSpan(UsageWindow::Span::Month);
    w.setFilterIndex(1); // all interfaces: connections within the machine too
    QTreeWidget* list = w.applicationsPage()->list();
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names << list->topLevelItem(i)->text(0);
    QCOMPARE(names, (QStringList{u"Big"_s, u"Local"_s, u"Small"_s, u"Other (UDP, QUIC, system)"_s}));
    QVERIFY2(list->topLevelItem(0)->toolTip(0).contains(u"5,000,000"_s),
             qPrintable(list->topLevelItem(0)->toolTip(0)));
    QVERIFY(list->topLevelItem(0)->toolTip(0).contains(u"Sent: 12,345 bytes"_s));
    // The note names the source the figures come from, at each showing.
    auto* note = w.findChild<QLabel*>(u"lblAppsNote"_s);
    QVERIFY(note->text().contains(u"Source: TCP connections"_s));
    setAppCountingInUse(AppCounting::Counters);
    w.setSpan(UsageWindow::Span::Month);
    QVERIFY2(note->text().contains(u"Source: exact counters"_s), qPrintable(note->text()));
    setAppCountingInUse(AppCounting::Connections);
    QVERIFY(w.findChild<QLabel*>(u"lblAppsSpan"_s)->text().contains(u"March 2024"_s));
    // The day before has nothing.
    w.setSpan(UsageWindow::Span::Day);
    w.setDate(QDate(2024, 3, 11));
    QCOMPARE(list->topLevelItemCount(), 0);
    QVERIFY(w.findChild<QLabel*>(u"lblAppsSpan"_s)->text().contains(u"no applications"_s));
}

// Hardware only, and the counted interfaces by default (all but loopback),
// leave out the connections within the machine.
void TestApplicationsPage::hardwareOnlyLeavesOutLoopback()
{
    UsageWindow w(m_db, QDate(2024, 3, 12));
    for (const int filter : {0, 2}) {
        w.setFilterIndex(filter);
        QTreeWidget* list = w.applicationsPage()->list();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            QVERIFY(list->topLevelItem(i)->text(0) != u"Local"_s);
        QCOMPARE(list->topLevelItemCount(), 3);
    }
}

QTEST_MAIN(TestApplicationsPage)
#include "tst_applicationspage.moc"
