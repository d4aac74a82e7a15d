// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PlanStatus.h"

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPainter>
#include <QPoint>
#include <QProgressBar>
#include <QRect>
#include <QStyle>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QTimer;

namespace ft {

class TrafficService;
struct AppSettings;
struct TrafficView;

// The pixel ratio of what a painter draws on: the window's, or that of the
// picture a widget is rendered into, which may be finer than the window.
qreal targetRatio(const QPainter& painter);
// Whether a change of this kind alters how a widget looks (font, colours,
// style, margins), so a picture kept of it must be drawn anew.
bool changesLook(QEvent::Type type);

// A widget whose face is drawn once into a picture that is kept and copied
// on every later paint, until what it shows, its size or its look changes.
// Drawing the face anew is what costs: for outlined text many passes, for a
// style's bar fills handed to the paint engine's worker threads.
template <class Base> class KeptPicture : public Base
{
public:
    using Base::Base;

    // How often the face was drawn anew (not copied from the kept picture)
    // since the widget was made.
    int drawCount() const { return m_drawCount; }

protected:
    // Copies the kept picture onto the painter's target; first draws it anew
    // with draw (on a clear picture of the widget's size at the target's
    // pixel ratio) when stale says what it shows has changed, or when there
    // is none at that ratio.
    void paintKept(QPainter& painter, bool stale, const std::function<void(QPainter&)>& draw)
    {
        const qreal ratio = targetRatio(painter);
        if (stale || m_kept.isNull() || m_kept.devicePixelRatio() != ratio) {
            ++m_drawCount;
            m_kept = QImage((QSizeF(this->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            m_kept.setDevicePixelRatio(ratio);
            m_kept.fill(Qt::transparent);
            QPainter drawer(&m_kept);
            draw(drawer);
        }
        painter.drawImage(QPointF(0, 0), m_kept);
    }

    void changeEvent(QEvent* event) override
    {
        Base::changeEvent(event);
        if (changesLook(event->type())) {
            m_kept = QImage();
        }
    }

    void resizeEvent(QResizeEvent* event) override
    {
        Base::resizeEvent(event);
        m_kept = QImage();
    }

private:
    QImage m_kept;
    int m_drawCount = 0;
};

// A label whose text is drawn with a dark outline, so it stays readable on
// any wallpaper seen through a translucent window. The outlined text is
// kept as a picture until the text, the font, the colour or the size
// changes: a repaint of an unchanged label only copies it.
class OutlinedLabel : public KeptPicture<QLabel>
{
    Q_OBJECT

public:
    explicit OutlinedLabel(const QString& text, QWidget* parent = nullptr);

    // The font the text is drawn with: the label's own, made smaller when
    // the text would not fit its place otherwise.
    QFont drawnFont() const;

    // Sets the text only when it differs, so an unchanged label is never
    // repainted.
    void showText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The drawn font, and the text's width in it when asked for.
    QFont fittedFont(qreal* textWidth) const;
    // Draws the outlined text onto a clear picture of the label.
    void drawText(QPainter& painter);

    QString m_drawnText;
};

// The overlay's plan bar, drawn by the style like any progress bar, but
// once for each value, size and set of colours.
class KeptProgressBar : public KeptPicture<QProgressBar>
{
    Q_OBJECT

public:
    explicit KeptProgressBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<int, 3> m_drawnValues{}; // the range and the value
    QStyle::State m_drawnState;
};

// "Bandwidth Desktop": a small borderless, translucent meter on the desktop,
// with no taskbar entry. Once a second it shows the download and upload
// speeds and the chosen period's received and sent traffic from the traffic
// service, and the data plan's use while a plan is set. Dragging it with the
// left button moves it; a right click asks for the tray icon's menu and a
// double click for the main window (the owner answers both).
class frmDesktop : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kClientWidth = 312;
    static constexpr int kClientHeight = 213;
    static constexpr int kOpacity = 150; // of 255

    frmDesktop(const TrafficService& service, const AppSettings& settings, QWidget* parent = nullptr);

    // Fills the fields from one view of the traffic service. The service's
    // updates call it once a second while the overlay is shown.
    void showView(const TrafficView& view);

    // Shows the overlay at a stored place when that place is still on a
    // screen, else at the bottom right of the primary screen (a monitor that
    // was removed must not leave the overlay where nobody can see it).
    // Under Wayland the compositor places windows and the place is ignored.
    void open(std::optional<QPoint> stored);

    // Where a window of the given size is put: the stored place when at
    // least a corner of it is on one of the screens, moved as little as it
    // takes to be wholly on that screen; else the bottom right of the first
    // screen (the primary one), inside a margin.
    static QPoint placeOnScreens(std::optional<QPoint> stored, QSize windowSize, const QList<QRect>& screens);

    // True when the platform lets programs place their windows (not under
    // Wayland, where the compositor does).
    static bool platformPlacesWindows();

public slots:
    // The data plan's state; none hides the plan line.
    void setPlanStatus(const std::optional<ft::PlanStatus>& status);

signals:
    // The right button was clicked at a place on the screen.
    void contextMenuRequested(QPoint globalPos);
    // The left button was double-clicked.
    void doubleClicked();
    // The user moved the overlay and it has come to rest at this place.
    void placeChosen(QPoint place);
    // The overlay was shown (true) or hidden (false).
    void shownChanged(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void serviceUpdated();
    void tellPlace();

    const TrafficService& m_service;
    const AppSettings& m_settings;

    OutlinedLabel* m_periodCaption = nullptr;
    OutlinedLabel* m_downCaption = nullptr;
    OutlinedLabel* m_downValue = nullptr;
    OutlinedLabel* m_upCaption = nullptr;
    OutlinedLabel* m_upValue = nullptr;
    OutlinedLabel* m_recvCaption = nullptr;
    OutlinedLabel* m_recvValue = nullptr;
    OutlinedLabel* m_sentCaption = nullptr;
    OutlinedLabel* m_sentValue = nullptr;
    OutlinedLabel* m_planCaption = nullptr;
    OutlinedLabel* m_planValue = nullptr;
    KeptProgressBar* m_planBar = nullptr;

    // A press of the left button, until it turns into a move or ends.
    std::optional<QPoint> m_pressAt;
    // Moving by hand, where the window system does not move windows for us:
    // where in the window the pointer holds it.
    std::optional<QPoint> m_dragOffset;
    bool m_movedByUser = false;
    QTimer* m_restTimer = nullptr;
};

} // namespace ft
