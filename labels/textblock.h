#pragma once

#include <QRectF>
#include <QTextLayout>

class QPaintDevice;
class QPainter;

// A text laid out in a box (aligned by `flags`, clipped to the box when it spills over),
// laid out once: it can then be measured and drawn as often as needed.
//
// Lines stand on their characters, not on the font's line height: a line is one em high
// (a Chinese character's height, and a hair) and the next one starts 1.1 em below, so two lines of a
// label's small print fit where the font's own spacing would take 1.4 lines' room. A text
// that wraps is balanced: its lines are as wide as each other as the breaks allow, so no
// single character is left alone on the last line.
class TextBlock
{
public:
    TextBlock(const QString &text, const QFont &font, const QPaintDevice *device, const QRectF &box, int flags);

    bool fits() const;
    // What does not fit is left out, and the last line shown ends in "…" (as does a line
    // too wide for the box), so that a cut text never passes for a whole one. Returns
    // whether anything was cut.
    bool markCut();
    int lineCount() const { return m_layout.lineCount(); }
    QString lineText(int line) const;
    void draw(QPainter &painter, QPointF offset = {}) const;

private:
    void layOut(double width);

    QTextLayout m_layout;
    const QPaintDevice *m_device;
    QRectF m_box;
    int m_flags;
    double m_em = 0;
    QSizeF m_needed;
    int m_shownLines = 0;
    double m_shownHeight = 0;
};
