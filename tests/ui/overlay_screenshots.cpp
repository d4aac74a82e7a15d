// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Pictures of the desktop overlay for the README, as a compositing desktop
// shows it: the overlay drawn at its opacity over a light and a dark
// wallpaper. Some traffic is counted first, so the speeds are not zero, and a
// data plan is set.
//
//   QT_QPA_PLATFORM=offscreen overlay_screenshots <output folder> [scale]
//
// Writes desktop-overlay-light.png and desktop-overlay-dark.png.
#include "Clock.h"
#include "DesktopOverlay.h"
#include "ErrorLog.h"
#include "FakeCounterSource.h"
#include "IniFile.h"
#include "Prompt.h"
#include "TrafficService.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Draws the overlay once into a transparent pixmap and paints that pixmap over two generated
// wallpapers, one file each. The figures come from a real traffic service whose counters are
// faked: main raises them, calls update() and hands the resulting view to the overlay. The overlay
// is never shown on a screen, so its size has to be settled by hand and its opacity applied when
// the picture is put together. This prompt answers every question with false, because nobody is
// there to press a button.
class NoPrompt final : public ft::Prompt
{
public:
    bool askRetryCancel(const QString&, const QString&) override { return false; }
    bool askYesNo(const QString&, const QString&) override { return false; }
    void inform(const QString&, const QString&) override {}
};

QImage wallpaper(QSize size, bool light, qreal scale)
{
    // The image has size times scale pixels, but the painter works in unscaled units. For 300 x
    // 200 at scale 2 it holds 600 x 400 pixels, while all coordinates below stay within 300 x 200.
    QImage image(size * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, light ? QColor(250, 246, 236) : QColor(10, 22, 40));
    sky.setColorAt(1, light ? QColor(200, 220, 232) : QColor(38, 30, 66));
    p.fillRect(QRect(QPoint(0, 0), size), sky);
    // A few soft shapes, as a photograph has, so the translucency shows.
    const QColor shapes[] = {light ? QColor(255, 214, 160) : QColor(40, 90, 140),
                             light ? QColor(170, 210, 190) : QColor(120, 50, 90),
                             light ? QColor(255, 255, 255) : QColor(20, 120, 110)};
    const QPointF centres[] = {{size.width() * 0.2, size.height() * 0.3},
                               {size.width() * 0.8, size.height() * 0.75},
                               {size.width() * 0.55, size.height() * 0.15}};
    for (int i = 0; i < 3; ++i) {
        QRadialGradient glow(centres[i], size.height() * 0.45);
        glow.setColorAt(0, shapes[i]);
        QColor edge = shapes[i];
        // A gradient goes on with its end colour beyond the radius, and the fill covers the whole
        // picture. With alpha 0 there, the sky and the earlier glows stay visible outside the
        // shape.
        edge.setAlpha(0);
        glow.setColorAt(1, edge);
        p.fillRect(QRect(QPoint(0, 0), size), glow);
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: overlay_screenshots <output folder> [scale]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // A scale of 2 doubles the pixels in both directions and leaves the layout as it is.
    const qreal scale = argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 1.0;
    QDir().mkpath(out);

    QTemporaryDir dir;
    ft::ManualClock clock{QDateTime(QDate(2026, 5, 20), QTime(18, 30, 0))};
    NoPrompt prompt;
    ft::ErrorLog log(dir.path(), clock);
    ft::ErrorReporter reporter(log, prompt);
    ft::AppSettings settings;
    settings.SettingsPath = dir.filePath(QStringLiteral("settings.ini"));
    settings.Interface = 1;
    ft::TrafficHistory history;
    // 10:30 on the same day, so the day under way and the month below both match the clock.
    history.DateToday = clock.now().addSecs(-8 * 3600);
    history.DateMonth = 5;
    history.DateLast = 4;
    history.DateTotal = QDateTime(QDate(2026, 1, 3), QTime(21, 15, 0));
    // 700 MiB received and 46 MiB sent before the counting starts.
    history.RecvToday = 734003200;
    history.SentToday = 48234496;
    ft::IniFile ini(settings.SettingsPath);
    // Shared with the counter source inside the service: what the loop below adds here is what the
    // next update reads.
    auto counters = std::make_shared<ft::FakeCounterSource::State>();
    counters->links = {ft::FakeCounterSource::link(QStringLiteral("eth0"), 2, 0, 0)};
    ft::TrafficService service(
        {settings, history, ini, clock, reporter, std::make_unique<ft::FakeCounterSource>(counters)});
    // Takes the first reading, against which later growth is measured; it has to come before the
    // counters move.
    service.start();

    ft::frmDesktop overlay(service, settings);
    // Four seconds of a download at about 1.4 MB/s with a little upload.
    for (int i = 0; i < 16; ++i) {
        // Adds 360, 367 and 374 KiB in turn, so the speed is not a flat line. The 16 steps add
        // 5865 KiB, about 1.4 MiB for each of the four seconds.
        counters->links[0].received += 360 * 1024 + 7 * 1024 * (i % 3);
        counters->links[0].sent += 18 * 1024;
        service.update();
    }
    overlay.showView(*service.view());
    ft::PlanStatus plan;
    plan.periodStart = QDate(2026, 5, 1);
    plan.periodEnd = QDate(2026, 5, 31);
    // 41 GiB and 300 MiB of 100 GiB, about 41 % of the plan. The status is filled in directly,
    // without a ledger behind it.
    plan.usedBytes = 41ULL * 1024 * 1024 * 1024 + 300ULL * 1024 * 1024;
    plan.allowance = 100ULL * 1024 * 1024 * 1024;
    overlay.setPlanStatus(plan);
    // A widget that was never shown has not been polished or sized yet. Both must happen after the
    // figures and the plan are set and before the pixmap takes its size from the overlay.
    overlay.ensurePolished();
    overlay.adjustSize();

    QPixmap face(overlay.size() * scale);
    face.setDevicePixelRatio(scale);
    face.fill(Qt::transparent);
    overlay.render(&face);

    // Twice the offset used for drawing, 54 and 43, so the overlay sits in the middle with equal
    // margins.
    const QSize canvas(overlay.width() + 108, overlay.height() + 86);
    for (const bool light : {true, false}) {
        QImage image = wallpaper(canvas, light, scale);
        QPainter p(&image);
        // No compositor blends the window here, so its opacity is applied to the finished face as
        // a whole.
        p.setOpacity(ft::frmDesktop::kOpacity / 255.0);
        p.drawPixmap(QPoint(54, 43), face);
        // The painter has to let go of the image before it is saved.
        p.end();
        const QString file = QDir(out).filePath(light ? QStringLiteral("desktop-overlay-light.png")
                                                      : QStringLiteral("desktop-overlay-dark.png"));
        if (!image.save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
