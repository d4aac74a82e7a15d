// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrayIcons.h"

#include "Error.h"

#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTest>

using namespace ft;

// Checks the tray pictures by rendering icons to pixels and measuring them, so no reference images
// are needed. One helper turns an icon into an image of a fixed format, and the tests then
// compare, count or sample its pixels. Separate tests cover the choice of a picture from the two
// traffic flags and the refusal of set or picture numbers out of range. Tests that need icons
// build their own TrayIcons, so their order does not matter.
class TrayIconsTest : public QObject
{
    Q_OBJECT

    static QImage render(const QIcon& icon, int side, qreal scale = 1.0)
    {
        // The fixed 32-bit format gives the raw byte comparison one layout and leaves no padding
        // at the end of a row.
        return icon.pixmap(QSize(side, side), scale).toImage().convertToFormat(QImage::Format_ARGB32);
    }

private slots:
    void activityImage_data()
    {
        QTest::addColumn<bool>("recv");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<int>("image");
        QTest::newRow("no traffic") << false << false << 1;
        QTest::newRow("sending only") << false << true << 2;
        QTest::newRow("receiving only") << true << false << 3;
        QTest::newRow("both") << true << true << 4;
    }
    void activityImage()
    {
        QFETCH(bool, recv);
        QFETCH(bool, sent);
        QFETCH(int, image);
        QCOMPARE(TrayIcons::activityImage(recv, sent), image);
    }

    void everyPictureDiffers()
    {
        TrayIcons icons;
        QSet<QByteArray> seen;
        for (int set = 0; set < TrayIcons::kSetCount; ++set) {
            for (int image = 1; image <= TrayIcons::kImagesPerSet; ++image) {
                const QImage img = render(icons.icon(set, image), 22);
                // The byte array copies the pixels, as the image is gone after this pass. Two
                // equal pictures collapse into one entry, which leaves the set smaller than the
                // product checked below.
                seen.insert(QByteArray(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes()));
            }
        }
        QCOMPARE(seen.size(), TrayIcons::kSetCount * TrayIcons::kImagesPerSet);
    }

    void readableOnLightAndDarkPanels()
    {
        // Every picture carries both a dark outline and a light halo, so
        // neither a white nor a black panel swallows it.
        TrayIcons icons;
        for (int set = 0; set < TrayIcons::kSetCount; ++set) {
            for (int image = 1; image <= TrayIcons::kImagesPerSet; ++image) {
                const QImage img = render(icons.icon(set, image), 24);
                int dark = 0;
                int light = 0;
                for (int y = 0; y < img.height(); ++y) {
                    for (int x = 0; x < img.width(); ++x) {
                        const QColor c = img.pixelColor(x, y);
                        // Faint pixels, such as those of soft edges, would blend with the panel,
                        // so only nearly opaque ones count.
                        if (c.alpha() < 200) {
                            continue;
                        }
                        dark += c.lightness() < 70;
                        light += c.lightness() > 200;
                    }
                }
                QVERIFY2(dark > 10 && light > 10,
                         qPrintable(QStringLiteral("set %1 image %2").arg(set).arg(image)));
            }
        }
    }

    void sharpAtAnyScale()
    {
        // Drawn for the size asked, not blown up from a small bitmap: a
        // 64-pixel picture has many more distinct colours along its edges
        // than a 16-pixel one scaled four times would allow in a 4x4 block.
        TrayIcons icons;
        const QIcon& icon = icons.icon(0, 4);
        const QImage big = render(icon, 32, 2.0);
        QCOMPARE(big.size(), QSize(64, 64));
        bool varies = false;
        for (int by = 0; by < 64 && !varies; by += 4) {
            for (int bx = 0; bx < 64 && !varies; bx += 4) {
                for (int i = 1; i < 16; ++i) {
                    // The index walks the block row by row: 6 means column 2, row 1. A 16-pixel
                    // bitmap blown up without smoothing would make every block uniform, so one
                    // differing pixel is enough.
                    if (big.pixel(bx + i % 4, by + i / 4) != big.pixel(bx, by)) {
                        varies = true;
                        break;
                    }
                }
            }
        }
        QVERIFY(varies);
        QVERIFY(!icon.availableSizes().isEmpty());
    }

    void unknownSetOrPictureFails_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("image");
        QTest::newRow("set 8") << 8 << 1;
        QTest::newRow("set -1") << -1 << 1;
        // Picture numbers start at 1 while set numbers start at 0, so 0 is wrong only as a
        // picture.
        QTest::newRow("picture 0") << 0 << 0;
        QTest::newRow("picture 5") << 7 << 5;
    }
    void unknownSetOrPictureFails()
    {
        QFETCH(int, set);
        QFETCH(int, image);
        TrayIcons icons;
        QVERIFY_THROWS_EXCEPTION(Failure, icons.icon(set, image));
    }
};

QTEST_MAIN(TrayIconsTest)
#include "tst_trayicons.moc"
