#pragma once

#include <QByteArray>
#include <QList>

// Joins PDF documents as Qt's PDF writer writes them (one cross-reference table, one flat
// page tree) into one document with the pages of all, in order. The first document's
// catalogue and information are kept. Throws ReportError on a document of another shape.
//
// Why our own and not a general PDF library: the parts joined are always fresh from Qt's
// writer, and joining the parts of 1,000 labels took libqpdf about 75 ms of CPU against
// about 20 ms here, enough to put a 1,000-label export over its 0.3 s (bq-bench `render`
// measures both). A part of another shape (a later Qt writing differently) is refused, and
// the export then draws the whole run as one part instead of failing.
QByteArray joinPdfDocuments(const QList<QByteArray> &documents);
