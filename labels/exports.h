#pragma once

#include "preparedreport.h"

#include <QByteArray>
#include <QImage>
#include <QPageLayout>
#include <QList>
#include <QString>

// The prepared pages written to files: one PDF (fonts embedded, text searchable), or one
// picture per page. Throws ReportError when a file cannot be written.
namespace Exports {

// Joins the PDF documents of a long run's parts into one; throws ReportError on a part it
// cannot read.
using PdfJoiner = QByteArray (*)(const QList<QByteArray> &documents);

// Drawn for a printer of `dotsPerInch`: barcodes' bars fall on that printer's dots. A long
// run is drawn in parts joined by `join`; when it refuses them, the run is drawn as one.
void pdf(const PreparedReport &prepared, const QString &path, int dotsPerInch = 300, PdfJoiner join = nullptr);
// The paper a page is printed on, from its edge (no margins).
QPageLayout paperOf(const PreparedReport &prepared, int pageIndex);
// The pages as a PDF document in memory, as a print job sends them: drawn for a printer of
// `dotsPerInch`, each page on its own paper, or every page on `paper` when it is valid (the
// paper chosen in the print dialog), from the paper's top left corner.
QByteArray pdfForPrinter(const PreparedReport &prepared, int dotsPerInch, const QPageLayout &paper = {});
QImage image(const PreparedReport &prepared, int pageIndex, int dotsPerInch);
// Pictures named after `path`: run.png gives run-1.png, run-2.png ...; returns the names.
QStringList images(const PreparedReport &prepared, const QString &path, int dotsPerInch);
// A workbook with the texts of each page in rows and columns as they stand on the page.
void xlsx(const PreparedReport &prepared, const QString &path);

} // namespace Exports
