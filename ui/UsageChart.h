// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace ft {

// A bar chart of received and sent bytes, the two side by side in each slot.
// Drawn with QPainter at the widget's device pixel ratio, so it is sharp at
// any scale. Hovering a slot (or moving to it with the arrow keys) shows its
// exact bytes.
class UsageChart : public QWidget
{
    Q_OBJECT

public:
    struct Slot
    {
        QString label; // under the bar ("13", "Mar")
        QString title; // in the tip ("12 March 2024, 13:00")
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
    };

    explicit UsageChart(QWidget* parent = nullptr);
    // A count of bytes to the byte, as the tips and tables say it.
    static QString exactBytes(std::uint64_t bytes);
    void setSlots(std::vector<Slot> bars);
    // Said in the chart's place while no slot has any traffic: what will
    // appear there, and when. The scale is left out then, as it would only
    // measure nothing.
    void setEmptyText(const QString& text);
    QString emptyText() const { return m_emptyText; }
    const std::vector<Slot>& slotList() const { return m_slots; }
    // The slot under a point of the widget, or -1.
    int slotAt(const QPoint& pos) const;
    // The tip text of a slot.
    QString tipText(int index) const;
    // The labels of the scale, bottom to top; none while nothing is drawn.
    QStringList scaleLabels() const;
    int current() const { return m_current; }

    QSize minimumSizeHint() const override { return {320, 180}; }
    QSize sizeHint() const override { return {640, 280}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF plotArea() const;
    void showTip(int index, const QPoint& globalPos);

    std::vector<Slot> m_slots;
    QString m_emptyText;
    int m_current = -1;
};

} // namespace ft
