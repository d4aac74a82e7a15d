// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Draws the application icon at build time with the very code that draws the
// tray pictures, so the menu, the panel and the tray show one picture: the
// default set, receiving and sending.
//
//   make_app_icon <icon.svg> <size>=<icon.png>...
//
// The SVG holds the vector drawing itself; each PNG is drawn at its own size,
// as the tray draws its pictures.
#include "TrayIcons.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QTextStream>

namespace {

int fail(const QString& text)
{
    QTextStream(stderr) << "make_app_icon: " << text << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 2) {
        return fail(QStringLiteral("usage: make_app_icon <icon.svg> <size>=<icon.png>..."));
    }
    const ft::TrayIcons icons;
    const QIcon& icon = icons.icon(0, ft::TrayIcons::activityImage(true, true));

    constexpr int kSvgSide = 256;
    {
        QSvgGenerator svg;
        svg.setFileName(args.at(0));
        svg.setSize(QSize(kSvgSide, kSvgSide));
        svg.setViewBox(QRect(0, 0, kSvgSide, kSvgSide));
        svg.setTitle(QStringLiteral("Flowtally"));
        svg.setDescription(QStringLiteral("Network traffic meter: receiving and sending"));
        QPainter painter;
        if (!painter.begin(&svg)) {
            return fail(QStringLiteral("cannot write %1").arg(args.at(0)));
        }
        icon.paint(&painter, QRect(0, 0, kSvgSide, kSvgSide));
    }
    if (QFile(args.at(0)).size() == 0) {
        return fail(QStringLiteral("cannot write %1").arg(args.at(0)));
    }

    for (const QString& arg : args.mid(1)) {
        const qsizetype eq = arg.indexOf(u'=');
        bool ok = false;
        const int side = eq > 0 ? arg.left(eq).toInt(&ok) : 0;
        if (!ok || side < 8 || side > 1024) {
            return fail(QStringLiteral("not <size>=<file.png>: %1").arg(arg));
        }
        const QString path = arg.mid(eq + 1);
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            icon.paint(&painter, image.rect());
        }
        if (!image.save(path, "PNG")) {
            return fail(QStringLiteral("cannot write %1").arg(path));
        }
    }
    return 0;
}
