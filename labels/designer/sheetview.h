#pragma once

#include "reportmodel.h"

#include <QWidget>

// The whole sheet of labels, scaled into the widget: the paper and every label position,
// the first one marked. A roll shows its one label.
class SheetView : public QWidget {
    Q_OBJECT
public:
    explicit SheetView(QWidget *parent = nullptr);
    void setSheet(const ReportModel::SheetLayout &sheet, double labelWidth, double labelHeight);
    QSize sizeHint() const override { return {220, 300}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ReportModel::SheetLayout m_sheet;
    double m_labelWidth = 0, m_labelHeight = 0;
};
