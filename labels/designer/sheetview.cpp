/*
 * Draws a scaled preview of the paper and of each label position on it. For a sheet layout the
 * paper is the sheet and each label stands at the layout's position; otherwise the paper is one
 * label. Outlines turn red when the sheet cannot hold labels of the given size.
 */
#include "sheetview.h"

#include <QPainter>

SheetView::SheetView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sheetView"));
    setMinimumSize(160, 200);
}

void SheetView::setSheet(const ReportModel::SheetLayout &sheet, double labelWidth, double labelHeight)
{
    m_sheet = sheet;
    m_labelWidth = labelWidth;
    m_labelHeight = labelHeight;
    update();
}

void SheetView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF paper = m_sheet.isSheet() ? QSizeF(m_sheet.paperWidth, m_sheet.paperHeight) : QSizeF(m_labelWidth, m_labelHeight);
    // An empty size (width or height not positive) draws nothing and keeps the scale below from
    // dividing by zero.
    if (paper.isEmpty())
        return;
    // Keeps 5 pixels each side. A 170 × 210 widget with 100 × 150 mm paper gives min(1.6, 1.33) =
    // 1.33 pixels per mm.
    const double scale = qMin((width() - 10) / paper.width(), (height() - 10) / paper.height());
    painter.translate((width() - paper.width() * scale) / 2, (height() - paper.height() * scale) / 2);
    painter.scale(scale, scale);
    painter.fillRect(QRectF(QPointF(0, 0), paper), Qt::white);
    // Pen width 0 is cosmetic: one pixel wide whatever the scale.
    painter.setPen(QPen(Qt::darkGray, 0));
    painter.drawRect(QRectF(QPointF(0, 0), paper));
    const bool fits = !m_sheet.isSheet() || m_sheet.holds(m_labelWidth, m_labelHeight);
    for (int i = 0; i < m_sheet.positions(); ++i) {
        const QPointF corner = m_sheet.isSheet() ? m_sheet.position(i) : QPointF(0, 0);
        const QRectF label(corner, QSizeF(m_labelWidth, m_labelHeight));
        // The first position is filled darker so it stands out from the rest.
        painter.fillRect(label, i == 0 ? QColor(180, 210, 255) : QColor(230, 240, 255));
        painter.setPen(QPen(fits ? QColor(60, 110, 200) : Qt::red, 0));
        painter.drawRect(label);
    }
}
