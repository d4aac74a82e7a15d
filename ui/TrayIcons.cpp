// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrayIcons.h"

#include "Error.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ft {

namespace {

// Colours of a lit and of an unlit signal. The unlit grey and the dark
// outline keep every shape readable on light and on dark panels alike.
struct Palette
{
    QColor recv;
    QColor sent;
};

const QColor kOutline(0x1e, 0x1e, 0x1e);
const QColor kUnlit(0x8a, 0x8a, 0x8a);
const QColor kHalo(0xf4, 0xf4, 0xf4);

// Receiving is red and sending green, as in the speed graph; the last set
// uses blue and orange for readers who confuse red and green.
Palette paletteOf(int set)
{
    if (set == 7) {
        return {QColor(0x1e, 0x88, 0xe5), QColor(0xff, 0x98, 0x00)};
    }
    return {QColor(0xe5, 0x25, 0x25), QColor(0x2e, 0xc4, 0x40)};
}

QPainterPath arrow(qreal cx, qreal top, qreal bottom, qreal halfWidth, bool pointsDown)
{
    // A block arrow inside [top, bottom], head taking the half nearest its tip.
    const qreal mid = (top + bottom) / 2;
    const qreal shaft = halfWidth * 0.45;
    QPainterPath p;
    if (pointsDown) {
        p.moveTo(cx - shaft, top);
        p.lineTo(cx + shaft, top);
        p.lineTo(cx + shaft, mid);
        p.lineTo(cx + halfWidth, mid);
        p.lineTo(cx, bottom);
        p.lineTo(cx - halfWidth, mid);
        p.lineTo(cx - shaft, mid);
    } else {
        p.moveTo(cx - shaft, bottom);
        p.lineTo(cx + shaft, bottom);
        p.lineTo(cx + shaft, mid);
        p.lineTo(cx + halfWidth, mid);
        p.lineTo(cx, top);
        p.lineTo(cx - halfWidth, mid);
        p.lineTo(cx - shaft, mid);
    }
    p.closeSubpath();
    return p;
}

QPainterPath triangle(qreal cx, qreal top, qreal bottom, qreal halfWidth, bool pointsDown)
{
    QPainterPath p;
    if (pointsDown) {
        p.moveTo(cx - halfWidth, top);
        p.lineTo(cx + halfWidth, top);
        p.lineTo(cx, bottom);
    } else {
        p.moveTo(cx - halfWidth, bottom);
        p.lineTo(cx + halfWidth, bottom);
        p.lineTo(cx, top);
    }
    p.closeSubpath();
    return p;
}

QPainterPath chevron(qreal cx, qreal y, qreal halfWidth, qreal depth, bool pointsDown)
{
    const qreal t = depth * 0.55; // thickness
    const qreal tip = pointsDown ? y + depth : y - depth;
    const qreal back = pointsDown ? -t : t;
    QPainterPath p;
    p.moveTo(cx - halfWidth, y);
    p.lineTo(cx, tip);
    p.lineTo(cx + halfWidth, y);
    p.lineTo(cx + halfWidth, y + back);
    p.lineTo(cx, tip + back);
    p.lineTo(cx - halfWidth, y + back);
    p.closeSubpath();
    return p;
}

void fillShape(QPainter& p, const QPainterPath& path, const QColor& fill)
{
    // A light halo under a dark outline separates the shape from any panel.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kHalo, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setBrush(fill);
    p.setPen(QPen(kOutline, 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

// Draws one picture into the 16 x 16 unit square.
void drawIcon(QPainter& p, int set, bool recv, bool sent)
{
    const Palette pal = paletteOf(set);
    const QColor r = recv ? pal.recv : kUnlit;
    const QColor s = sent ? pal.sent : kUnlit;

    switch (set) {
    case 0: // down arrow (receiving) beside an up arrow (sending)
        fillShape(p, arrow(4.6, 1.5, 14.5, 3.6, true), r);
        fillShape(p, arrow(11.4, 1.5, 14.5, 3.6, false), s);
        break;
    case 7: // up arrow (sending) beside a down arrow (receiving), offset
        fillShape(p, arrow(4.6, 1, 11, 3.6, false), s);
        fillShape(p, arrow(11.4, 5, 15, 3.6, true), r);
        break;
    case 1: { // a screen with two lamps below it
        QPainterPath screen;
        screen.addRoundedRect(QRectF(1.5, 1.5, 13, 8.5), 1.2, 1.2);
        fillShape(p, screen, QColor(0x3c, 0x5a, 0x8c));
        QPainterPath left;
        left.addEllipse(QPointF(4.5, 13), 2.3, 2.3);
        QPainterPath right;
        right.addEllipse(QPointF(11.5, 13), 2.3, 2.3);
        fillShape(p, left, r);
        fillShape(p, right, s);
        break;
    }
    case 2: { // two level bars, receiving left
        QPainterPath left;
        left.addRoundedRect(QRectF(2, 1.5, 5, 13), 1, 1);
        QPainterPath right;
        right.addRoundedRect(QRectF(9, 1.5, 5, 13), 1, 1);
        fillShape(p, left, r);
        fillShape(p, right, s);
        break;
    }
    case 3: // stacked triangles: up (sending) over down (receiving)
        fillShape(p, triangle(8, 1, 7.3, 6, false), s);
        fillShape(p, triangle(8, 8.7, 15, 6, true), r);
        break;
    case 4: { // a disc split in halves, receiving left
        QPainterPath left;
        left.moveTo(7.6, 1.5);
        left.arcTo(QRectF(1.5, 1.5, 13, 13), 90, 180);
        left.closeSubpath();
        QPainterPath right;
        right.moveTo(8.4, 1.5);
        right.arcTo(QRectF(1.5, 1.5, 13, 13), 90, -180);
        right.closeSubpath();
        fillShape(p, left, r);
        fillShape(p, right, s);
        break;
    }
    case 5: { // two large lamps on top of each other, sending on top
        QPainterPath top;
        top.addEllipse(QPointF(8, 4.5), 3.4, 3.4);
        QPainterPath bottom;
        bottom.addEllipse(QPointF(8, 11.5), 3.4, 3.4);
        fillShape(p, top, s);
        fillShape(p, bottom, r);
        break;
    }
    case 6: // double chevrons: up pair (sending) above, down pair (receiving) below
        fillShape(p, chevron(8, 4, 6, 3, false), s);
        fillShape(p, chevron(8, 7.2, 6, 3, false), s);
        fillShape(p, chevron(8, 8.8, 6, 3, true), r);
        fillShape(p, chevron(8, 12, 6, 3, true), r);
        break;
    default:
        break;
    }
}

class ActivityIconEngine final : public QIconEngine
{
public:
    ActivityIconEngine(int set, int image) : m_set(set), m_image(image) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(rect.width(), rect.height());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / 16.0, side / 16.0);
        drawIcon(*painter, m_set, m_image == 3 || m_image == 4, m_image == 2 || m_image == 4);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // Qt asks with the size already in device pixels. The picture changes
        // with the traffic several times a second and the window system then
        // asks for every size again, so each size is drawn only once.
        const quint64 key = (quint64(quint32(size.width())) << 32) | quint32(size.height());
        QPixmap pm = m_cache.value(key);
        if (pm.isNull()) {
            pm = QPixmap(size);
            pm.fill(Qt::transparent);
            {
                QPainter painter(&pm);
                paint(&painter, QRect(QPoint(0, 0), size), mode, state);
            }
            if (m_cache.size() < 16) {
                m_cache.insert(key, pm);
            }
        }
        pm.setDevicePixelRatio(scale);
        return pm;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    // Tray hosts that take a list of pixmaps get the usual panel sizes.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    }

    QIconEngine* clone() const override { return new ActivityIconEngine(m_set, m_image); }
    QString key() const override { return QStringLiteral("flowtally-activity"); }

private:
    int m_set;
    int m_image;
    QHash<quint64, QPixmap> m_cache;
};

} // namespace

TrayIcons::TrayIcons()
{
    for (int set = 0; set < kSetCount; ++set) {
        for (int image = 1; image <= kImagesPerSet; ++image) {
            m_icons[static_cast<std::size_t>(set)][static_cast<std::size_t>(image - 1)] =
                QIcon(new ActivityIconEngine(set, image));
        }
    }
}

const QIcon& TrayIcons::icon(int set, int image) const
{
    if (set < 0 || set >= kSetCount) {
        throw Failure(ErrInvalidIndex, QStringLiteral("There is no icon set %1").arg(set));
    }
    if (image < 1 || image > kImagesPerSet) {
        throw Failure(ErrInvalidIndex, QStringLiteral("There is no picture %1 in an icon set").arg(image));
    }
    return m_icons[static_cast<std::size_t>(set)][static_cast<std::size_t>(image - 1)];
}

int TrayIcons::activityImage(bool recvActive, bool sentActive) noexcept
{
    if (recvActive && sentActive) {
        return 4;
    }
    if (sentActive) {
        return 2;
    }
    if (recvActive) {
        return 3;
    }
    return 1;
}

} // namespace ft
