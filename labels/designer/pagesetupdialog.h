#pragma once

#include "reportmodel.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;

// The page of a template: paper (a size of its own or a standard one), width and height,
// orientation and margins, all in millimetres.
class PageSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit PageSetupDialog(const ReportModel::Page &page, QWidget *parent = nullptr);
    void applyTo(ReportModel::Page &page) const;   // what the dialog shows now

private:
    void paperChosen();
    void orientationChosen();

    QComboBox *m_paper;
    QDoubleSpinBox *m_width, *m_height, *m_left, *m_top, *m_right, *m_bottom;
    QComboBox *m_orientation;
};
