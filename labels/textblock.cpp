#include "textblock.h"

#include <QPainter>
#include <QtMath>

TextBlock::TextBlock(const QString &text, const QFont &font, const QPaintDevice *device, const QRectF &box, int flags)
    : layout(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator), font, const_cast<QPaintDevice *>(device)),
      box(box), flags(flags)
{
    const bool wrap = flags & Qt::TextWordWrap;
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
    if (!wrap)
        option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    double height = 0;
    double width = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(wrap ? qMax(0.0, box.width()) : 0x01000000);
        if (line.lineNumber() > 0)
            height += line.leading();
        height = qCeil(height);
        line.setPosition(QPointF(0, height));
        height += line.height();
        width = qMax(width, line.naturalTextWidth());
        if (shownLines == 0 && height >= box.height()) {
            // Lines below the box are left out, and those shown are aligned on their own.
            shownLines = line.lineNumber() + 1;
            shownHeight = height;
        }
    }
    layout.endLayout();
    needed = QSizeF(width, qMax(0.0, height));
    if (shownLines == 0) {
        shownLines = layout.lineCount();
        shownHeight = needed.height();
    }
}

bool TextBlock::fits() const
{
    return needed.width() <= box.width() + 0.1 && needed.height() <= box.height() + 0.1;
}

void TextBlock::draw(QPainter &painter, QPointF offset) const
{
    double top = box.top() + offset.y();
    if (flags & Qt::AlignBottom)
        top += box.height() - shownHeight;
    else if (flags & Qt::AlignVCenter)
        top += (box.height() - shownHeight) / 2;
    const bool clip = !fits();
    if (clip) {
        painter.save();
        painter.setClipRect(box.translated(offset), Qt::IntersectClip);
    }
    for (int i = 0; i < shownLines; ++i) {
        const QTextLine line = layout.lineAt(i);
        double left = box.left() + offset.x();
        if (flags & Qt::AlignRight)
            left += box.width() - line.horizontalAdvance();
        else if (flags & Qt::AlignHCenter)
            left += (box.width() - line.horizontalAdvance()) / 2;
        line.draw(&painter, QPointF(left, top));
    }
    if (clip)
        painter.restore();
}
