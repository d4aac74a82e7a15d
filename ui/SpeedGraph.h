// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <QFrame>
#include <QLine>
#include <QVector>

#include <cstdint>
#include <optional>

class QCheckBox;
class QLabel;
class QScrollBar;

namespace ft {

class Clock;
class ErrorReporter;
class SpeedSeries;

// The black drawing surface of the graph. Its inner width in pixels is the
// number of samples in view; its vertical range is the scale in KB/s.
class GraphSurface : public QFrame
{
    Q_OBJECT
public:
    explicit GraphSurface(QWidget* parent = nullptr);

    // Inner width in drawing units (one unit per pixel).
    int unitsWide() const { return contentsRect().width(); }

    // What the next paint shows: the view start and the scale as they stood
    // when the graph was last drawn.
    void setView(const SpeedSeries* down, const SpeedSeries* up, std::int32_t viewStart, int scale);

signals:
    // The pointer moved over the surface; x is in drawing units.
    void pointerMoved(int x);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void addSegments(const SpeedSeries* series);

    const SpeedSeries* m_down = nullptr;
    const SpeedSeries* m_up = nullptr;
    std::int32_t m_viewStart = 0;
    int m_scale = 100;
    QVector<QLine> m_lines; // reused between paints
};

// The speed graph with its scale bar, history bar, Follow switch, captions
// and legend. Download is red, upload green; sample i of the view starting
// after index v is the segment that ends at x = i - v + 1 and starts at the
// height of the sample before it.
class SpeedGraph : public QWidget
{
    Q_OBJECT
public:
    // clock gives the present time for the pointer's tool tip; reporter, when
    // given, handles a failing redraw started by the scale bar.
    SpeedGraph(const Clock& clock, ErrorReporter* reporter, QWidget* parent = nullptr);

    void setSeries(const SpeedSeries* down, const SpeedSeries* up);

    // Sets the history bar's maximum from the length of the series.
    void SetGraphRange();
    // Redraws both series from the history bar's position, then moves the bar
    // to the newest samples when Follow is on.
    void DrawGraph();
    // Applies the scale bar's value: caption, vertical range, redraw.
    void scaleChanged();

    // The scale in KB/s that the top edge stands for (10 to 10000).
    int scale() const;
    void setScale(int kbPerSecond);

    // The time of the sample under the pointer at x, or nothing when no
    // sample is there.
    std::optional<QDateTime> sampleTimeAt(int x) const;
    static QString formatTipTime(const QDateTime& when);

    GraphSurface* surface() const { return m_surface; }
    QScrollBar* historyBar() const { return m_history; }
    QScrollBar* scaleBar() const { return m_scaleBar; }
    QCheckBox* followBox() const { return m_follow; }

private:
    void onPointerMoved(int x);

    const Clock& m_clock;
    ErrorReporter* m_reporter;
    const SpeedSeries* m_down = nullptr;
    const SpeedSeries* m_up = nullptr;
    GraphSurface* m_surface;
    QScrollBar* m_scaleBar;
    QScrollBar* m_history;
    QCheckBox* m_follow;
    QLabel* m_topCaption;
    QLabel* m_bottomCaption;
};

} // namespace ft
