#pragma once

#include <QByteArray>
#include <QList>

// Joins PDF documents into one with the pages of all, in order, through libqpdf. The
// first document's catalogue and information are kept; the page streams are copied as
// they are (not decoded and compressed again). Throws ReportError on a document that
// cannot be read; a damaged one is refused, not mended.
QByteArray joinPdfDocuments(const QList<QByteArray> &documents);
