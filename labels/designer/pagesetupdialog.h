#pragma once

#include "reportmodel.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class SheetView;

// The page of a template: paper (a size of its own or a standard one), width and height,
// orientation and margins, all in millimetres; for labels the stock they are printed on,
// and how the labels stand on a sheet (columns × rows, pitches, sheet margins, paper), the
// whole sheet shown beside. OK waits until the labels stand on the sheet.
class PageSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit PageSetupDialog(const ReportModel::Page &page, QWidget *parent = nullptr);
    void applyTo(ReportModel::Page &page) const;   // what the dialog shows now

private:
    void paperChosen();
    void orientationChosen();
    void stockChosen();
    ReportModel::SheetLayout sheet() const;
    void sheetChanged();

    QComboBox *m_paper, *m_stock;
    QDoubleSpinBox *m_width, *m_height, *m_left, *m_top, *m_right, *m_bottom;
    QComboBox *m_orientation;
    QSpinBox *m_columns, *m_rows;
    QDoubleSpinBox *m_sheetWidth, *m_sheetHeight, *m_sheetLeft, *m_sheetTop, *m_hPitch, *m_vPitch;
    SheetView *m_sheetView;
    QLabel *m_sheetFault;
    QPushButton *m_ok;
};
