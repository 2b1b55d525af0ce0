/*
 * Paints a millimetre scale along the ruler's length: a millimetre mm stands at pixel zeroAt + mm
 * × pixelsPerMm, and the rest of the page can fall before 0 or beyond the widget. A red line marks
 * one position. Each setter stores its value and repaints.
 */
#include "ruler.h"

#include <QPainter>
#include <cmath>

namespace {
// Pixels across the ruler: its fixed height when horizontal, its fixed width when vertical.
const int thickness = 22;
}

Ruler::Ruler(Qt::Orientation orientation, QWidget *parent) : QWidget(parent), m_orientation(orientation)
{
    if (orientation == Qt::Horizontal)
        setFixedHeight(thickness);
    else
        setFixedWidth(thickness);
}

QSize Ruler::sizeHint() const
{
    return m_orientation == Qt::Horizontal ? QSize(200, thickness) : QSize(thickness, 200);
}

void Ruler::setScale(double zeroAt, double pixelsPerMm)
{
    m_zeroAt = zeroAt;
    m_pixelsPerMm = pixelsPerMm;
    update();
}

void Ruler::setMarker(double mm)
{
    m_marker = mm;
    update();
}

void Ruler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(250, 250, 244));
    painter.setPen(QColor(120, 120, 120));
    const bool across = m_orientation == Qt::Horizontal;
    const int length = across ? width() : height();
    QFont small = font();
    small.setPixelSize(9);
    painter.setFont(small);
    // Ticks every millimetre where there is room, longer every 5 and numbered every 10.
    const int every = m_pixelsPerMm >= 3 ? 1 : m_pixelsPerMm >= 1 ? 5 : 10;
    // Starts at the first multiple of every at or before pixel 0. With zeroAt 40, 2 px/mm and
    // every 5: floor(-40 / 2 / 5) × 5 = -20 mm, which stands at pixel 40 - 40 = 0.
    const int firstMm = int(std::floor(-m_zeroAt / m_pixelsPerMm / every)) * every;
    for (int mm = firstMm;; mm += every) {
        const double at = m_zeroAt + mm * m_pixelsPerMm;
        if (at > length)
            break;
        if (at < 0)
            continue;
        // Ticks of 18, 8 or 4 pixels. For negative millimetres C++'s % still gives 0 on multiples,
        // so -10 gets a long tick and a number.
        const int tick = mm % 10 == 0 ? thickness - 4 : mm % 5 == 0 ? 8 : 4;
        if (across)
            painter.drawLine(QPointF(at, thickness), QPointF(at, thickness - tick));
        else
            painter.drawLine(QPointF(thickness, at), QPointF(thickness - tick, at));
        if (mm % 10 == 0) {
            if (across)
                painter.drawText(QPointF(at + 2, 10), QString::number(mm));
            else
                painter.drawText(QPointF(2, at + 10), QString::number(mm));
        }
    }
    // A negative marker, -1 by default, draws no line.
    if (m_marker >= 0) {
        painter.setPen(QColor(220, 40, 40));
        const double at = m_zeroAt + m_marker * m_pixelsPerMm;
        if (across)
            painter.drawLine(QPointF(at, 0), QPointF(at, thickness));
        else
            painter.drawLine(QPointF(0, at), QPointF(thickness, at));
    }
}
