#pragma once

#include <QByteArray>
#include <QList>

// The parts of a long PDF export joined through libqpdf, which reads any PDF: the general
// way, measured beside the program's own joiner (labels/pdfjoin.h says why it has one).
// Throws ReportError on a document it cannot read.
QByteArray joinPdfDocumentsWithQpdf(const QList<QByteArray> &documents);
