#include "barcodes.h"

#include "checkdigit.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QVector>
#include <QtMath>
#include <zint.h>

#include <algorithm>
#include <memory>
#include <new>

using ReportModel::Symbology;

namespace {

// The widest module a linear barcode is given: GS1's largest magnification (200 %) of
// the EAN-13's 0.33 mm module. Wider codes only leave less room for the rest of a label.
const double widestModuleMm = 0.66;
// The smallest text a label prints, as its texts: below it a thermal printer's dots no
// longer make characters out.
const double legiblePoints = 6;
// Bars stand this far (in dots) inside their dots' edges: a rasteriser that blackens every
// dot a shape touches (PostScript's rule, printers' and PDF readers') then blackens no dot
// beside a bar through rounding, and one that samples dot centres is not affected.
const double barInset = 0.05;
// libzint's vector output measures two units to a module.
const double unitsPerModule = 2;

using Symbol = std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)>;

bool isGs1Number(const QString &data, int length)
{
    return data.size() == length && hasGs1CheckDigit(data);
}

bool isMatrix(Symbology symbology)
{
    return symbology == Symbology::QrCode || symbology == Symbology::DataMatrix;
}

int zintSymbology(Symbology symbology)
{
    switch (symbology) {
    case Symbology::Ean13:
    case Symbology::Ean8: return BARCODE_EANX_CHK;
    case Symbology::Code128: return BARCODE_CODE128;
    case Symbology::Code39: return BARCODE_CODE39;
    case Symbology::QrCode: return BARCODE_QRCODE;
    case Symbology::DataMatrix: return BARCODE_DATAMATRIX;
    }
    return BARCODE_CODE128;
}

// Why `symbology` cannot take `data` as it stands; empty when it can.
QString barcodeRefusal(Symbology symbology, const QString &data)
{
    if (data.isEmpty())
        return QStringLiteral("没有条码数据");
    switch (symbology) {
    case Symbology::Ean13:
    case Symbology::Ean8: {
        const int length = symbology == Symbology::Ean13 ? 13 : 8;
        const QString name = symbology == Symbology::Ean13 ? QStringLiteral("EAN-13") : QStringLiteral("EAN-8");
        if (data.size() != length || !std::all_of(data.cbegin(), data.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return QStringLiteral("%1 条码需要 %2 位数字").arg(name).arg(length);
        if (!hasGs1CheckDigit(data))
            return QStringLiteral("%1 条码的校验位不对：最后一位应为 %2").arg(name).arg(gs1CheckDigit(QStringView(data).chopped(1)));
        return {};
    }
    case Symbology::Code128:
        if (std::any_of(data.cbegin(), data.cend(), [](QChar c) { return c.unicode() > 0xff; }))
            return QStringLiteral("Code 128 条码只能含西文字母、数字和符号");
        return {};
    case Symbology::Code39:
        for (const QChar c : data)
            if (!(c >= u'0' && c <= u'9') && !(c >= u'A' && c <= u'Z') && !QStringLiteral(" -.$/+%").contains(c))
                return QStringLiteral("Code 39 条码只能含大写字母、数字、空格和 - . $ / + %");
        return {};
    case Symbology::QrCode:
    case Symbology::DataMatrix: return {};
    }
    return {};
}

// The symbology a printed label uses for `data`, 0 when no barcode carries it.
int printedSymbology(Symbology designed, const QString &data)
{
    if (isMatrix(designed) || barcodeRefusal(designed, data).isEmpty())
        return zintSymbology(designed);
    if (isGs1Number(data, 13) || isGs1Number(data, 8))
        return BARCODE_EANX_CHK;
    if (isGs1Number(data, 12))
        return BARCODE_UPCA_CHK;
    if (barcodeRefusal(Symbology::Code128, data).isEmpty())
        return BARCODE_CODE128;
    return 0;
}

// The encoded symbol with its vector drawing, or null (with the reason in `error` when given).
Symbol encode(int symbology, const QString &data, bool humanReadable, QString *error = nullptr)
{
    Symbol symbol(ZBarcode_Create(), &ZBarcode_Delete);
    if (!symbol)
        throw std::bad_alloc();
    symbol->symbology = symbology;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = humanReadable ? 1 : 0;
    symbol->output_options |= BARCODE_QUIET_ZONES;
    const QByteArray bytes = data.toUtf8();
    int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()));
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (rc >= ZINT_ERROR || !symbol->vector) {
        if (error)
            *error = rc == ZINT_ERROR_TOO_LONG ? QStringLiteral("条码数据太长，放不下") : QStringLiteral("条码数据不能编码");
        return Symbol(nullptr, &ZBarcode_Delete);
    }
    return symbol;
}

// Fonts are kept once made: a font made anew has to find its face again, and a run of
// labels asks for the same few sizes on every label.
QFont humanReadableFont(double pixelSize)
{
    const int size = qMax(1, qRound(pixelSize));
    thread_local QHash<int, QFont> made;
    auto kept = made.constFind(size);
    if (kept != made.constEnd())
        return *kept;
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStretch(QFont::SemiCondensed);
    font.setPixelSize(size);
    return made.insert(size, font).value();
}

// Draws the symbol centred in `box`, on whole dots of the grid `toDevice` maps the painter
// onto (the device's pixels, or a printer's dots). The painter has no rotation.
void drawSymbol(QPainter &painter, const QRectF &box, double unitsPerMm, const zint_symbol &symbol, bool matrix,
                const QTransform &toDevice)
{
    const QTransform toPainter = toDevice.inverted();
    // Dots of a printer other than the device are smoothed onto the device's pixels.
    const bool smoothed = toDevice != painter.deviceTransform();
    const QRectF area = toDevice.mapRect(box);
    const double dotsPerMm = toDevice.m11() * unitsPerMm;
    const zint_vector &vector = *symbol.vector;
    const double across = vector.width / unitsPerModule;
    const double down = vector.height / unitsPerModule;

    int dots = qFloor(area.width() / across);
    if (matrix)
        dots = qMin(dots, qFloor(area.height() / down));
    else
        dots = qMin(dots, qFloor(widestModuleMm * dotsPerMm + 1e-6));
    dots = qMax(1, dots);
    const double unit = dots / unitsPerModule; // device pixels to a vector unit
    const double left = qRound(area.center().x() - vector.width * unit / 2);
    const double top = matrix ? qRound(area.center().y() - vector.height * unit / 2) : qCeil(area.top());
    const double bottom = matrix ? top + vector.height * unit : qFloor(area.bottom());

    // The human-readable text: libzint's size, kept to a legible size when a code has one
    // line of text under it and room for it. EAN and UPC digits keep their size, as they
    // stand between the guard bars.
    QList<const zint_vector_string *> strings;
    for (const zint_vector_string *s = vector.strings; s; s = s->next)
        strings << s;
    const auto textOf = [](const zint_vector_string *s) { return QString::fromUtf8(reinterpret_cast<const char *>(s->text), s->length); };
    double textScale = unit;
    if (strings.size() == 1) {
        const double legible = legiblePoints * 25.4 / 72 * dotsPerMm;
        const double fitting = area.width() / QFontMetricsF(humanReadableFont(100)).horizontalAdvance(textOf(strings.first())) * 100;
        textScale = qMax(unit, qMin(legible, fitting) / strings.first()->fsize);
    }
    double baseline = bottom;
    double barsBottom = bottom;
    double inkTop = 0;
    if (!strings.isEmpty()) {
        double inkBottom = 0;
        for (const zint_vector_string *s : std::as_const(strings)) {
            const QRectF ink = QFontMetricsF(humanReadableFont(s->fsize * textScale)).tightBoundingRect(textOf(s));
            inkBottom = qMax(inkBottom, ink.bottom());
            inkTop = qMax(inkTop, -ink.top());
        }
        baseline = bottom - qCeil(inkBottom) - 1; // a dot for the glyphs' smoothed edges
        barsBottom = baseline - inkTop - qMax(1.0, qRound(inkTop * 0.2) * 1.0);
    }
    // Bars reach from the top to above the text; EAN and UPC guard bars reach on, by
    // libzint's measure, into the text's height.
    double shortest = vector.height;
    double longest = 0;
    for (const zint_vector_rect *r = vector.rectangles; r; r = r->next) {
        shortest = qMin(shortest, double(r->y + r->height));
        longest = qMax(longest, double(r->y + r->height));
    }
    const auto deviceY = [&](double y) {
        if (matrix)
            return top + y * unit;
        if (strings.isEmpty())
            return qRound(top + y / longest * (bottom - top)) * 1.0;
        if (y <= shortest)
            return qRound(top + y / shortest * (barsBottom - top)) * 1.0;
        return qMin(baseline, qRound(barsBottom + (y - shortest) * textScale) * 1.0);
    };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, smoothed);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // All bars in one call: the PDF writer then sets its state once for the symbol, not per bar.
    QVector<QRectF> bars;
    for (const zint_vector_rect *r = vector.rectangles; r; r = r->next) {
        const QRectF bar(QPointF(left + r->x * unit, deviceY(r->y)), QPointF(left + (r->x + r->width) * unit, deviceY(r->y + r->height)));
        bars << toPainter.mapRect(bar.adjusted(barInset, barInset, -barInset, -barInset));
    }
    painter.drawRects(bars);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::black);
    for (const zint_vector_string *s : std::as_const(strings)) {
        const QFont font = humanReadableFont(s->fsize * textScale / toDevice.m22());
        painter.setFont(font);
        const QString label = textOf(s);
        // libzint gives the text's anchor on its baseline: centred, or at its left or right end.
        const double width = QFontMetricsF(font).horizontalAdvance(label);
        const QPointF anchor = toPainter.map(QPointF(left + s->x * unit, baseline));
        const double x = s->halign == 1 ? anchor.x() : s->halign == 2 ? anchor.x() - width : anchor.x() - width / 2;
        painter.drawText(QPointF(x, anchor.y()), label);
    }
    painter.restore();
}

// A text no barcode carries, printed in the barcode's place so the label still names it.
void drawAsText(QPainter &painter, const QRectF &box, double unitsPerMm, const QString &data)
{
    QFont font(QStringLiteral("黑体"));
    font.setPixelSize(qMax(1, qRound(qMin(box.height() / 2, 9 * 25.4 / 72 * unitsPerMm))));
    painter.save();
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, data);
    painter.restore();
}

void drawErrorMark(QPainter &painter, const QRectF &box, const QString &error)
{
    painter.save();
    QPen pen(QColor(200, 0, 0));
    pen.setWidthF(qMax(box.height(), box.width()) / 60);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
    QFont font = painter.font();
    font.setPixelSize(qMax(1, int(box.height() / 6)));
    painter.setFont(font);
    painter.fillRect(QRectF(box.left(), box.center().y() - box.height() / 8, box.width(), box.height() / 4), Qt::white);
    painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, error);
    painter.restore();
}

} // namespace

namespace {

// The symbol a printed page shows for `data`, or null (the reason in `whyNot`).
Symbol printedSymbol(const ReportModel::Barcode &barcode, const QString &data, QString *whyNot = nullptr)
{
    const int symbology = printedSymbology(barcode.symbology, data);
    if (!symbology) {
        if (whyNot)
            *whyNot = barcodeRefusal(Symbology::Code128, data);
        return Symbol(nullptr, &ZBarcode_Delete);
    }
    return encode(symbology, data, barcode.humanReadable, whyNot);
}

} // namespace

void drawBarcode(QPainter &painter, const QRectF &box, double unitsPerMm, const ReportModel::Barcode &barcode, const QString &text,
                 double gridDotsPerMm)
{
    const QString data = text.trimmed();
    if (data.isEmpty())
        return;
    const QTransform toGrid = gridDotsPerMm > 0 ? QTransform::fromScale(gridDotsPerMm / unitsPerMm, gridDotsPerMm / unitsPerMm)
                                                : painter.deviceTransform();
    if (const Symbol symbol = printedSymbol(barcode, data))
        drawSymbol(painter, box, unitsPerMm, *symbol, isMatrix(barcode.symbology), toGrid);
    else
        drawAsText(painter, box, unitsPerMm, data);
}

QString barcodePrintedAsText(const ReportModel::Barcode &barcode, const QString &text)
{
    const QString data = text.trimmed();
    QString whyNot;
    if (data.isEmpty() || printedSymbol(barcode, data, &whyNot))
        return {};
    return whyNot;
}

QString drawDesignedBarcode(QPainter &painter, const QRectF &box, double unitsPerMm, const ReportModel::Barcode &barcode,
                            const QString &text)
{
    const QString data = text.trimmed();
    QString error = barcodeRefusal(barcode.symbology, data);
    const Symbol symbol = error.isEmpty() ? encode(zintSymbology(barcode.symbology), data, barcode.humanReadable, &error)
                                          : Symbol(nullptr, &ZBarcode_Delete);
    if (symbol)
        drawSymbol(painter, box, unitsPerMm, *symbol, isMatrix(barcode.symbology), painter.deviceTransform());
    else
        drawErrorMark(painter, box, error);
    return error;
}
