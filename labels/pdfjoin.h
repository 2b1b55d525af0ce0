#pragma once

#include <QByteArray>
#include <QList>

// Joins PDF documents as Qt's PDF writer writes them (one cross-reference table, one flat
// page tree) into one document with the pages of all, in order. The first document's
// catalogue and information are kept. Throws ReportError on a document of another shape.
QByteArray joinPdfDocuments(const QList<QByteArray> &documents);
