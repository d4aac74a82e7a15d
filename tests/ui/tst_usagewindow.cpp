// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UsageLedger.h"
#include "UsageWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace ft;

// The Usage History window over a ledger the test writes: the figures of the
// chart and the table, the moves between spans, the interface filter, the
// tips and the keyboard.
class TestUsageWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other test functions, which rely on the ledger it writes.
    void initTestCase();
    void spansAndFigures();
    void interfaceFilter();
    void tipsAndKeyboard();
    void missingLedger();
    void noStepsPastToday_data();
    void noStepsPastToday();
    void emptySpansSayWhy();

private:
    // Removed with its contents when the test object goes, so the ledgers made here do not outlive
    // the run.
    QTemporaryDir m_dir;
    QString m_db;
};

void TestUsageWindow::initTestCase()
{
    // The expected texts contain English month names and comma-grouped digits, so the locale must
    // not come from the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_db = m_dir.filePath(QStringLiteral("usage.db"));
    UsageLedger ledger(m_db);
    // Half past the hour shows that records are filed under the hour they fall in: 12:30 belongs
    // to slot 12, and one hour later to slot 13.
    const QDateTime noon(QDate(2024, 3, 12), QTime(12, 30));
    ledger.add(noon, QStringLiteral("eth0"), InterfaceKind::Hardware, 3'000'000'000ULL, 1'000'000);
    ledger.add(noon, QStringLiteral("tun0"), InterfaceKind::Virtual, 500, 700);
    ledger.add(noon.addSecs(3600), QStringLiteral("eth0"), InterfaceKind::Hardware, 10, 20);
    ledger.add(noon.addDays(1), QStringLiteral("eth0"), InterfaceKind::Hardware, 1, 2);
    // Two months on is 12 May, a lone loopback record that only the year view can show beside the
    // March ones.
    ledger.add(noon.addMonths(2), QStringLiteral("lo"), InterfaceKind::Loopback, 4096, 4096);
    QVERIFY(ledger.save());
}

void TestUsageWindow::spansAndFigures()
{
    // The second argument acts as today. With 13 March there, exactly one step forward is left
    // from 12 March.
    UsageWindow w(m_db, QDate(2024, 3, 13));
    w.setDate(QDate(2024, 3, 12));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("Usage History"));
    // Fetches the slots anew on each call, so the same expression follows every change of date or
    // span below.
    const auto bars = [&] {
        return w.chart()->slotList();
    };
    QCOMPARE(bars().size(), 24u);
    // eth0 and tun0 are added together: 3,000,000,000 + 500 received, and 1,000,000 + 700 sent.
    QCOMPARE(bars()[12].received, 3'000'000'500ULL);
    QCOMPARE(bars()[12].sent, 1'000'700ULL);
    QCOMPARE(bars()[13].sent, 20u);
    QCOMPARE(bars()[11].received, 0u);
    QCOMPARE(w.table()->rowCount(), 24);
    // Table rows match the chart's slots; column 0 names the slot, 1 holds received and 2 sent.
    // The tip keeps the exact count that the cell rounds: 3,000,000,500 / 1024^3 is about 2.79,
    // shown as 2.8 GB.
    QCOMPARE(w.table()->item(12, 1)->toolTip(), QStringLiteral("3,000,000,500 bytes"));
    // The amounts read as everywhere else in the program.
    QCOMPARE(w.table()->item(12, 1)->text(), QStringLiteral("2.8 GB"));
    QCOMPARE(w.table()->item(13, 2)->text(), QStringLiteral("20 Bytes"));

    w.findChild<QPushButton*>(QStringLiteral("cmdNext"))->click();
    QCOMPARE(w.date(), QDate(2024, 3, 13));
    QCOMPARE(bars()[12].received, 1u);
    // Editing the date field must reload the figures just as the buttons do.
    w.findChild<QDateEdit*>(QStringLiteral("dtpDate"))->setDate(QDate(2024, 3, 12));
    QCOMPARE(bars()[12].received, 3'000'000'500ULL);

    // In a month the slot is the day less one. Slot 11 is 12 March with both of its hours,
    // 3,000,000,500 + 10, and slot 12 is the single record of 13 March.
    w.setSpan(UsageWindow::Span::Month);
    QCOMPARE(bars().size(), 31u);
    QCOMPARE(bars()[11].received, 3'000'000'510ULL);
    QCOMPARE(bars()[12].sent, 2u);
    w.findChild<QPushButton*>(QStringLiteral("cmdPrevious"))->click();
    QCOMPARE(bars().size(), 29u); // February 2024
    // In a year the slot is the month less one. March, slot 2, adds the 1 byte of 13 March to
    // reach 3,000,000,511, and slot 4 is the loopback record of May.
    w.setSpan(UsageWindow::Span::Year);
    QCOMPARE(bars().size(), 12u);
    QCOMPARE(bars()[1].received, 0u);
    QCOMPARE(bars()[2].received, 3'000'000'511ULL);
    QCOMPARE(bars()[4].received, 4096u);
    QCOMPARE(w.table()->item(2, 0)->text(), QStringLiteral("March 2024"));
}

void TestUsageWindow::interfaceFilter()
{
    UsageWindow w(m_db, QDate(2024, 3, 13));
    w.setDate(QDate(2024, 3, 12));
    QComboBox* filter = w.filterBox();
    QStringList items;
    for (int i = 0; i < filter->count(); ++i)
        items << filter->itemText(i);
    // The two fixed choices come first, then the ledger's interfaces by name, each with its kind.
    // The indexes used below depend on this order.
    QCOMPARE(items, (QStringList{QStringLiteral("All interfaces"), QStringLiteral("Hardware only"),
                                 QStringLiteral("eth0 (hardware)"), QStringLiteral("lo (loopback)"),
                                 QStringLiteral("tun0 (virtual)")}));
    // Hardware only leaves out the 500 bytes of tun0; index 4 then shows tun0 alone.
    w.setFilterIndex(1);
    QCOMPARE(w.chart()->slotList()[12].received, 3'000'000'000ULL);
    w.setFilterIndex(4);
    QCOMPARE(w.chart()->slotList()[12].received, 500u);
    // The choice stays when the view moves.
    w.step(1);
    QCOMPARE(filter->currentText(), QStringLiteral("tun0 (virtual)"));
    // tun0 has no record on 13 March. Had the filter been lost, the 1 byte of eth0 would appear
    // here.
    QCOMPARE(w.chart()->slotList()[12].received, 0u);
}

void TestUsageWindow::tipsAndKeyboard()
{
    UsageWindow w(m_db, QDate(2024, 3, 12));
    w.resize(800, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    UsageChart* chart = w.chart();
    // The slot under the middle of the 13th bar is hour 12, with exact bytes.
    int found = -1;
    // The bar's place depends on the laid-out width, so the test probes each x at half height
    // instead of computing it.
    for (int x = 0; x < chart->width(); ++x) {
        if (chart->slotAt(QPoint(x, chart->height() / 2)) == 12) {
            found = x;
            break;
        }
    }
    QVERIFY(found >= 0);
    QVERIFY(chart->tipText(12).contains(QStringLiteral("Received: 3,000,000,500 bytes")));
    QVERIFY(chart->tipText(12).contains(QStringLiteral("Sent: 1,000,700 bytes")));

    // Every control is reached with Tab, and the arrows walk the bars.
    w.findChild<QComboBox*>(QStringLiteral("cboSpan"))->setFocus();
    QList<QWidget*> reached;
    // The limit of eight presses ends the loop even if focus never arrives at the chart.
    for (int i = 0; i < 8 && !reached.contains(chart); ++i) {
        // The key goes to whichever widget has the focus now, since each press moves it on.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    QVERIFY(reached.contains(chart));
    // End selects the last hour, 23, and Left then goes back one bar.
    QTest::keyClick(chart, Qt::Key_End);
    QCOMPARE(chart->current(), 23);
    QTest::keyClick(chart, Qt::Key_Left);
    QCOMPARE(chart->current(), 22);

    // For the documentation: a month of an ordinary laptop's traffic.
    if (!qEnvironmentVariableIsEmpty("FT_USAGE_SCREENSHOT")) {
        // A ledger of its own keeps these made-up records out of the one the other tests share.
        const QString db = m_dir.filePath(QStringLiteral("screenshot.db"));
        {
            // The inner block ends the ledger's life before the window opens the same file.
            UsageLedger ledger(db);
            for (int d = 0; d < 31; ++d) {
                for (int h = 7; h < 24; ++h) {
                    const QDateTime when(QDate(2024, 3, 1).addDays(d), QTime(h, 0));
                    // The remainder spreads the bars without randomness, so each run draws the
                    // same picture. Day 0 at hour 7 gives 77 % 23 + 3 = 11, hence 99,000,000
                    // bytes; the range is 3 to 25 times 9,000,000.
                    const std::uint64_t base =
                        static_cast<std::uint64_t>((d * 37 + h * 11) % 23 + 3) * 9'000'000;
                    // Days 5, 12, 19 and 26 of the loop receive three times as much, which makes
                    // them stand out as tall bars.
                    ledger.add(when, QStringLiteral("wlan0"), InterfaceKind::Hardware,
                               base * (d % 7 == 5 ? 3 : 1), base / 6);
                    // The tunnel carries traffic from 9 to 17 o'clock on five days out of seven.
                    if (h > 8 && h < 18 && d % 7 < 5)
                        ledger.add(when, QStringLiteral("tun0"), InterfaceKind::Virtual, base / 2, base / 3);
                }
            }
            QVERIFY(ledger.save());
        }
        UsageWindow shot(db, QDate(2024, 3, 12));
        shot.resize(760, 560);
        shot.setSpan(UsageWindow::Span::Month);
        shot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shot));
        shot.grab().save(qEnvironmentVariable("FT_USAGE_SCREENSHOT"));
    }
}

void TestUsageWindow::missingLedger()
{
    // No test creates this file. The window must still come up, with a message, a full row of
    // slots and only the two fixed filter choices.
    UsageWindow w(m_dir.filePath(QStringLiteral("none.db")), QDate(2024, 3, 12));
    QCOMPARE(w.problem(), QStringLiteral("No usage has been recorded yet."));
    QCOMPARE(w.chart()->slotList().size(), 24u);
    QCOMPARE(w.filterBox()->count(), 2);
    // A new user is told what will come, and when.
    QVERIFY2(w.chart()->emptyText().contains(QStringLiteral("once a minute")),
             qPrintable(w.chart()->emptyText()));
}

// Next stops at the span that holds today, whichever day of an earlier span
// the view started from; the calendar offers no later day either.
void TestUsageWindow::noStepsPastToday_data()
{
    QTest::addColumn<int>("span");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("afterOneNext");

    const QDate today(2024, 3, 12);
    // One day on is exactly today, so this step needs no shortening.
    QTest::newRow("day before today") << int(UsageWindow::Span::Day) << today.addDays(-1) << today;
    QTest::newRow("today") << int(UsageWindow::Span::Day) << today << today;
    QTest::newRow("a later day of last month lands on today")
        << int(UsageWindow::Span::Month) << QDate(2024, 2, 28) << today;
    QTest::newRow("this month") << int(UsageWindow::Span::Month) << QDate(2024, 3, 1) << QDate(2024, 3, 1);
    // A full year after 31 December 2023 would be 31 December 2024, past today, so the date is cut
    // back to 12 March.
    QTest::newRow("a later day of last year lands on today")
        << int(UsageWindow::Span::Year) << QDate(2023, 12, 31) << today;
    QTest::newRow("this year") << int(UsageWindow::Span::Year) << QDate(2024, 1, 5) << QDate(2024, 1, 5);
}

void TestUsageWindow::noStepsPastToday()
{
    QFETCH(int, span);
    QFETCH(QDate, start);
    QFETCH(QDate, afterOneNext);
    const QDate today(2024, 3, 12);
    UsageWindow w(m_db, today);
    auto* next = w.findChild<QPushButton*>(QStringLiteral("cmdNext"));
    // The span is set before the date because it decides how far a click moves and whether Next is
    // enabled.
    w.setSpan(static_cast<UsageWindow::Span>(span));
    w.setDate(start);
    // Rows that begin in the span holding today skip the click, so their expected date is the
    // start itself.
    if (next->isEnabled())
        next->click();
    QCOMPARE(w.date(), afterOneNext);
    QVERIFY(!next->isEnabled());
    QCOMPARE(w.findChild<QDateEdit*>(QStringLiteral("dtpDate"))->maximumDate(), today);
    // Forty days on is 21 April; a date set from code is held at today like one reached by a step.
    w.setDate(today.addDays(40));
    QCOMPARE(w.date(), today);
}

void TestUsageWindow::emptySpansSayWhy()
{
    UsageWindow w(m_db, QDate(2024, 3, 20));
    // A day with traffic: nothing to explain.
    w.setDate(QDate(2024, 3, 12));
    QVERIFY(w.chart()->emptyText().isEmpty());
    // A past day without: said as such, nothing promised.
    w.setDate(QDate(2024, 3, 14));
    QCOMPARE(w.chart()->emptyText(), QStringLiteral("No traffic was recorded on this day."));
    // Today: its traffic is still to come.
    w.setDate(QDate(2024, 3, 20));
    QVERIFY(w.chart()->emptyText().startsWith(QStringLiteral("No traffic was recorded on this day. Today")));
    w.setSpan(UsageWindow::Span::Year);
    // All records lie in 2024, so 2023 is empty and past, and the text carries no further sentence
    // about today.
    w.step(-1);
    QCOMPARE(w.chart()->emptyText(), QStringLiteral("No traffic was recorded in this year."));
}

QTEST_MAIN(TestUsageWindow)
#include "tst_usagewindow.moc"
