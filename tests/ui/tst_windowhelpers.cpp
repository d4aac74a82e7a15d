// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowHelpers.h"

#include <QTest>

using namespace ft;

// Exercises the window helpers on real widgets and reads the outcome back from Qt: flags,
// visibility, geometry and opacity. The beep is passed in as a callback, so a counter stands in
// for the sound. Each test makes its own window, so none inherits flags from another.
class WindowHelpersTest : public QObject
{
    Q_OBJECT

private slots:
    // "On top" beeps on every call, also when the window already is on top;
    // releasing it never beeps. Place, size and visibility stay.
    void onTopKeepsGeometryAndBeepsEachTime()
    {
        QWidget window;
        window.setGeometry(100, 200, 320, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect before = window.geometry();
        int beeps = 0;
        const auto beep = [&beeps] {
            ++beeps;
        };

        // Qt hides a shown widget when its window flags are set anew, so visibility and geometry
        // are checked again after the switch.
        SetWindowOnTop(&window, true, beep);
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(window.isVisible());
        QCOMPARE(window.geometry(), before);
        SetWindowOnTop(&window, true, beep);
        QCOMPARE(beeps, 2);

        // The second release finds the flag already clear; the counter must stay at the two beeps
        // from before.
        SetWindowOnTop(&window, false, beep);
        SetWindowOnTop(&window, false, beep);
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(window.isVisible());
        QCOMPARE(window.geometry(), before);
        QCOMPARE(beeps, 2);
    }

    void onTopOfAHiddenWindowLeavesItHidden()
    {
        QWidget window;
        SetWindowOnTop(&window, true, [] {});
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!window.isVisible());
    }

    void transparencyIsTheGivenFractionOfOpaque_data()
    {
        QTest::addColumn<int>("alpha");
        QTest::newRow("transparent") << 0;
        QTest::newRow("overlay") << 150;
        QTest::newRow("opaque") << 255;
    }

    void transparencyIsTheGivenFractionOfOpaque()
    {
        QFETCH(int, alpha);
        QWidget window;
        SetTransparency(&window, static_cast<std::uint8_t>(alpha));
        // The platform may store opacity in coarse steps, so the match is approximate. An alpha of
        // 150 should give about 0.588.
        QVERIFY(qAbs(window.windowOpacity() - alpha / 255.0) < 0.01);
    }
};

QTEST_MAIN(WindowHelpersTest)
#include "tst_windowhelpers.moc"
