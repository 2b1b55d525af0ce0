#pragma once

#include <QWidget>

// A ruler in millimetres along the top or the left of the design page, following the
// page as it scrolls and zooms; it marks where the pointer is.
class Ruler : public QWidget {
    Q_OBJECT
public:
    explicit Ruler(Qt::Orientation orientation, QWidget *parent = nullptr);

    // `zeroAt`: the pixel of this ruler where the page's 0 mm stands.
    void setScale(double zeroAt, double pixelsPerMm);
    void setMarker(double mm);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation m_orientation;
    double m_zeroAt = 0;
    double m_pixelsPerMm = 1;
    double m_marker = -1;
};
