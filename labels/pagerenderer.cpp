#include "pagerenderer.h"

#include "barcodes.h"
#include "textblock.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QPainter>
#include <QTextDocument>

#include <optional>

using namespace ReportModel;

namespace {

// Drawing happens in hundredths of a millimetre, and every output only differs in the
// scale it sets.
const double unitsPerMm = 100;

QRectF units(const QRectF &mm)
{
    return {mm.x() * unitsPerMm, mm.y() * unitsPerMm, mm.width() * unitsPerMm, mm.height() * unitsPerMm};
}

// Texts are laid out in tenths of a millimetre: their glyphs are then of a size the font
// engine keeps, where at hundredths every glyph would be loaded anew for every text.
const double textUnitsPerMm = 10;

struct FontKey {
    QString family;
    double devicePointSize;
    bool bold;
    bool italic;
    int dotsPerInch;
    bool operator==(const FontKey &) const = default;
};

size_t qHash(const FontKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.family, key.devicePointSize, key.bold, key.italic, key.dotsPerInch);
}

// A font of a text, and whether it is printed in the old way of bold type: a face without
// a bold of its own is printed three times, each a hair to the right of the one before.
// The font engine's own made-up bold is not asked for: at a screen's few pixels to a
// character it runs a character's strokes together (the preview at 100 % showed bold
// names as black blobs), while the overprinted regular face reads at every size alike.
// PDF readers take overprinted text for one, so it stays searchable.
struct PrintFont {
    QFont font;
    bool overprinted = false;
};

// A point size made out for the painter's device, whose resolution turns it back into the
// wanted size in text units, fractions included. Fonts are kept once made: a font made anew
// has to find its face again, and a run of labels asks for the same few fonts on every page.
PrintFont fontFor(const Text &text, double pointSize, const QPaintDevice *device)
{
    const double devicePointSize = qMax(0.1, pointSize * 25.4 / 72 * textUnitsPerMm * 72 / device->logicalDpiY());
    const FontKey key{text.fontFamily, devicePointSize, text.bold, text.italic, device->logicalDpiY()};
    thread_local QHash<FontKey, PrintFont> made;
    auto kept = made.constFind(key);
    if (kept != made.constEnd())
        return *kept;
    QFont font(text.fontFamily);
    font.setPointSizeF(devicePointSize);
    font.setBold(text.bold);
    font.setItalic(text.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    const bool overprinted = text.bold && !QRawFont::fromFont(font).styleName().contains(QLatin1String("Bold"), Qt::CaseInsensitive);
    if (overprinted)
        font.setBold(false);
    return made.insert(key, PrintFont{QFont(font, device), overprinted}).value();
}

int textFlags(const Text &text)
{
    int flags = text.wordWrap ? Qt::TextWordWrap : 0;
    flags |= text.hAlign == HAlign::Left ? Qt::AlignLeft : text.hAlign == HAlign::Centre ? Qt::AlignHCenter : Qt::AlignRight;
    flags |= text.vAlign == VAlign::Top ? Qt::AlignTop : text.vAlign == VAlign::Centre ? Qt::AlignVCenter : Qt::AlignBottom;
    return flags;
}

// Texts that shrink to fit stop at this size, legible from a 203 dpi printer; a longer text
// wraps at it, and what still does not fit is left out, marked by "…".
const double smallestShrunkPoints = 6;

void drawText(QPainter &painter, const QRectF &box, const Text &text, const QString &shown)
{
    painter.save();
    const double toText = textUnitsPerMm / unitsPerMm;
    painter.scale(1 / toText, 1 / toText);
    const QRectF inner(box.x() * toText + 0.5 * textUnitsPerMm, box.y() * toText,
                       box.width() * toText - textUnitsPerMm, box.height() * toText);
    const QPaintDevice *device = painter.device();
    double size = text.fontSize;
    PrintFont font = fontFor(text, size, device);
    // The hairs of overprinted bold type take their room in the box.
    const auto hair = [&](double points) { return font.overprinted ? points * 25.4 / 72 * textUnitsPerMm * 0.022 : 0; };
    const auto laidOut = [&](double points) { return inner.adjusted(0, 0, -2 * hair(points), 0); };
    std::optional<TextBlock> block(std::in_place, shown, font.font, device, laidOut(size), textFlags(text));
    while (text.autoShrink && size > smallestShrunkPoints && !block->fits()) {
        size = qMax(smallestShrunkPoints, size - 0.5);
        font = fontFor(text, size, device);
        block.emplace(shown, font.font, device, laidOut(size), textFlags(text));
    }
    block->markCut();
    painter.setPen(text.color);
    block->draw(painter);
    if (font.overprinted) {
        block->draw(painter, QPointF(hair(size), 0));
        block->draw(painter, QPointF(2 * hair(size), 0));
    }
    painter.restore();
}

// What a barcode object prints: its data, else its fallback.
QString barcodeData(const Barcode &barcode, const FieldFiller &fill)
{
    const QString data = fill(barcode.data, {});
    return data.trimmed().isEmpty() && !barcode.fallback.isEmpty() ? fill(barcode.fallback, {}) : data;
}

// `designing`: the designer's view, where a barcode that cannot take its data is marked.
// `barcodeDotsPerMm`: the printer's dots barcodes fall on; 0 the device's.
void drawObject(QPainter &painter, const Object &object, QPointF bandOrigin, const FieldFiller &fill, bool designing,
                double barcodeDotsPerMm = 0)
{
    const QRectF box = units(object.box.translated(bandOrigin));
    painter.save();
    if (object.fill.isValid())
        painter.fillRect(box, object.fill);
    if (const auto *text = std::get_if<Text>(&object.content)) {
        drawText(painter, box, *text, fill(text->text, text->format));
    } else if (const auto *barcode = std::get_if<Barcode>(&object.content)) {
        const QString data = barcodeData(*barcode, fill);
        if (designing)
            drawDesignedBarcode(painter, box, unitsPerMm, *barcode, data);
        else
            drawBarcode(painter, box, unitsPerMm, *barcode, data, barcodeDotsPerMm);
    } else if (const auto *line = std::get_if<Line>(&object.content)) {
        QPen pen(line->color);
        pen.setWidthF(line->width * unitsPerMm);
        painter.setPen(pen);
        painter.drawLine(box.topLeft(), box.bottomRight());
    } else if (const auto *rect = std::get_if<ReportModel::Rectangle>(&object.content)) {
        if (rect->fill.isValid())
            painter.fillRect(box, rect->fill);
    } else if (const auto *picture = std::get_if<Picture>(&object.content)) {
        const QImage image = QImage::fromData(picture->image);
        if (!image.isNull())
            painter.drawImage(box, image); // scaled into its box, so nothing spills over
    } else if (const auto *rich = std::get_if<RichText>(&object.content)) {
        QTextDocument document;
        QFont base(QStringLiteral("宋体"));
        base.setPixelSize(qRound(10 * 25.4 / 72 * unitsPerMm));
        document.setDefaultFont(base);
        document.setDocumentMargin(0);
        document.setHtml(fill(rich->html, {}));
        document.setTextWidth(box.width());
        painter.translate(box.topLeft());
        painter.setClipRect(QRectF(0, 0, box.width(), box.height())); // a long text stops at its box
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, 0, box.width(), box.height());
        document.documentLayout()->draw(&painter, context);
    }
    painter.restore();
    if (object.frame.visible) {
        painter.save();
        QPen pen(object.frame.color);
        pen.setWidthF(object.frame.width * unitsPerMm);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
        painter.restore();
    }
}

// Each placed band of a page with its text filler.
void forEachBand(const PreparedReport &prepared, int pageIndex,
                 const std::function<void(const Band &band, const PreparedReport::PlacedBand &placed, const FieldFiller &fill)> &visit)
{
    const PreparedReport::PreparedPage &page = prepared.pages.at(pageIndex);
    const Page &layout = prepared.report.pages.at(page.templatePage);
    for (const PreparedReport::PlacedBand &placed : page.bands) {
        const FieldFiller fill = [&](const QString &text, const QString &format) {
            return expandFields(text, prepared, pageIndex, placed.row, format);
        };
        visit(layout.bands.at(placed.band), placed, fill);
    }
}

} // namespace

void renderPage(QPainter &painter, const PreparedReport &prepared, int pageIndex, double pixelsPerMm, int barcodeDotsPerInch)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(pixelsPerMm / unitsPerMm, pixelsPerMm / unitsPerMm);
    const double leftMargin = prepared.pageTemplate(pageIndex).leftMargin;
    forEachBand(prepared, pageIndex, [&](const Band &band, const PreparedReport::PlacedBand &placed, const FieldFiller &fill) {
        for (const Object &object : band.objects)
            drawObject(painter, object, QPointF(leftMargin + placed.left, placed.top), fill, false, barcodeDotsPerInch / 25.4);
    });
    painter.restore();
}

QList<BarcodeAsText> barcodesPrintedAsText(const PreparedReport &prepared)
{
    QList<BarcodeAsText> found;
    for (int page = 0; page < prepared.pages.size(); ++page)
        forEachBand(prepared, page, [&](const Band &band, const PreparedReport::PlacedBand &placed, const FieldFiller &fill) {
            for (const Object &object : band.objects)
                if (const auto *barcode = std::get_if<Barcode>(&object.content)) {
                    const QString data = barcodeData(*barcode, fill);
                    if (const QString reason = barcodePrintedAsText(*barcode, data); !reason.isEmpty())
                        found << BarcodeAsText{placed.row, data.trimmed(), reason};
                }
        });
    return found;
}

void renderObject(QPainter &painter, const Object &object, QPointF bandOrigin, double pixelsPerMm, const FieldFiller &fill)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(pixelsPerMm / unitsPerMm, pixelsPerMm / unitsPerMm);
    drawObject(painter, object, bandOrigin, fill, true);
    painter.restore();
}
