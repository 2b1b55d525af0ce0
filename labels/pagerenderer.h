#pragma once

#include "preparedreport.h"

#include <functional>

class QPainter;

// A text of a template with its fields filled in (numbers in `format`).
using FieldFiller = std::function<QString(const QString &text, const QString &format)>;

// Draws one prepared page. The painter's origin is the page's top left corner and
// `pixelsPerMm` its scale; printer, PDF, pictures and the preview all draw through here.
// Barcodes fall on the device's dots, or on those of a printer of `barcodeDotsPerInch` when
// given (the preview shows them as that printer prints them).
void renderPage(QPainter &painter, const PreparedReport &prepared, int pageIndex, double pixelsPerMm, int barcodeDotsPerInch = 0);

// A barcode that a page prints as text, since no barcode carries its data.
struct BarcodeAsText {
    int row;          // the data row of its label
    QString data;
    QString reason;
};
QList<BarcodeAsText> barcodesPrintedAsText(const PreparedReport &prepared);

// Draws one object of a band whose top left corner stands at `bandOrigin` (mm on the
// page), its texts filled in by `fill`: the designer draws its page through here, a barcode
// whose symbology cannot take its data marked with the reason.
void renderObject(QPainter &painter, const ReportModel::Object &object, QPointF bandOrigin, double pixelsPerMm,
                  const FieldFiller &fill);
