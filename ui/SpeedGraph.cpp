// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SpeedGraph.h"

#include "Clock.h"
#include "Error.h"
#include "ErrorBoundary.h"
#include "SpeedSampler.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ft {

namespace {

const QColor kDownColour(255, 0, 0);
const QColor kUpColour(0, 255, 0);

// A line of the legend: a short stroke of the series colour, two pixels thick.
class LegendLine final : public QWidget
{
public:
    LegendLine(const QColor& colour, QWidget* parent) : QWidget(parent), m_colour(colour) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(m_colour, 2));
        const int y = height() / 2;
        p.drawLine(0, y, width() - 1, y);
    }

private:
    QColor m_colour;
};

} // namespace

GraphSurface::GraphSurface(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setMouseTracking(true);
    m_lines.reserve(1024);
}

void GraphSurface::setView(const SpeedSeries* down, const SpeedSeries* up, std::int32_t viewStart, int scale)
{
    m_down = down;
    m_up = up;
    m_viewStart = viewStart;
    m_scale = scale;
    update();
}

void GraphSurface::addSegments(const SpeedSeries* series)
{
    m_lines.clear();
    if (series == nullptr) {
        return;
    }
    const QRect inner = contentsRect();
    const std::int32_t v = m_viewStart;
    const std::int32_t last = std::min<std::int64_t>(std::int64_t{v} + unitsWide(), series->highestIndex());
    // Height h in units maps onto the inner rows so that the scale value is the
    // top row and 0 the bottom row; far-off values are held to a range that
    // still lies outside the surface, so they are clipped and never overflow.
    const double rows = std::max(inner.height() - 1, 1);
    const double perUnit = rows / std::max(m_scale, 1);
    auto yOf = [&](std::int32_t sample) {
        const double y = (static_cast<double>(m_scale) - sample) * perUnit;
        return inner.top() + static_cast<int>(std::lround(std::clamp(y, -4.0 * rows, 4.0 * rows)));
    };
    std::int32_t prev = -1; // no point yet; samples are never negative
    for (std::int32_t i = v + 1; i <= last; ++i) {
        const std::int32_t sample = series->at(i);
        if (prev == -1) {
            prev = sample;
        }
        const int x = inner.left() + (i - v);
        m_lines.append(QLine(x, yOf(prev), x + 1, yOf(sample)));
        prev = sample;
    }
}

void GraphSurface::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setClipRect(contentsRect());
    p.setRenderHint(QPainter::Antialiasing, false);
    addSegments(m_down);
    p.setPen(QPen(kDownColour, 1));
    p.drawLines(m_lines);
    addSegments(m_up);
    p.setPen(QPen(kUpColour, 1));
    p.drawLines(m_lines);
}

void GraphSurface::mouseMoveEvent(QMouseEvent* event)
{
    emit pointerMoved(static_cast<int>(event->position().x()) - contentsRect().left());
    QFrame::mouseMoveEvent(event);
}

SpeedGraph::SpeedGraph(const Clock& clock, ErrorReporter* reporter, QWidget* parent)
    : QWidget(parent), m_clock(clock), m_reporter(reporter)
{
    // Sizes in device-independent pixels; the surface is 329 x 193 outside
    // its two-pixel border, so about 325 samples are in view.
    m_surface = new GraphSurface(this);
    m_surface->setObjectName(QStringLiteral("Picture1"));
    m_surface->setFixedSize(329, 193);

    // The scale runs from 10000 KB/s at the top to 10 at the bottom. The bar
    // holds the negated scale so that its top arrow raises it.
    m_scaleBar = new QScrollBar(Qt::Vertical, this);
    m_scaleBar->setObjectName(QStringLiteral("VScroll1"));
    m_scaleBar->setRange(-10000, -10);
    m_scaleBar->setSingleStep(1);
    m_scaleBar->setPageStep(100);
    m_scaleBar->setValue(-100);
    // A dragged thumb changes the scale when it is released, not on its way.
    m_scaleBar->setTracking(false);
    m_scaleBar->setFixedSize(17, 193);

    m_topCaption = new QLabel(QStringLiteral("100"), this);
    m_topCaption->setObjectName(QStringLiteral("Label5_0"));
    m_topCaption->setToolTip(tr("KB"));
    m_topCaption->setMinimumSize(48, 16);
    m_bottomCaption = new QLabel(QStringLiteral("0"), this);
    m_bottomCaption->setObjectName(QStringLiteral("Label5_1"));
    m_bottomCaption->setToolTip(tr("KB"));
    m_bottomCaption->setMinimumSize(48, 16);

    m_history = new QScrollBar(Qt::Horizontal, this);
    m_history->setObjectName(QStringLiteral("HScroll1"));
    m_history->setRange(0, 0);
    m_history->setSingleStep(10);
    m_history->setPageStep(400);
    m_history->setFixedSize(329, 17);

    m_follow = new QCheckBox(tr("Follow"), this);
    m_follow->setObjectName(QStringLiteral("chcFollow"));
    m_follow->setChecked(true);
    m_follow->setMinimumSize(70, 20);

    auto* upLine = new LegendLine(kUpColour, this);
    upLine->setObjectName(QStringLiteral("upLine"));
    upLine->setFixedSize(28, 6);
    auto* upCaption = new QLabel(tr("Upload Speed"), this);
    upCaption->setObjectName(QStringLiteral("Label1"));
    upCaption->setMinimumSize(110, 18);
    auto* downLine = new LegendLine(kDownColour, this);
    downLine->setObjectName(QStringLiteral("downLine"));
    downLine->setFixedSize(28, 6);
    auto* downCaption = new QLabel(tr("Download Speed"), this);
    downCaption->setObjectName(QStringLiteral("Label2"));
    downCaption->setMinimumSize(130, 18);

    // The surface with the scale bar and its captions; under it the history
    // bar with Follow, then the legend.
    auto* captions = new QVBoxLayout;
    captions->setSpacing(0);
    captions->addWidget(m_topCaption);
    captions->addStretch(1);
    captions->addWidget(m_bottomCaption);
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    top->addWidget(m_surface);
    top->addSpacing(2);
    top->addWidget(m_scaleBar);
    top->addSpacing(4);
    top->addLayout(captions);
    top->addStretch(1);
    auto* scroll = new QHBoxLayout;
    scroll->setSpacing(6);
    scroll->addWidget(m_history, 0, Qt::AlignVCenter);
    scroll->addWidget(m_follow);
    scroll->addStretch(1);
    auto* legend = new QHBoxLayout;
    legend->setSpacing(0);
    legend->addSpacing(4);
    legend->addWidget(upLine, 0, Qt::AlignVCenter);
    legend->addSpacing(6);
    legend->addWidget(upCaption);
    legend->addSpacing(12);
    legend->addWidget(downLine, 0, Qt::AlignVCenter);
    legend->addSpacing(6);
    legend->addWidget(downCaption);
    legend->addStretch(1);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addLayout(top);
    rows->addSpacing(1);
    rows->addLayout(scroll);
    rows->addSpacing(2);
    rows->addLayout(legend);
    rows->addStretch(1);

    setMinimumSize(405, 236);

    connect(m_scaleBar, &QScrollBar::valueChanged, this, [this] {
        if (m_reporter == nullptr) {
            scaleChanged();
            return;
        }
        ErrorBoundary boundary(*m_reporter);
        boundary.step([this] { scaleChanged(); });
    });
    // Only a dragged thumb turns Follow off; arrow and track clicks move the
    // view without it, and Follow brings it back on the next redraw.
    connect(m_history, &QScrollBar::sliderMoved, this, [this] { m_follow->setChecked(false); });
    connect(m_surface, &GraphSurface::pointerMoved, this, &SpeedGraph::onPointerMoved);
}

void SpeedGraph::setSeries(const SpeedSeries* down, const SpeedSeries* up)
{
    m_down = down;
    m_up = up;
}

int SpeedGraph::scale() const
{
    return -m_scaleBar->value();
}

void SpeedGraph::setScale(int kbPerSecond)
{
    m_scaleBar->setValue(-kbPerSecond);
}

void SpeedGraph::SetGraphRange()
{
    std::int32_t m = 0;
    if (m_down != nullptr && m_down->highestIndex() > m) {
        m = m_down->highestIndex();
    }
    if (m_up != nullptr && m_up->highestIndex() > m) {
        m = m_up->highestIndex();
    }
    const int w = m_surface->unitsWide();
    m_history->setMaximum(w < m ? m - w : 0);
}

void SpeedGraph::DrawGraph()
{
    // The picture is fixed here, from the bar's present position; Follow then
    // moves the bar, and the next redraw shows the new stretch.
    m_surface->setView(m_down, m_up, m_history->value(), scale());
    if (m_follow->isChecked() && m_down != nullptr) {
        const std::int32_t newest = m_down->highestIndex();
        const int w = m_surface->unitsWide();
        if (w < newest) {
            m_history->setValue(newest - w);
        }
    }
}

void SpeedGraph::scaleChanged()
{
    m_topCaption->setText(QString::number(scale()));
    DrawGraph();
}

std::optional<QDateTime> SpeedGraph::sampleTimeAt(int x) const
{
    if (m_down == nullptr) {
        return std::nullopt;
    }
    const std::int64_t n = m_down->highestIndex();
    const int w = m_surface->unitsWide();
    std::int64_t offset = 0;
    if (w < n) {
        offset = (std::int64_t{m_history->value()} + x) - n;
    } else if (x > n) {
        return std::nullopt;
    } else {
        offset = x - n;
    }
    // The newest sample belongs to the present second.
    QDateTime when = m_clock.now().addSecs(offset);
    const int ms = when.time().msec();
    when = when.addMSecs(ms >= 500 ? 1000 - ms : -ms);
    return when;
}

QString SpeedGraph::formatTipTime(const QDateTime& when)
{
    // The locale's short date and long time, without the time zone that Qt
    // puts into its long time format.
    const QLocale locale;
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    const QString timeFormat = locale.timeFormat(QLocale::LongFormat).remove(zone).trimmed();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), timeFormat);
}

void SpeedGraph::onPointerMoved(int x)
{
    // A failure here only leaves the old tip in place.
    try {
        const std::optional<QDateTime> when = sampleTimeAt(x);
        m_surface->setToolTip(when ? formatTipTime(*when) : QString());
    } catch (...) {
    }
}

} // namespace ft
