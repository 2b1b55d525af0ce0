#pragma once

#include "reportmodel.h"

#include <QRectF>
#include <QString>

class QPainter;

// Barcodes from libzint, drawn on the output device's own dots: every bar, space and
// module is a whole number of the device's pixels wide (a 203 or 300 dpi printer, a
// picture, the preview's screen), so a thermal printer prints each bar at its true width
// without grey edges. `box` is in painter units, `unitsPerMm` of them to a millimetre.
// Linear barcodes keep their quiet zones and a module of at most 0.66 mm (twice the
// EAN-13's nominal module); a box too narrow for one dot per module lets them overflow it.

// A barcode on a printed, previewed or exported page. A linear barcode keeps its designed
// symbology when that takes the data as it stands, else takes the one the data calls for:
// EAN-13, EAN-8 or UPC-A for 13, 8 or 12 digits that end in their check digit, Code 128
// for any other text. Empty data draws nothing; a text that no barcode carries (Chinese)
// is printed as text. A page never shows an error mark.
// `gridDotsPerMm`, when given, lays the bars on the dots of a printer of that resolution
// instead of the device's (the preview: on the screen a barcode then takes the width it will
// have on paper, its bars smoothed), the grid's origin at the painter's.
void drawBarcode(QPainter &painter, const QRectF &box, double unitsPerMm, const ReportModel::Barcode &barcode,
                 const QString &data, double gridDotsPerMm = 0);

// Why a printed page shows `data` as text in place of the barcode (no barcode carries it,
// or it is too long for one); empty when it is drawn as a barcode, or there is nothing.
QString barcodePrintedAsText(const ReportModel::Barcode &barcode, const QString &data);

// The designer's barcode: its designed symbology only. Data that symbology cannot take is
// drawn as a red cross with the reason, which is returned (empty when the barcode was drawn).
QString drawDesignedBarcode(QPainter &painter, const QRectF &box, double unitsPerMm, const ReportModel::Barcode &barcode,
                            const QString &data);
