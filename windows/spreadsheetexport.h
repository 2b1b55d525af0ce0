#pragma once

#include "gridcolumn.h"
#include "gridexport.h"

#include <QElapsedTimer>
#include <QList>

class QStatusBar;
class QTableView;

// What the windows share of the exports to a spreadsheet program.

// The grid's columns from `first` on that are not hidden, in the order the grid shows them.
QList<ExportColumn> visibleColumns(const QTableView *grid, const QList<GridColumn> &columns, int first);

// One export into a new workbook of Excel: `work` fills its worksheet with the progress
// in `bar`, and the workbook goes to Excel however the work ends (what was written
// stays). When Excel is not installed the operator is told so and nothing is done.
void exportToExcel(ExcelConnectors &excel, QStatusBar *bar, const QString &title,
                   const std::function<void(Worksheet &, const ExportProgress &)> &work);

// Runs an export's `work` with its progress in `bar`; then what it built goes to the
// spreadsheet program, however the work ended (what was written stays).
void exportWithProgress(SpreadsheetApplication &program, QStatusBar *bar, const QString &title,
                        const std::function<void(const ExportProgress &)> &work);


// The records done so far, in the window's status bar while an export runs; the message
// goes when the export ends, however it ends.
class ExportStatus {
public:
    explicit ExportStatus(QStatusBar *bar);
    ~ExportStatus();
    ExportProgress progress();

private:
    QStatusBar *m_bar;
    QElapsedTimer m_sincePaint;
};
