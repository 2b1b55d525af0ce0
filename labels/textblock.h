#pragma once

#include <QRectF>
#include <QTextLayout>

class QPaintDevice;
class QPainter;

// A text laid out in a box the way QPainter::drawText(box, flags, text) lays it out (lines
// on whole units, aligned by `flags`, clipped to the box when it spills over), but laid out
// once: it can then be measured and drawn as often as needed.
class TextBlock
{
public:
    TextBlock(const QString &text, const QFont &font, const QPaintDevice *device, const QRectF &box, int flags);

    bool fits() const;
    void draw(QPainter &painter, QPointF offset = {}) const;

private:
    QTextLayout layout;
    QRectF box;
    int flags;
    QSizeF needed;
    int shownLines = 0;
    double shownHeight = 0;
};
