#pragma once

#include <QList>
#include <QRectF>
#include <QWidget>

class QPainter;
struct PreparedReport;

// The prepared pages one under the other at a zoom; 1.0 shows them at their true size.
class PageView : public QWidget {
    Q_OBJECT
public:
    explicit PageView(QWidget *parent = nullptr);

    void setReport(const PreparedReport *prepared);
    void setZoom(double zoom);
    // The printer whose dots barcodes are shown on, as it will print them (0: unknown, shown
    // as a 300 dpi printer prints them).
    void setBarcodeDotsPerInch(int dotsPerInch);
    int barcodeDotsPerInch() const { return m_barcodeDotsPerInch; }
    double zoom() const { return m_zoom; }
    int pageTop(int page) const;      // in this widget's pixels
    int pageAt(int y) const;
    // Marks boxes (mm on the page) of one page, such as what a search found; none: no mark.
    void setHighlight(int page, const QList<QRectF> &boxes);
    int highlightedPage() const { return m_highlightPage; }
    QList<QRectF> highlightedBoxes() const { return m_highlight; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double pixelsPerMm() const;
    void drawLabelPositions(QPainter &painter, int page) const;

    const PreparedReport *m_prepared = nullptr;
    double m_zoom = 1.0;
    int m_barcodeDotsPerInch = 300;
    int m_highlightPage = -1;
    QList<QRectF> m_highlight;
};
