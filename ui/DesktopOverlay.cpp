// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DesktopOverlay.h"

#include "ByteFormat.h"
#include "DataPlan.h"
#include "DataPlanPage.h"
#include "History.h"
#include "Settings.h"
#include "TrafficService.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QStaticText>
#include <QStyleOptionProgressBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ft {

namespace {

// How much of a stored place must still be on a screen for it to be kept.
constexpr int kVisibleCorner = 48;
// The distance from the screen's edges of the place used otherwise.
constexpr int kScreenMargin = 24;
// The overlay is written to the settings file once it has stood still this long.
constexpr int kRestMsecs = 400;

const QColor kBackground(22, 26, 31);
const QColor kEdge(70, 78, 88);
const QColor kCaptionColour(214, 220, 226);
const QColor kDownColour(120, 214, 255);
const QColor kUpColour(255, 196, 120);
const QColor kValueColour(255, 255, 255);

OutlinedLabel* makeLabel(const char* name, int pixelSize, bool bold, const QColor& colour,
                         Qt::Alignment align, QWidget* parent)
{
    auto* label = new OutlinedLabel(QString(), parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

// The eight directions, a unit away, in which the dark edge is drawn
// around the letters.
const std::array<QPointF, 8>& edgeSteps()
{
    static const std::array<QPointF, 8> steps = [] {
        std::array<QPointF, 8> made;
        for (std::size_t step = 0; step < made.size(); ++step) {
            const qreal angle =
                static_cast<qreal>(step) * 2 * std::numbers::pi / static_cast<qreal>(made.size());
            made[step] = QPointF(std::cos(angle), std::sin(angle));
        }
        return made;
    }();
    return steps;
}

} // namespace

qreal targetRatio(const QPainter& painter)
{
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* target = engine != nullptr ? engine->paintDevice() : nullptr;
    return (target != nullptr ? target : painter.device())->devicePixelRatioF();
}

bool changesLook(QEvent::Type type)
{
    switch (type) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ContentsRectChange:
        return true;
    default:
        return false;
    }
}

OutlinedLabel::OutlinedLabel(const QString& text, QWidget* parent) : KeptPicture(text, parent)
{
    // Room for the outline around the outermost letters.
    setContentsMargins(2, 1, 2, 1);
}

QFont OutlinedLabel::drawnFont() const
{
    return fittedFont(nullptr);
}

QFont OutlinedLabel::fittedFont(qreal* textWidth) const
{
    // A text longer than its place (large amounts, a longer translation) is
    // drawn smaller rather than cut off.
    QFont textFont = font();
    qreal width = QFontMetricsF(textFont).horizontalAdvance(text());
    const qreal room = contentsRect().width();
    if (width > room && width > 0) {
        textFont.setPixelSize(std::max(8, static_cast<int>(textFont.pixelSize() * room / width)));
        if (textWidth != nullptr) {
            width = QFontMetricsF(textFont).horizontalAdvance(text());
        }
    }
    if (textWidth != nullptr) {
        *textWidth = width;
    }
    return textFont;
}

void OutlinedLabel::showText(const QString& text)
{
    if (text != this->text()) {
        setText(text);
    }
}

void OutlinedLabel::drawText(QPainter& painter)
{
    m_drawnText = text();
    const QPaintDevice& picture = *painter.device();
    const QSize pixels(picture.width(), picture.height());
    const qreal ratio = picture.devicePixelRatioF();
    const QRectF area = contentsRect();
    // The text is measured once: where it fits, in the label's own font.
    qreal textWidth = 0;
    const QFont textFont = fittedFont(&textWidth);
    const QFontMetricsF metrics(textFont);
    qreal x = area.left();
    if (alignment() & Qt::AlignRight) {
        x = area.right() - textWidth;
    } else if (alignment() & Qt::AlignHCenter) {
        x = area.center().x() - textWidth / 2;
    }
    const qreal baseline = area.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    // The dark edge keeps light letters apart from a light wallpaper: the
    // letters drawn in black all around their place, half the edge's width
    // away. Letters come from the font's glyph cache at the screen's
    // resolution, so they are sharp at every scale and cost little to draw;
    // filling a stroked outline instead would hand each changed figure to
    // the paint engine's worker threads.
    const qreal outline = std::max<qreal>(2.0, textFont.pixelSize() / 8.0);
    // Laid out once, drawn nine times.
    QStaticText laidOut(m_drawnText);
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
    laidOut.prepare(QTransform(), textFont);
    const QPointF topLeft(x, baseline - metrics.ascent());
    QImage edge(pixels, QImage::Format_ARGB32_Premultiplied);
    edge.setDevicePixelRatio(ratio);
    edge.fill(Qt::transparent);
    {
        QPainter edgePainter(&edge);
        edgePainter.setFont(textFont);
        edgePainter.setPen(Qt::black);
        for (const QPointF& step : edgeSteps()) {
            edgePainter.drawStaticText(topLeft + step * (outline / 2), laidOut);
        }
    }
    painter.setOpacity(190.0 / 255.0);
    painter.drawImage(QPointF(0, 0), edge);
    painter.setOpacity(1.0);
    painter.setFont(textFont);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawStaticText(topLeft, laidOut);
}

void OutlinedLabel::paintEvent(QPaintEvent* /*event*/)
{
    if (text().isEmpty()) {
        return;
    }
    QPainter painter(this);
    paintKept(painter, m_drawnText != text(), [this](QPainter& drawer) { drawText(drawer); });
}

KeptProgressBar::KeptProgressBar(QWidget* parent) : KeptPicture(parent) {}

void KeptProgressBar::paintEvent(QPaintEvent* /*event*/)
{
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    QPainter painter(this);
    const std::array<int, 3> values{option.minimum, option.maximum, option.progress};
    const bool stale = m_drawnValues != values || m_drawnState != option.state;
    paintKept(painter, stale, [&](QPainter& drawer) {
        m_drawnValues = values;
        m_drawnState = option.state;
        style()->drawControl(QStyle::CE_ProgressBar, &option, &drawer, this);
    });
}

frmDesktop::frmDesktop(const TrafficService& service, const AppSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), m_service(service), m_settings(settings),
      m_restTimer(new QTimer(this))
{
    // A tool window has no taskbar entry; without a frame it has no title
    // bar or icon either. Showing it at start-up must not take the keyboard
    // from whatever the user is doing.
    setObjectName(QStringLiteral("frmDesktop"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(tr("Bandwidth Desktop"));
    setFixedSize(kClientWidth, kClientHeight);

    m_periodCaption = makeLabel("lblPeriod", 13, true, kCaptionColour, Qt::AlignLeft, this);
    m_downCaption = makeLabel("lblDownCaption", 15, false, kDownColour, Qt::AlignLeft, this);
    m_downValue = makeLabel("lblDown", 26, true, kDownColour, Qt::AlignRight, this);
    m_upCaption = makeLabel("lblUpCaption", 15, false, kUpColour, Qt::AlignLeft, this);
    m_upValue = makeLabel("lblUp", 26, true, kUpColour, Qt::AlignRight, this);
    m_recvCaption = makeLabel("lblRecvCaption", 14, false, kCaptionColour, Qt::AlignLeft, this);
    m_recvValue = makeLabel("lblRecv", 15, true, kValueColour, Qt::AlignRight, this);
    m_sentCaption = makeLabel("lblSentCaption", 14, false, kCaptionColour, Qt::AlignLeft, this);
    m_sentValue = makeLabel("lblSent", 15, true, kValueColour, Qt::AlignRight, this);
    m_planCaption = makeLabel("lblPlanCaption", 14, false, kCaptionColour, Qt::AlignLeft, this);
    m_planValue = makeLabel("lblPlan", 14, true, kValueColour, Qt::AlignRight, this);
    // The plan's text is the longest: it may take the room the layout gives.
    m_planValue->setMinimumWidth(0);
    m_planValue->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_downCaption->setText(tr("Download"));
    m_upCaption->setText(tr("Upload"));
    m_recvCaption->setText(tr("Received"));
    m_sentCaption->setText(tr("Sent"));
    m_planCaption->setText(tr("Plan"));

    m_planBar = new KeptProgressBar(this);
    m_planBar->setObjectName(QStringLiteral("barPlan"));
    m_planBar->setRange(0, 100);
    m_planBar->setTextVisible(false);
    m_planBar->setFixedHeight(6);
    QPalette barColours = m_planBar->palette();
    barColours.setColor(QPalette::Base, QColor(52, 58, 66));
    barColours.setColor(QPalette::Window, QColor(52, 58, 66));
    m_planBar->setPalette(barColours);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 8, 14, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(1, 1);
    grid->addWidget(m_periodCaption, 0, 0, 1, 2);
    grid->addWidget(m_downCaption, 1, 0);
    grid->addWidget(m_downValue, 1, 1);
    grid->addWidget(m_upCaption, 2, 0);
    grid->addWidget(m_upValue, 2, 1);
    grid->addWidget(m_recvCaption, 3, 0);
    grid->addWidget(m_recvValue, 3, 1);
    grid->addWidget(m_sentCaption, 4, 0);
    grid->addWidget(m_sentValue, 4, 1);
    grid->addWidget(m_planCaption, 5, 0);
    grid->addWidget(m_planValue, 5, 1);
    grid->addWidget(m_planBar, 6, 0, 1, 2);
    grid->setRowStretch(7, 1);

    setPlanStatus(std::nullopt);

    SetTransparency(this, kOpacity);

    m_restTimer->setSingleShot(true);
    m_restTimer->setInterval(kRestMsecs);
    connect(m_restTimer, &QTimer::timeout, this, &frmDesktop::tellPlace);
    connect(&m_service, &TrafficService::updated, this, &frmDesktop::serviceUpdated);
    showView(*m_service.view());
}

void frmDesktop::serviceUpdated()
{
    // The speeds change once a second; so does the overlay, and only while
    // it is shown.
    if (!isVisible()) {
        return;
    }
    const std::shared_ptr<const TrafficView> view = m_service.view();
    if (view->speedSampled) {
        showView(*view);
    }
}

void frmDesktop::showView(const TrafficView& view)
{
    // Scaled, unlike the main window's fields: the overlay is read at a
    // glance, and "187.8 MB/s" is read faster than "192342.8 KB/s".
    const QString down = speedAmount(view.speed.downEstimate);
    const QString up = speedAmount(view.speed.upEstimate);
    m_downValue->showText(down);
    m_upValue->showText(up);
    // The title is not drawn (the window has no frame) but window lists and
    // screen readers read it.
    setWindowTitle(tr("Bandwidth Desktop: down %1, up %2").arg(down, up));

    const std::optional<PeriodBytes> period = chosenPeriod(view.history, m_settings.Value);
    // No period chosen: the overlay shows the speeds only.
    const std::array<QString, 4> periodNames{tr("Today"), tr("This Month"), tr("Last Month"), tr("Total")};
    const QString periodName = period ? periodNames[static_cast<std::size_t>(m_settings.Value)] : QString();
    m_periodCaption->showText(periodName);
    for (QWidget* w : {static_cast<QWidget*>(m_recvCaption), static_cast<QWidget*>(m_recvValue),
                       static_cast<QWidget*>(m_sentCaption), static_cast<QWidget*>(m_sentValue)}) {
        w->setVisible(period.has_value());
    }
    if (period) {
        m_recvValue->showText(trafficAmount(period->received));
        m_sentValue->showText(trafficAmount(period->sent));
    }
}

void frmDesktop::setPlanStatus(const std::optional<PlanStatus>& status)
{
    m_planCaption->setVisible(status.has_value());
    m_planValue->setVisible(status.has_value());
    m_planBar->setVisible(status.has_value() && status->hasAllowance());
    if (!status) {
        m_planValue->showText(QString());
        return;
    }
    // In the units the plan is stated in (1 GB = 10^9 bytes), as on the
    // Data Plan page, so the allowance reads as the provider sold it.
    if (!status->hasAllowance()) {
        m_planValue->showText(tr("%1 used").arg(planAmount(status->usedBytes)));
        return;
    }
    const double percent = status->percentUsed();
    // The share as the plan page and the alerts give it, to the tenth and
    // rounded down, so an allowance not yet used up never reads 100 %.
    m_planValue->showText(
        tr("%1 of %2 (%3 %)")
            .arg(planAmount(status->usedBytes), planAmount(*status->allowance), planPercentUsed(*status)));
    m_planBar->setValue(std::clamp(static_cast<int>(std::floor(percent)), 0, 100));
    // The bar turns from blue to amber near the allowance and red past it.
    const QColor barColour = planBarColour(percent);
    if (m_planBar->palette().color(QPalette::Highlight) != barColour) {
        QPalette pal = m_planBar->palette();
        pal.setColor(QPalette::Highlight, barColour);
        m_planBar->setPalette(pal);
    }
}

bool frmDesktop::platformPlacesWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1StringView("wayland"));
}

QPoint frmDesktop::placeOnScreens(std::optional<QPoint> stored, QSize windowSize, const QList<QRect>& screens)
{
    if (stored) {
        const QRect wanted(*stored, windowSize);
        for (const QRect& screen : screens) {
            const QRect seen = wanted.intersected(screen);
            if (seen.width() >= std::min(kVisibleCorner, windowSize.width()) &&
                seen.height() >= std::min(kVisibleCorner, windowSize.height())) {
                // Kept on that screen, but all of it: a place dragged half
                // off an edge, or stored before the scale grew the window,
                // would otherwise hide part of the figures.
                return {std::max(screen.left(),
                                 std::min(stored->x(), screen.left() + screen.width() - windowSize.width())),
                        std::max(screen.top(), std::min(stored->y(), screen.top() + screen.height() -
                                                                         windowSize.height()))};
            }
        }
    }
    if (screens.isEmpty()) {
        return {};
    }
    const QRect& primary = screens.front();
    return {std::max(primary.left(), primary.left() + primary.width() - windowSize.width() - kScreenMargin),
            std::max(primary.top(), primary.top() + primary.height() - windowSize.height() - kScreenMargin)};
}

void frmDesktop::open(std::optional<QPoint> stored)
{
    if (platformPlacesWindows() && !isVisible()) {
        QList<QRect> screens;
        if (QScreen* primary = QGuiApplication::primaryScreen()) {
            screens.append(primary->availableGeometry());
        }
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen != QGuiApplication::primaryScreen()) {
                screens.append(screen->availableGeometry());
            }
        }
        move(placeOnScreens(stored, size(), screens));
    }
    show();
    raise();
}

void frmDesktop::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    painter.setPen(kEdge);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void frmDesktop::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressAt = event->globalPosition().toPoint();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void frmDesktop::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    if (m_dragOffset) {
        move(global - *m_dragOffset);
        return;
    }
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton) ||
        (global - *m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    // A click stays a click; only a press that moves becomes a drag, so a
    // double click still reaches the overlay.
    m_movedByUser = true;
    if (windowHandle() != nullptr && windowHandle()->startSystemMove()) {
        // The window system moves the window from here on and keeps the
        // release to itself.
        m_pressAt.reset();
        return;
    }
    // No window manager that moves windows: follow the pointer ourselves.
    m_dragOffset = *m_pressAt - pos();
    m_pressAt.reset();
    move(global - *m_dragOffset);
}

void frmDesktop::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const bool dragged = m_dragOffset.has_value();
        m_pressAt.reset();
        m_dragOffset.reset();
        if (dragged && platformPlacesWindows()) {
            m_restTimer->start();
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void frmDesktop::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressAt.reset();
        emit doubleClicked();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void frmDesktop::contextMenuEvent(QContextMenuEvent* event)
{
    emit contextMenuRequested(event->globalPos());
}

void frmDesktop::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Only where the user put it is remembered, once it stands still: not
    // every step of a drag, and not a place the program chose.
    if (m_movedByUser && platformPlacesWindows()) {
        m_restTimer->start();
    }
}

void frmDesktop::tellPlace()
{
    m_restTimer->stop();
    emit placeChosen(pos());
}

void frmDesktop::showEvent(QShowEvent* event)
{
    // Before the window is mapped, so the window manager never lists it.
    setSkipTaskbar(this);
    QWidget::showEvent(event);
    showView(*m_service.view());
    emit shownChanged(true);
}

void frmDesktop::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_restTimer->isActive()) {
        tellPlace();
    }
    m_movedByUser = false;
    m_pressAt.reset();
    m_dragOffset.reset();
    emit shownChanged(false);
}

} // namespace ft
