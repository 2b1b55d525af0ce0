#pragma once

#include "designdocument.h"
#include "preparedreport.h"

#include <QWidget>

// The design page at its true size times the zoom: margins, the grid, the bands one under
// the other with their names in the gutter on the left, the objects as they print (texts
// show their fields, barcodes the sample row's), and the selection with its handles.
//
// The mouse selects (click, Shift+click, a rubber band over empty page), moves the
// selection, resizes a single object by its handles and a band by its lower edge; the
// arrow keys move the selection by a grid step (Ctrl: 0.1 mm) and with Shift resize it.
// A field dragged from the field list lands where it is dropped.
class DesignCanvas : public QWidget {
    Q_OBJECT
public:
    DesignCanvas(DesignDocument &document, const DataRows &sample, QWidget *parent = nullptr);

    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    double pixelsPerMm() const;
    QPointF toMm(QPointF pixel) const;      // on the design page
    QPointF toPixel(QPointF mm) const;
    QPoint pageOrigin() const;              // where the page's top left corner is drawn
    QSize sizeHint() const override;

    // The MIME type of a field dragged from the field list: its text is the field's name.
    static QString fieldMimeType();

Q_SIGNALS:
    void fieldDropped(const QString &field, QPointF mm);
    void mousePositionChanged(QPointF mm);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    enum class Drag { None, Move, Resize, BandHeight, RubberBand };
    // Handles of a single selection: 0 top left, clockwise to 7 left.
    int handleAt(QPointF pixel) const;
    QList<QRectF> handleRects(const QRectF &objectPixels) const;
    int bandEdgeAt(QPointF pixel) const;   // the band whose lower edge is under the pointer
    QString shownText(const QString &text, const QString &format, bool fillFields) const;

    DesignDocument &m_document;
    DataRows m_sample;
    double m_zoom = 1.0;

    Drag m_drag = Drag::None;
    QPointF m_pressMm;
    QRectF m_startRect;        // the dragged object, or the first selected one, as it was
    int m_handle = -1;
    int m_band = -1;
    double m_startBandHeight = 0;
    QRectF m_rubberBand;       // pixels
    int m_mergeKey = 0;
    static int s_nextMergeKey;
};
