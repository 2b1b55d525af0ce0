/*
 * Builds the fixed list of label stocks: an A4 entry carries its label size and a sheet layout of
 * columns, rows, left and top offsets and the pitch from one label to the next; a roll carries
 * only its size, which also names it, and an empty layout.
 */
#include "labelstocks.h"

namespace {

LabelStock a4(const char *name, double width, double height, int columns, int rows, double left, double top, double hPitch,
              double vPitch)
{
    ReportModel::SheetLayout sheet;
    sheet.columns = columns;
    sheet.rows = rows;
    sheet.left = left;
    sheet.top = top;
    sheet.horizontalPitch = hPitch;
    sheet.verticalPitch = vPitch;
    return {QString::fromUtf8(name), width, height, sheet};
}

LabelStock roll(double width, double height)
{
    return {QStringLiteral("卷装 %1 × %2 mm").arg(width).arg(height), width, height, {}};
}

} // namespace

const QList<LabelStock> &labelStocks()
{
    // Built on the first call and kept; every caller gets the same list.
    static const QList<LabelStock> stocks{
        a4("A4 65 张（38.1 × 21.2 mm）", 38.1, 21.2, 5, 13, 4.7, 10.7, 40.6, 21.2),
        a4("A4 40 张（52.5 × 29.7 mm）", 52.5, 29.7, 4, 10, 0, 0, 52.5, 29.7),
        a4("A4 24 张（70 × 37 mm）", 70, 37, 3, 8, 0, 0.5, 70, 37),
        a4("A4 21 张（70 × 42.3 mm）", 70, 42.3, 3, 7, 0, 0.45, 70, 42.3),
        a4("A4 14 张（99.1 × 38.1 mm）", 99.1, 38.1, 2, 7, 4.65, 15.15, 101.6, 38.1),
        roll(60, 40), roll(50, 30), roll(40, 30), roll(70, 50), roll(100, 50),
    };
    return stocks;
}
