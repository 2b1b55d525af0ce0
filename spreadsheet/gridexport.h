#pragma once

#include "spreadsheetapplication.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <functional>

class Query;

// A grid column as the exports copy it: the field it shows and its title. Each value goes
// over as the field holds it: a number (a price, copies) as a number the spreadsheet can
// compute with, anything else as its exact text; a field without value leaves its cell empty.
struct ExportColumn {
    QString field;
    QString title;
};

// Told after each record: how many are done, of how many.
using ExportProgress = std::function<void(int done, int total)>;

// The three links a window keeps to Excel: the application, and the workbook and
// worksheet of its last export. They are released at the start of the next export;
// Excel itself stays open.
class ExcelConnectors {
public:
    ExcelConnectors();

    // Releases the last export's links, reaches Excel (throws ProgramMissing when it is
    // not installed), shows it with the export window's caption, adds a new workbook and
    // links it and its first worksheet.
    void start();
    Worksheet &worksheet();
    SpreadsheetApplication &application() { return m_application; }

private:
    SpreadsheetApplication m_application;
    Workbook *m_workbook = nullptr;
    Worksheet *m_worksheet = nullptr;
};

// The print list into the worksheet: title in C1, the date and time in E2, the header in
// row 4 (rewritten with every record), the records from row 5, goods code and barcode
// columns (1 and 6) as text, thin borders on every header and data cell. The view is
// left after its last record.
void exportPrintList(Worksheet &sheet, Query &bqqry, const QList<ExportColumn> &columns, const QDateTime &now,
                     const QLocale &locale, const ExportProgress &progress);

// The catalogue view into the worksheet: titles (blanks removed) in row 1, written with
// every record, the records from row 2, no formats.
void exportCatalogue(Worksheet &sheet, Query &spqry, const QList<ExportColumn> &columns, const ExportProgress &progress);

// The catalogue view into a new workbook of WPS, on its sheet "sheet1": titles as they
// are in row 1, written once, the records from row 2. An empty view stops once WPS is
// visible, with no workbook. Returns whether records were exported (and so whether the
// operator is told).
bool exportCatalogueToWps(SpreadsheetApplication &wps, Query &spqry, const QList<ExportColumn> &columns,
                          const ExportProgress &progress);

// E2 of the print-list export: the locale's short date, then, unless the time is
// midnight exactly, a blank and its long time without the time zone.
QString exportDateTime(const QDateTime &now, const QLocale &locale);
