/*
 * Draws the current page of a DesignDocument on screen at a zoom and turns mouse, keys and drops
 * into the document's operations. Pixel and millimetre positions convert through a fixed origin, a
 * gutter for band tags at the left and a border above, and pixelsPerMm(), which follows the zoom
 * and the screen's logical dpi. A press decides the kind of drag (resize by handle, band height by
 * edge, move, or rubber band) and takes a fresh merge key; each move of that drag calls the
 * document with the key, so a whole drag is one undo step. The widget resizes itself whenever the
 * document changes.
 */
#include "designcanvas.h"

#include "pagerenderer.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

using namespace ReportModel;

namespace {

const int gutter = 100;       // left of the page: the bands' names
const int border = 24;        // around the page
const double handleSize = 7;  // pixels
const double edgeReach = 4;   // pixels either side of a band's lower edge

// The caption on each band's tag in the gutter; a kind not listed gives an empty caption.
QString bandCaption(const Band &band)
{
    switch (band.kind) {
    case BandKind::ReportTitle: return QStringLiteral("报表标题");
    case BandKind::PageHeader: return QStringLiteral("页眉");
    case BandKind::MasterData: return QStringLiteral("主数据");
    case BandKind::PageFooter: return QStringLiteral("页脚");
    case BandKind::Summary: return QStringLiteral("报表合计");
    }
    return {};
}

// Sample data for a barcode whose field gives nothing it can encode.
QString demoData(Symbology symbology)
{
    // EAN-8 gets an 8-digit sample, every other symbology the 13-digit one.
    switch (symbology) {
    case Symbology::Ean8: return QStringLiteral("96385074");
    default: return QStringLiteral("6901234567892");
    }
}

} // namespace

// Keys start at 1 because the document treats 0 as never merging; one counter for every canvas
// keeps their keys apart.
int DesignCanvas::s_nextMergeKey = 1;

DesignCanvas::DesignCanvas(DesignDocument &document, const DataRows &sample, QWidget *parent)
    : QWidget(parent), m_document(document), m_sample(sample)
{
    setObjectName(QStringLiteral("designCanvas"));
    // Strong focus, together with setFocus() on each press, lets arrow keys and Delete reach
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    // Tracking runs mouseMoveEvent with no button held, for the cursor hints and the position
    // signal.
    setMouseTracking(true);
    setAcceptDrops(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
    // A change may alter the page size or band heights, so the size hint is recomputed and the
    // widget resized before repainting.
    connect(&m_document, &DesignDocument::changed, this, [this] {
        updateGeometry();
        resize(sizeHint());
        update();
    });
    resize(sizeHint());
}

QString DesignCanvas::fieldMimeType()
{
    return QStringLiteral("application/x-bq-report-field");
}

void DesignCanvas::setZoom(double zoom)
{
    // The zoom stays between a quarter and eight times.
    m_zoom = qBound(0.25, zoom, 8.0);
    updateGeometry();
    resize(sizeHint());
    update();
}

double DesignCanvas::pixelsPerMm() const
{
    // E.g. zoom 1 at 96 dpi gives about 3.78 pixels to the millimetre.
    return m_zoom * logicalDpiX() / 25.4;
}

QPoint DesignCanvas::pageOrigin() const
{
    return {gutter, border};
}

QPointF DesignCanvas::toMm(QPointF pixel) const
{
    // The inverse of toPixel(); both measure millimetres from the paper's top-left corner, not
    // from the margin.
    return (pixel - QPointF(pageOrigin())) / pixelsPerMm();
}

QPointF DesignCanvas::toPixel(QPointF mm) const
{
    return QPointF(pageOrigin()) + mm * pixelsPerMm();
}

// Tall enough for the paper or for all bands plus the bottom margin, whichever is more, so bands
// higher than the page stay reachable; e.g. 297 mm paper at 3.78 px/mm is 1123 pixels plus two
// borders.
QSize DesignCanvas::sizeHint() const
{
    const Page &page = m_document.page();
    const double bandsBottom = m_document.bandTop(int(page.bands.size())) + page.bottomMargin;
    const double height = qMax(page.height, bandsBottom);
    return QSize(gutter + qCeil(page.width * pixelsPerMm()) + border, border * 2 + qCeil(height * pixelsPerMm()));
}

QString DesignCanvas::shownText(const QString &text, const QString &format, bool fillFields) const
{
    // Without fillFields, or with no sample rows, the text shows as written; otherwise fields are
    // filled from the sample through a prepared report built only for this call.
    if (!fillFields || m_sample.rows.isEmpty())
        return text;
    PreparedReport probe;
    probe.report = m_document.report();
    probe.data = m_sample;
    return expandFields(text, probe, 0, 0, format);
}

void DesignCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Page &page = m_document.page();
    const double perMm = pixelsPerMm();
    const QRectF paper(toPixel({0, 0}), QSizeF(page.width, page.height) * perMm);
    // A shadow 3 pixels down and right, under the white paper.
    painter.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 60));
    painter.fillRect(paper, Qt::white);

    // The grid, where its points stand apart enough to help.
    const double step = m_document.gridStep();
    // Grid points less than 5 pixels apart are not drawn at all; e.g. a 1 mm step at 3.78 px/mm
    // shows nothing below zoom 1.33.
    if (step * perMm >= 5) {
        painter.setPen(QColor(190, 190, 205));
        for (double x = 0; x <= page.width; x += step)
            for (double y = 0; y <= page.height; y += step)
                painter.drawPoint(toPixel({x, y}));
    }
    QPen margin(QColor(120, 150, 210), 1, Qt::DashLine);
    painter.setPen(margin);
    painter.drawRect(QRectF(toPixel({page.leftMargin, page.topMargin}),
                            QSizeF(page.width - page.leftMargin - page.rightMargin, page.height - page.topMargin - page.bottomMargin) * perMm));

    // Bands, one under the other; each named in the gutter at its top.
    QFont small = font();
    small.setPixelSize(11);
    painter.setFont(small);
    for (int b = 0; b < page.bands.size(); ++b) {
        const Band &band = page.bands.at(b);
        const double top = m_document.bandTop(b);
        const QRectF area(toPixel({page.leftMargin, top}), QSizeF(page.width - page.leftMargin - page.rightMargin, band.height) * perMm);
        // Even-numbered bands are tinted and odd ones left clear, so neighbouring bands can be
        // told apart.
        painter.fillRect(area, QColor(245, 248, 255, b % 2 ? 0 : 120));
        painter.setPen(QPen(QColor(90, 120, 190), 1, Qt::DashLine));
        painter.drawLine(area.bottomLeft(), area.bottomRight());
        // The band's kind on a tag as high as the band allows, its name below when there is room.
        const QRectF tag(4, area.top() + 1, gutter - 10, qMax(14.0, qMin(30.0, area.height() - 2)));
        painter.setPen(QColor(150, 165, 200));
        painter.setBrush(QColor(232, 238, 250));
        painter.drawRoundedRect(tag, 3, 3);
        painter.setPen(QColor(40, 60, 110));
        painter.drawText(tag.adjusted(3, 1, -3, -1), Qt::AlignRight | Qt::AlignTop,
                         tag.height() >= 28 ? bandCaption(band) + QLatin1Char('\n') + band.name : bandCaption(band));
    }

    // Objects as they print; a barcode shows the sample row, or a sample of its kind.
    for (const DesignDocument::ObjectRef &ref : m_document.allObjects()) {
        const Object &object = m_document.object(ref);
        const QPointF origin(page.leftMargin, m_document.bandTop(ref.band));
        const bool isBarcode = std::holds_alternative<Barcode>(object.content);
        // Objects other than barcodes show their text unfilled, fields as written; a barcode gets
        // the sample value, and when that is empty or still contains '[' it gets demo data of its
        // symbology so that bars are drawn.
        const FieldFiller fill = [&](const QString &text, const QString &format) {
            if (!isBarcode)
                return shownText(text, format, false);
            const QString sample = shownText(text, format, true);
            return sample.contains(QLatin1Char('[')) || sample.isEmpty() ? demoData(std::get<Barcode>(object.content).symbology) : sample;
        };
        painter.save();
        // The painter is moved to the paper's corner and the band's offset passed as origin, so
        // renderObject works in paper millimetres.
        painter.translate(toPixel({0, 0}));
        renderObject(painter, object, origin, perMm, fill);
        painter.restore();
        // An object with no visible frame, other than a line, gets a dotted grey outline so its
        // box can be seen and picked.
        if (!object.frame.visible && !std::holds_alternative<Line>(object.content)) {
            painter.setPen(QPen(QColor(170, 170, 170), 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(toPixel(m_document.objectRect(ref).topLeft()), m_document.objectRect(ref).size() * perMm));
        }
    }

    // The selection: a frame round each object, handles round a single one.
    const QList<DesignDocument::ObjectRef> selected = m_document.selection();
    painter.setBrush(Qt::NoBrush);
    for (const DesignDocument::ObjectRef &ref : selected) {
        const QRectF r(toPixel(m_document.objectRect(ref).topLeft()), m_document.objectRect(ref).size() * perMm);
        painter.setPen(QPen(QColor(0, 120, 215), 1));
        painter.drawRect(r.adjusted(-1, -1, 1, 1));
        // Handles appear only for a single selection, matching handleAt(), which resizes only one
        // object.
        if (selected.size() == 1) {
            painter.setBrush(QColor(0, 120, 215));
            for (const QRectF &handle : handleRects(r))
                painter.drawRect(handle);
            painter.setBrush(Qt::NoBrush);
        }
    }
    if (m_drag == Drag::RubberBand) {
        painter.setPen(QPen(QColor(0, 120, 215), 1, Qt::DashLine));
        painter.setBrush(QColor(0, 120, 215, 40));
        painter.drawRect(m_rubberBand.normalized());
    }
}

// Eight handles clockwise from the top-left: 0 top-left, 1 top, 2 top-right, 3 right, 4
// bottom-right, 5 bottom, 6 bottom-left, 7 left; mouseMoveEvent reads which edges move from these
// indexes.
QList<QRectF> DesignCanvas::handleRects(const QRectF &r) const
{
    const QPointF points[] = {r.topLeft(), QPointF(r.center().x(), r.top()), r.topRight(), QPointF(r.right(), r.center().y()),
                              r.bottomRight(), QPointF(r.center().x(), r.bottom()), r.bottomLeft(), QPointF(r.left(), r.center().y())};
    QList<QRectF> handles;
    for (const QPointF &p : points)
        handles << QRectF(p.x() - handleSize / 2, p.y() - handleSize / 2, handleSize, handleSize);
    return handles;
}

// Each handle is hit within 2 extra pixels round it.
int DesignCanvas::handleAt(QPointF pixel) const
{
    if (m_document.selection().size() != 1)
        return -1;
    const QRectF mm = m_document.objectRect(m_document.selection().first());
    const QList<QRectF> handles = handleRects(QRectF(toPixel(mm.topLeft()), mm.size() * pixelsPerMm()));
    for (int h = 0; h < handles.size(); ++h)
        if (handles.at(h).adjusted(-2, -2, 2, 2).contains(pixel))
            return h;
    return -1;
}

// A band's lower edge is hit within edgeReach pixels above or below it, and only right of the
// gutter.
int DesignCanvas::bandEdgeAt(QPointF pixel) const
{
    const Page &page = m_document.page();
    for (int b = 0; b < page.bands.size(); ++b) {
        const double edge = toPixel({0, m_document.bandTop(b) + page.bands.at(b).height}).y();
        if (qAbs(pixel.y() - edge) <= edgeReach && pixel.x() >= toPixel({0, 0}).x())
            return b;
    }
    return -1;
}

void DesignCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus();
    const QPointF pixel = event->position();
    m_pressMm = toMm(pixel);
    // A new key on each press keeps one drag from merging into the one before.
    m_mergeKey = s_nextMergeKey++;
    // Handles are tried first, so a handle lying over another object still resizes the selected
    // one.
    m_handle = handleAt(pixel);
    if (m_handle >= 0) {
        m_drag = Drag::Resize;
        m_startRect = m_document.objectRect(m_document.selection().first());
        return;
    }
    const DesignDocument::ObjectRef hit = m_document.objectAt(m_pressMm);
    // An edge counts only where no object lies, so an object on a band's lower edge takes the
    // click.
    if (hit.band < 0 && (m_band = bandEdgeAt(pixel)) >= 0) {
        m_drag = Drag::BandHeight;
        m_startBandHeight = m_document.page().bands.at(m_band).height;
        return;
    }
    if (hit.band >= 0) {
        // Shift toggles the object and starts no drag.
        if (event->modifiers() & Qt::ShiftModifier) {
            m_document.toggleSelected(hit);
            m_drag = Drag::None;
            return;
        }
        // Pressing an object that is already selected keeps the whole selection, so several
        // objects can be dragged together.
        if (!m_document.selection().contains(hit))
            m_document.select({hit});
        m_drag = Drag::Move;
        m_startRect = m_document.objectRect(m_document.selection().first());
        return;
    }
    // Empty space starts a rubber band; without Shift the selection is cleared now, with Shift the
    // release adds to it.
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_document.select({});
    m_drag = Drag::RubberBand;
    m_rubberBand = QRectF(pixel, pixel);
}

void DesignCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF mm = toMm(event->position());
    Q_EMIT mousePositionChanged(mm);
    // The cursor hints follow the same order as a press: handle first, then a band edge where no
    // object lies.
    if (m_drag == Drag::None) {
        if (handleAt(event->position()) >= 0)
            setCursor(Qt::SizeAllCursor);
        else if (m_document.objectAt(mm).band < 0 && bandEdgeAt(event->position()) >= 0)
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
        return;
    }
    const QPointF delta = mm - m_pressMm;
    switch (m_drag) {
    case Drag::Move: {
        // The first selected object's corner lands on the grid; the others keep their places to it.
        const QPointF wanted(m_document.snapped(m_startRect.left() + delta.x()), m_document.snapped(m_startRect.top() + delta.y()));
        const QPointF now = m_document.objectRect(m_document.selection().first()).topLeft();
        // The move is the difference from where the object stands now, since earlier moves of this
        // drag are already applied; an unchanged position makes no call, so no empty steps enter
        // the history.
        if (wanted != now)
            m_document.moveSelection(wanted - now, m_mergeKey);
        break;
    }
    case Drag::Resize: {
        QRectF r = m_startRect;
        // Corner handles move two edges and side handles one; each moved edge is snapped and
        // stopped at the opposite edge, so the box narrows to zero instead of turning over.
        const bool left = m_handle == 0 || m_handle == 6 || m_handle == 7;
        const bool right = m_handle >= 2 && m_handle <= 4;
        const bool top = m_handle <= 2;
        const bool bottom = m_handle >= 4 && m_handle <= 6;
        if (left)
            r.setLeft(qMin(m_document.snapped(m_startRect.left() + delta.x()), r.right()));
        if (right)
            r.setRight(qMax(m_document.snapped(m_startRect.right() + delta.x()), r.left()));
        if (top)
            r.setTop(qMin(m_document.snapped(m_startRect.top() + delta.y()), r.bottom()));
        if (bottom)
            r.setBottom(qMax(m_document.snapped(m_startRect.bottom() + delta.y()), r.top()));
        if (r != m_document.objectRect(m_document.selection().first()))
            m_document.setObjectRect(m_document.selection().first(), r, m_mergeKey);
        break;
    }
    case Drag::BandHeight: {
        // Snapped, then held at 1 mm as the document does.
        const double height = qMax(1.0, m_document.snapped(m_startBandHeight + delta.y()));
        if (height != m_document.page().bands.at(m_band).height)
            m_document.setBandHeight(m_band, height, m_mergeKey);
        break;
    }
    case Drag::RubberBand:
        // The rubber band stays in pixels until release.
        m_rubberBand.setBottomRight(event->position());
        update();
        break;
    case Drag::None:
        break;
    }
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_drag == Drag::RubberBand) {
        // Pixels turn into millimetres here; objectsIn() normalizes the rectangle, so dragging up
        // or left works, and Shift adds to the selection held before.
        const QRectF mm(toMm(m_rubberBand.topLeft()), toMm(m_rubberBand.bottomRight()));
        QList<DesignDocument::ObjectRef> picked = (event->modifiers() & Qt::ShiftModifier) ? m_document.selection()
                                                                                          : QList<DesignDocument::ObjectRef>();
        for (const DesignDocument::ObjectRef &ref : m_document.objectsIn(mm))
            if (!picked.contains(ref))
                picked << ref;
        m_document.select(picked);
    }
    m_drag = Drag::None;
    update();
}

void DesignCanvas::keyPressEvent(QKeyEvent *event)
{
    QPointF step;
    // Ctrl moves by 0.1 mm, otherwise by one grid step; with no merge key each press is its own
    // step, and Shift resizes instead of moving.
    const double distance = (event->modifiers() & Qt::ControlModifier) ? 0.1 : m_document.gridStep();
    switch (event->key()) {
    case Qt::Key_Left: step = {-distance, 0}; break;
    case Qt::Key_Right: step = {distance, 0}; break;
    case Qt::Key_Up: step = {0, -distance}; break;
    case Qt::Key_Down: step = {0, distance}; break;
    case Qt::Key_Delete:
        m_document.deleteSelection();
        return;
    default:
        // Other keys go to the base class.
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->modifiers() & Qt::ShiftModifier)
        m_document.resizeSelection(QSizeF(step.x(), step.y()));
    else
        m_document.moveSelection(step);
}

void DesignCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(fieldMimeType()))
        event->acceptProposedAction();
}

void DesignCanvas::dropEvent(QDropEvent *event)
{
    // An empty field is refused; otherwise the field and the drop point in page millimetres go out
    // by signal, leaving what to create to its receiver.
    const QString field = QString::fromUtf8(event->mimeData()->data(fieldMimeType()));
    if (field.isEmpty())
        return;
    event->acceptProposedAction();
    Q_EMIT fieldDropped(field, toMm(event->position()));
}
