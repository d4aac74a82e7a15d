// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UsageChart.h"

#include "ByteFormat.h"

#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace ft {

namespace {

// Draws received and sent bytes as paired bars over a scale of five lines, and gives a slot's
// exact figures in a tip. setSlots() replaces the data and keeps the keyboard position valid; from
// then on painting, hit testing and key handling read the same slots. plotArea() is the shared
// geometry: the painter, slotAt() and the key handler take the slot width from it, so a tip
// belongs to the bar under the pointer. The scale labels and the bar heights both come from
// niceTop() over the same maximum and have to stay in step.
const QColor kReceived(0x1f, 0x77, 0xb4);
const QColor kSent(0xff, 0x7f, 0x0e);

// A round top for the scale: 1, 2 or 5 times a power of 1024 steps.
double niceTop(double maximum)
{
    // Without traffic a top of 1024 still gives the bars a non-zero divisor.
    if (maximum <= 0)
        return 1024;
    double unit = 1;
    while (maximum / unit >= 1024)
        unit *= 1024;
    const double scaled = maximum / unit;
    // The power of ten at or below the scaled value is raised by the first factor that reaches it.
    // For 3,000,000 bytes unit is 1048576, scaled about 2.86 and step 1, so 5 is the first fit and
    // the top is 5 x 1048576. A scaled value of 700 starts at 100 and needs the factor 10, which
    // gives 1000.
    double step = std::pow(10.0, std::floor(std::log10(scaled)));
    for (const double f : {1.0, 2.0, 5.0, 10.0}) {
        if (f * step >= scaled) {
            step *= f;
            break;
        }
    }
    return step * unit;
}

} // namespace

QString UsageChart::exactBytes(std::uint64_t bytes)
{
    return tr("%1 bytes").arg(QLocale().toString(static_cast<qulonglong>(bytes)));
}

UsageChart::UsageChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("usageChart"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(tr("Usage chart"));
}

void UsageChart::setEmptyText(const QString& text)
{
    m_emptyText = text;
    update();
}

void UsageChart::setSlots(std::vector<Slot> bars)
{
    m_slots = std::move(bars);
    // The keyboard position survives new data where it can: position 30 of a 31-day month becomes
    // 27 in a month of 28 days. The initial -1 becomes 0 with the first slots, and an empty list
    // sets it back to -1.
    m_current = m_slots.empty() ? -1 : std::clamp(m_current, 0, static_cast<int>(m_slots.size()) - 1);
    update();
}

QRectF UsageChart::plotArea() const
{
    const QFontMetrics fm(font());
    // Room for the widest scale label the 1-2-5 steps give.
    const qreal left = fm.horizontalAdvance(trafficAmount(1023.9 * 1024 * 1024 * 1024)) + 8;
    // Half a line above the plot lets the topmost scale label be centred on its line, and about
    // two lines below it hold the slot labels and the legend. The lower bound of 1 keeps the slot
    // width positive in a tiny widget.
    return QRectF(left, fm.height() / 2.0 + 4, std::max<qreal>(width() - left - 8, 1),
                  std::max<qreal>(height() - 2.5 * fm.height() - 8, 1));
}

int UsageChart::slotAt(const QPoint& pos) const
{
    const QRectF area = plotArea();
    if (m_slots.empty() || pos.x() < area.left() || pos.x() >= area.right())
        return -1;
    // With a left edge of 70, a width of 480 and 24 slots of 20 each, x = 115 gives 45 / 20 =
    // 2.25, slot 2. Only x counts, so the labels below the bars hit their slot too. The clamp
    // catches rounding at the right edge.
    const int index = static_cast<int>((pos.x() - area.left()) / (area.width() / m_slots.size()));
    return std::clamp(index, 0, static_cast<int>(m_slots.size()) - 1);
}

QString UsageChart::tipText(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_slots.size()))
        return {};
    const Slot& s = m_slots[static_cast<std::size_t>(index)];
    return tr("%1\nReceived: %2\nSent: %3\nTotal: %4")
        .arg(s.title, exactBytes(s.received), exactBytes(s.sent), exactBytes(s.received + s.sent));
}

QStringList UsageChart::scaleLabels() const
{
    double maximum = 0;
    for (const Slot& s : m_slots)
        maximum = std::max({maximum, static_cast<double>(s.received), static_cast<double>(s.sent)});
    QStringList labels;
    if (maximum <= 0)
        return labels;
    // Five labels divide the top into quarters. paintEvent() draws label i at i / 4 of the height,
    // so both have to use the same divisor.
    const double top = niceTop(maximum);
    for (int i = 0; i <= 4; ++i)
        labels << trafficAmount(top * i / 4);
    return labels;
}

void UsageChart::showTip(int index, const QPoint& globalPos)
{
    if (index < 0)
        QToolTip::hideText();
    else
        QToolTip::showText(globalPos, tipText(index), this);
}

bool UsageChart::event(QEvent* event)
{
    // The tip depends on the slot under the pointer, so the event is answered here instead of with
    // the widget's fixed tool tip. Hovering leaves m_current alone.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        showTip(slotAt(help->pos()), help->globalPos());
        return true;
    }
    return QWidget::event(event);
}

void UsageChart::keyPressEvent(QKeyEvent* event)
{
    if (m_slots.empty() || (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right &&
                            event->key() != Qt::Key_Home && event->key() != Qt::Key_End)) {
        // Keys without a meaning here go to the base class, which lets the parent have them.
        QWidget::keyPressEvent(event);
        return;
    }
    const int last = static_cast<int>(m_slots.size()) - 1;
    switch (event->key()) {
    case Qt::Key_Left:
        m_current = std::max(0, m_current - 1);
        break;
    case Qt::Key_Right:
        m_current = std::min(last, m_current + 1);
        break;
    case Qt::Key_Home:
        m_current = 0;
        break;
    default:
        m_current = last;
        break;
    }
    update();
    const QRectF area = plotArea();
    const qreal slotWidth = area.width() / m_slots.size();
    // The tip opens at the middle of the chosen slot, since the mouse may be anywhere when the
    // keyboard is used.
    showTip(m_current, mapToGlobal(QPoint(static_cast<int>(area.left() + (m_current + 0.5) * slotWidth),
                                          static_cast<int>(area.center().y()))));
}

void UsageChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().base());
    const QRectF area = plotArea();
    const QFontMetrics fm(font());

    double maximum = 0;
    for (const Slot& s : m_slots)
        maximum = std::max({maximum, static_cast<double>(s.received), static_cast<double>(s.sent)});
    const double top = niceTop(maximum);
    if (maximum <= 0 && !m_emptyText.isEmpty()) {
        p.setPen(QPen(palette().mid().color(), 0));
        p.drawLine(area.bottomLeft(), area.bottomRight());
        p.setPen(palette().text().color());
        p.drawText(area.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
    }

    // Scale lines and their labels.
    p.setPen(QPen(palette().mid().color(), 0));
    // The list is empty while there is no traffic, so the loop then draws neither lines nor
    // labels.
    const QStringList labels = scaleLabels();
    for (int i = 0; i < labels.size(); ++i) {
        const qreal y = area.bottom() - area.height() * i / 4;
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        p.setPen(palette().text().color());
        p.drawText(QRectF(0, y - fm.height() / 2.0, area.left() - 6, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, labels[i]);
        p.setPen(QPen(palette().mid().color(), 0));
    }
    if (m_slots.empty())
        return;

    const qreal slotWidth = area.width() / m_slots.size();
    const qreal barWidth = std::max<qreal>(slotWidth * 0.38, 1);
    // Labels are thinned out when slots get narrow: if "000" is 24 wide and a slot 15, the
    // quotient 1.6 rounds up to 2 and every second slot is labelled.
    const int labelEvery =
        std::max(1, static_cast<int>(std::ceil(fm.horizontalAdvance(QStringLiteral("000")) / slotWidth)));
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        const Slot& s = m_slots[i];
        const qreal x = area.left() + slotWidth * i;
        if (static_cast<int>(i) == m_current && hasFocus())
            p.fillRect(QRectF(x, area.top(), slotWidth, area.height()), palette().alternateBase());
        const auto bar = [&](qreal left, std::uint64_t bytes, const QColor& color) {
            const qreal h = area.height() * (static_cast<double>(bytes) / top);
            p.fillRect(QRectF(left, area.bottom() - h, barWidth, h), color);
        };
        // The two bars meet at the slot's centre. At 0.38 of the slot each, they leave 0.12 free
        // on either side.
        bar(x + slotWidth * 0.5 - barWidth, s.received, kReceived);
        bar(x + slotWidth * 0.5, s.sent, kSent);
        if (i % static_cast<std::size_t>(labelEvery) == 0) {
            p.setPen(palette().text().color());
            // The rectangle covers both neighbouring slots, centred on this one, so a label wider
            // than its slot has room.
            p.drawText(QRectF(x - slotWidth, area.bottom() + 2, slotWidth * 3, fm.height()), Qt::AlignHCenter,
                       s.label);
        }
    }
    // The legend.
    const qreal y = area.bottom() + fm.height() + 6;
    qreal x = area.left();
    for (const auto& [color, text] : {std::pair{kReceived, tr("Received")}, std::pair{kSent, tr("Sent")}}) {
        p.fillRect(QRectF(x, y + 2, fm.height() - 4, fm.height() - 4), color);
        x += fm.height();
        p.setPen(palette().text().color());
        p.drawText(QPointF(x, y + fm.ascent()), text);
        x += fm.horizontalAdvance(text) + fm.height();
    }
}

} // namespace ft
