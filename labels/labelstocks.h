#pragma once

#include "reportmodel.h"

#include <QList>
#include <QString>

// Label stock as shops buy it: A4 sheets of 65, 40, 24, 21 and 14 labels, and the common
// rolls. Choosing one in the designer sets the label's size and its sheet layout.
struct LabelStock {
    QString name;
    double width, height;                  // one label, mm
    ReportModel::SheetLayout sheet;        // no columns: a roll, one label a page
};

const QList<LabelStock> &labelStocks();
