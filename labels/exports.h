#pragma once

#include "preparedreport.h"

#include <QByteArray>
#include <QImage>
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
QImage image(const PreparedReport &prepared, int pageIndex, int dotsPerInch);
// Pictures named after `path`: run.png gives run-1.png, run-2.png ...; returns the names.
QStringList images(const PreparedReport &prepared, const QString &path, int dotsPerInch);
// A workbook with the texts of each page in rows and columns as they stand on the page.
void xlsx(const PreparedReport &prepared, const QString &path);

} // namespace Exports
