/*
 * Paints the prepared pages one under another, each centred with a shadow, at a zoom turned into
 * pixels per millimetre from the screen's logical DPI. pageTop sums page heights and gaps, and
 * pageAt, sizeHint and paintEvent all place pages through it, so the three agree on where each
 * page sits. Search marks are boxes in page millimetres tied to one page number.
 */
#include "pageview.h"

#include "pagerenderer.h"

#include <QPaintEvent>
#include <QPainter>

namespace {
// Pixels between pages, above the first and below the last; sizeHint also pads the width by it on
// both sides.
const int gap = 12;
}

PageView::PageView(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
}

void PageView::setReport(const PreparedReport *prepared)
{
    m_prepared = prepared;
    m_highlightPage = -1;   // marks belong to the pages they were made on
    m_highlight.clear();
    // adjustSize resizes the widget to sizeHint, so the scroll area's range follows the new pages.
    adjustSize();
    update();
}

void PageView::setHighlight(int page, const QList<QRectF> &boxes)
{
    m_highlightPage = boxes.isEmpty() ? -1 : page;
    m_highlight = boxes;
    update();
}

void PageView::setZoom(double zoom)
{
    m_zoom = qBound(0.1, zoom, 8.0);
    adjustSize();
    update();
}

void PageView::setBarcodeDotsPerInch(int dotsPerInch)
{
    m_barcodeDotsPerInch = dotsPerInch > 0 ? dotsPerInch : 300;
    update();
}

double PageView::pixelsPerMm() const
{
    // At 96 logical dpi and zoom 1.0 this is 96 / 25.4 ≈ 3.78 pixels per mm.
    return logicalDpiX() / 25.4 * m_zoom;
}

int PageView::pageTop(int page) const
{
    int top = gap;
    // Without a report the loop stops at once and the result is gap. For 297 mm pages at 3.78
    // px/mm, page 1 starts at 12 + 1123 + 12 = 1147.
    for (int i = 0; i < page && m_prepared; ++i)
        top += qRound(m_prepared->paperSize(i).height() * pixelsPerMm()) + gap;
    return top;
}

int PageView::pageAt(int y) const
{
    if (!m_prepared)
        return 0;
    for (int i = 0; i < m_prepared->pages.size(); ++i)
        if (y < pageTop(i + 1))
            return i;
    // Below the last page's bottom gap y still maps to the last page; with no pages, to 0.
    return qMax(0, int(m_prepared->pages.size()) - 1);
}

QSize PageView::sizeHint() const
{
    if (!m_prepared || m_prepared->pages.isEmpty())
        return {400, 300};
    double width = 0;
    for (int i = 0; i < m_prepared->pages.size(); ++i)
        width = qMax(width, m_prepared->paperSize(i).width());
    // The height is pageTop of one past the last page, so it includes the gap under that page.
    return {qRound(width * pixelsPerMm()) + 2 * gap, pageTop(int(m_prepared->pages.size()))};
}

// On a sheet of labels, the outline of every label's place, as the sheet shows it: the
// places left empty before the first label of a partly used sheet are seen. Only on screen.
void PageView::drawLabelPositions(QPainter &painter, int page) const
{
    const ReportModel::Page &label = m_prepared->pageTemplate(page);
    if (!label.sheet.isSheet())
        return;
    painter.save();
    painter.setPen(QPen(QColor(200, 200, 200), 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    for (int position = 0; position < label.sheet.positions(); ++position) {
        const QPointF corner = label.sheet.position(position);
        painter.drawRect(QRectF(corner * pixelsPerMm(), QSizeF(label.width, label.height) * pixelsPerMm()));
    }
    painter.restore();
}

void PageView::paintEvent(QPaintEvent *event)
{
    if (!m_prepared)
        return;
    QPainter painter(this);
    for (int i = 0; i < m_prepared->pages.size(); ++i) {
        const QSizeF paper = m_prepared->paperSize(i);
        const QRect sheet((width() - qRound(paper.width() * pixelsPerMm())) / 2, pageTop(i), qRound(paper.width() * pixelsPerMm()),
                          qRound(paper.height() * pixelsPerMm()));
        if (!event->rect().intersects(sheet))
            continue; // only the pages in sight are drawn
        // The shadow is the sheet shifted 3 px down and right, painted first so the white sheet
        // covers all but its edge.
        painter.fillRect(sheet.translated(3, 3), QColor(0, 0, 0, 60));
        painter.fillRect(sheet, Qt::white);
        painter.save();
        painter.translate(sheet.topLeft());
        // From here drawing is in sheet-local pixels and stops at the paper's edge.
        painter.setClipRect(QRect(QPoint(0, 0), sheet.size()));
        // Outlines go first so the page's own content paints over them.
        drawLabelPositions(painter, i);
        renderPage(painter, *m_prepared, i, pixelsPerMm(), m_barcodeDotsPerInch);
        if (i == m_highlightPage) {
            painter.setPen(QPen(QColor(230, 120, 0), 2));
            painter.setBrush(QColor(255, 220, 0, 110));
            for (const QRectF &box : std::as_const(m_highlight))
                painter.drawRect(QRectF(box.topLeft() * pixelsPerMm(), box.size() * pixelsPerMm()));
        }
        painter.restore();
    }
}
