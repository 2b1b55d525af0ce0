#include "textblock.h"

#include <QFontMetricsF>
#include <QStringList>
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
    : m_layout(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator), font, const_cast<QPaintDevice *>(device)),
      m_device(device), m_box(box), m_flags(flags), m_em(font.pointSizeF() * device->logicalDpiY() / 72)
{
    const bool wrap = m_flags & Qt::TextWordWrap;
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
    if (!wrap)
        option.setFlags(QTextOption::IncludeTrailingSpaces);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    if (!wrap) {
        layOut(0x01000000);
        return;
    }
    layOut(qMax(0.0, m_box.width()));
    const int lines = m_layout.lineCount();
    if (lines < 2 || !fits())
        return; // one line, or a text that is shrunk or cut: nothing to balance
    // The narrowest width that keeps the number of lines, to a tenth of an em.
    double narrow = m_box.width() / lines, wide = m_box.width();
    while (wide - narrow > m_em / 10) {
        const double middle = (narrow + wide) / 2;
        layOut(middle);
        (m_layout.lineCount() > lines ? narrow : wide) = middle;
    }
    layOut(wide);
}

void TextBlock::layOut(double width)
{
    double widest = 0;
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, line.lineNumber() * m_em * lineSpacing + m_em * baseline - line.ascent()));
        widest = qMax(widest, line.naturalTextWidth());
    }
    m_layout.endLayout();
    const auto heightOf = [this](int lines) { return lines ? (lines - 1) * m_em * lineSpacing + m_em * lineHeight : 0; };
    m_needed = QSizeF(widest, heightOf(m_layout.lineCount()));
    // Lines below the box are left out (the first one always shows), and those shown are
    // aligned on their own.
    m_shownLines = qMin(int(m_layout.lineCount()), 1);
    while (m_shownLines < m_layout.lineCount() && heightOf(m_shownLines + 1) <= m_box.height() + 0.1)
        ++m_shownLines;
    m_shownHeight = heightOf(m_shownLines);
}

bool TextBlock::fits() const
{
    return m_needed.width() <= m_box.width() + 0.1 && m_needed.height() <= m_box.height() + 0.1;
}

bool TextBlock::markCut()
{
    if (fits())
        return false;
    const QFontMetricsF metrics(m_layout.font(), m_device);
    const double width = qMax(0.0, m_box.width() - 0.5);   // a hair inside, for the layout's own rounding
    const QString text = m_layout.text();
    QStringList lines;
    for (int i = 0; i < m_shownLines; ++i) {
        const QTextLine line = m_layout.lineAt(i);
        const bool textGoesOn = i == m_shownLines - 1 && i < m_layout.lineCount() - 1;
        QString shown = textGoesOn ? text.mid(line.textStart()) : text.mid(line.textStart(), line.textLength());
        shown.replace(QChar::LineSeparator, QLatin1Char(' '));
        if (textGoesOn || line.naturalTextWidth() > m_box.width() + 0.1)
            shown = metrics.elidedText(shown, Qt::ElideRight, width);
        lines << shown;
    }
    // The lines as they now stand, each on its own: no wrapping may push the mark out of sight.
    m_layout.setText(lines.join(QChar::LineSeparator));
    QTextOption option = m_layout.textOption();
    option.setWrapMode(QTextOption::ManualWrap);
    m_layout.setTextOption(option);
    layOut(0x01000000);
    return true;
}

QString TextBlock::lineText(int line) const
{
    const QTextLine l = m_layout.lineAt(line);
    return m_layout.text().mid(l.textStart(), l.textLength());
}

void TextBlock::draw(QPainter &painter, QPointF offset) const
{
    double top = m_box.top() + offset.y();
    if (m_flags & Qt::AlignBottom)
        top += m_box.height() - m_shownHeight;
    else if (m_flags & Qt::AlignVCenter)
        top += (m_box.height() - m_shownHeight) / 2;
    const bool clip = !fits();
    if (clip) {
        painter.save();
        painter.setClipRect(m_box.translated(offset), Qt::IntersectClip);
    }
    for (int i = 0; i < m_shownLines; ++i) {
        const QTextLine line = m_layout.lineAt(i);
        double left = m_box.left() + offset.x();
        if (m_flags & Qt::AlignRight)
            left += m_box.width() - line.naturalTextWidth();
        else if (m_flags & Qt::AlignHCenter)
            left += (m_box.width() - line.naturalTextWidth()) / 2;
        line.draw(&painter, QPointF(left, top));
    }
    if (clip)
        painter.restore();
}
