#include "textblock.h"

#include <QPaintDevice>
#include <QPainter>

namespace {

// In ems: a line's height (a Chinese character's, with a hair above and below for its
// edges and for Latin descenders), the baseline's place in it, and the step to the next line.
const double lineHeight = 1.06;
const double baseline = 0.89;
const double lineSpacing = 1.1;

} // namespace

TextBlock::TextBlock(const QString &text, const QFont &font, const QPaintDevice *device, const QRectF &box, int flags)
    : layout(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator), font, const_cast<QPaintDevice *>(device)),
      box(box), flags(flags), em(font.pointSizeF() * device->logicalDpiY() / 72)
{
    const bool wrap = flags & Qt::TextWordWrap;
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
    if (!wrap)
        option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    if (!wrap) {
        layOut(0x01000000);
        return;
    }
    layOut(qMax(0.0, box.width()));
    const int lines = layout.lineCount();
    if (lines < 2 || !fits())
        return; // one line, or a text that is shrunk or cut: nothing to balance
    // The narrowest width that keeps the number of lines, to a tenth of an em.
    double narrow = box.width() / lines, wide = box.width();
    while (wide - narrow > em / 10) {
        const double middle = (narrow + wide) / 2;
        layOut(middle);
        (layout.lineCount() > lines ? narrow : wide) = middle;
    }
    layOut(wide);
}

void TextBlock::layOut(double width)
{
    double widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, line.lineNumber() * em * lineSpacing + em * baseline - line.ascent()));
        widest = qMax(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    const auto heightOf = [this](int lines) { return lines ? (lines - 1) * em * lineSpacing + em * lineHeight : 0; };
    needed = QSizeF(widest, heightOf(layout.lineCount()));
    // Lines below the box are left out (the first one always shows), and those shown are
    // aligned on their own.
    shownLines = qMin(int(layout.lineCount()), 1);
    while (shownLines < layout.lineCount() && heightOf(shownLines + 1) <= box.height() + 0.1)
        ++shownLines;
    shownHeight = heightOf(shownLines);
}

bool TextBlock::fits() const
{
    return needed.width() <= box.width() + 0.1 && needed.height() <= box.height() + 0.1;
}

QString TextBlock::lineText(int line) const
{
    const QTextLine l = layout.lineAt(line);
    return layout.text().mid(l.textStart(), l.textLength());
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
            left += box.width() - line.naturalTextWidth();
        else if (flags & Qt::AlignHCenter)
            left += (box.width() - line.naturalTextWidth()) / 2;
        line.draw(&painter, QPointF(left, top));
    }
    if (clip)
        painter.restore();
}
