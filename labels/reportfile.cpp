/*
 * Turns a report template into XML text and back. Writer walks a Report in order (print options,
 * preview options, script, then each page with its optional sheet, bands and objects), putting
 * values in attributes and text, barcode data, pictures and HTML in element content. Reader reads
 * the same shape, checks each number against a range and each word against the tables below, and
 * throws ReportError with the line and column at the first problem, so a read gives a whole Report
 * or nothing. Missing attributes take the model's defaults.
 */
#include "reportfile.h"

#include "numberformat.h"
#include "reporterror.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

using namespace ReportModel;

namespace {

// Limits that keep a damaged or hostile file from exhausting the machine.
const double largestLength = 5000;   // mm
// Counted across all pages and bands of one file, not per band.
const int mostObjects = 20000;
// Compared with the length of the base64 text, before decoding.
const qsizetype largestPicture = 16 * 1024 * 1024;

template <typename E>
struct Names {
    E value;
    const char *name;
};

const Names<HAlign> hAligns[] = {{HAlign::Left, "left"}, {HAlign::Centre, "center"}, {HAlign::Right, "right"}};
const Names<VAlign> vAligns[] = {{VAlign::Top, "top"}, {VAlign::Centre, "center"}, {VAlign::Bottom, "bottom"}};
// Writing a value that has no row in its table puts out the table's first name (see nameOf), so
// each enum value needs a row here for it to survive a save.
const Names<Symbology> symbologies[] = {{Symbology::Ean13, "ean13"},     {Symbology::Ean8, "ean8"},
                                        {Symbology::Code128, "code128"}, {Symbology::Code39, "code39"},
                                        {Symbology::QrCode, "qr"},       {Symbology::DataMatrix, "datamatrix"}};
const Names<BandKind> bandKinds[] = {{BandKind::ReportTitle, "reporttitle"}, {BandKind::PageHeader, "pageheader"},
                                     {BandKind::MasterData, "masterdata"},   {BandKind::PageFooter, "pagefooter"},
                                     {BandKind::Summary, "summary"}};

// A linear search; a value with no row falls back to the first entry's name rather than failing.
template <typename E, size_t N>
const char *nameOf(const Names<E> (&names)[N], E value)
{
    for (const auto &n : names)
        if (n.value == value)
            return n.name;
    return names[0].name;
}

// Invalid colours become an empty string, which Reader::color reads back as its fallback; valid
// ones are #AARRGGBB, e.g. opaque black is #ff000000.
QString colorText(const QColor &color)
{
    return color.isValid() ? color.name(QColor::HexArgb) : QString();
}

class Writer {
public:
    explicit Writer(QByteArray *out) : x(out) { x.setAutoFormatting(true); }

    void report(const Report &r)
    {
        x.writeStartDocument();
        x.writeStartElement(QStringLiteral("report"));
        // Reader refuses any file whose version differs from formatVersion.
        x.writeAttribute(QStringLiteral("version"), QString::number(ReportFile::formatVersion));
        x.writeEmptyElement(QStringLiteral("printoptions"));
        attr("copies", r.printOptions.copies);
        flag("collate", r.printOptions.collate);
        x.writeAttribute(QStringLiteral("printer"), r.printOptions.printer);
        flag("showdialog", r.printOptions.showDialog);
        x.writeEmptyElement(QStringLiteral("previewoptions"));
        flag("outline", r.previewOptions.outlineVisible);
        attr("outlinewidth", r.previewOptions.outlineWidth);
        flag("outlineexpanded", r.previewOptions.outlineExpanded);
        attr("pagesincache", r.previewOptions.pagesInCache);
        x.writeTextElement(QStringLiteral("script"), r.script);
        for (const Page &p : r.pages)
            page(p);
        x.writeEndElement();
        x.writeEndDocument();
    }

private:
    // Up to ten significant digits in the shortest form: 63.5 stays 63.5, 1/3 becomes
    // 0.3333333333, and an int such as 9999 is written as 9999.
    void attr(const char *name, double value) { x.writeAttribute(QString::fromLatin1(name), QString::number(value, 'g', 10)); }
    // Flags are 0 or 1 because Reader::boolean reads them through integer() in the range 0 to 1.
    void flag(const char *name, bool value) { x.writeAttribute(QString::fromLatin1(name), value ? QStringLiteral("1") : QStringLiteral("0")); }
    void text(const char *name, const QString &value) { x.writeAttribute(QString::fromLatin1(name), value); }

    void page(const Page &p)
    {
        x.writeStartElement(QStringLiteral("page"));
        text("name", p.name);
        attr("width", p.width);
        attr("height", p.height);
        attr("left", p.leftMargin);
        attr("top", p.topMargin);
        attr("right", p.rightMargin);
        attr("bottom", p.bottomMargin);
        flag("landscape", p.landscape);
        attr("paper", p.paper);
        // Only a real sheet is written; a page without one has no sheet element and reads back
        // with no columns, as a roll.
        if (p.sheet.isSheet()) {
            x.writeEmptyElement(QStringLiteral("sheet"));
            attr("columns", p.sheet.columns);
            attr("rows", p.sheet.rows);
            attr("paperwidth", p.sheet.paperWidth);
            attr("paperheight", p.sheet.paperHeight);
            attr("left", p.sheet.left);
            attr("top", p.sheet.top);
            attr("hpitch", p.sheet.horizontalPitch);
            attr("vpitch", p.sheet.verticalPitch);
        }
        for (const Band &b : p.bands) {
            x.writeStartElement(QStringLiteral("band"));
            text("kind", QString::fromLatin1(nameOf(bandKinds, b.kind)));
            text("name", b.name);
            attr("height", b.height);
            if (!b.dataSet.isEmpty())
                text("dataset", b.dataSet);
            for (const Object &o : b.objects)
                object(o);
            x.writeEndElement();
        }
        x.writeEndElement();
    }

    void object(const Object &o)
    {
        // Indexed by the variant's alternative, so this list has to follow the order of
        // ReportModel::Content: Text, Barcode, Line, Rectangle, Picture, RichText. Reader::object
        // maps the same words back.
        const char *kinds[] = {"text", "barcode", "line", "rect", "picture", "richtext"};
        x.writeStartElement(QString::fromLatin1(kinds[o.content.index()]));
        text("name", o.name);
        attr("x", o.box.x());
        attr("y", o.box.y());
        attr("width", o.box.width());
        attr("height", o.box.height());
        if (o.frame.visible) {
            attr("frame", o.frame.width);
            text("framecolor", colorText(o.frame.color));
        }
        if (o.fill.isValid())
            text("fill", colorText(o.fill));
        if (const auto *t = std::get_if<Text>(&o.content)) {
            text("font", t->fontFamily);
            attr("size", t->fontSize);
            flag("bold", t->bold);
            flag("italic", t->italic);
            text("color", colorText(t->color));
            text("halign", QString::fromLatin1(nameOf(hAligns, t->hAlign)));
            text("valign", QString::fromLatin1(nameOf(vAligns, t->vAlign)));
            flag("wordwrap", t->wordWrap);
            flag("autoshrink", t->autoShrink);
            if (!t->format.isEmpty())
                text("format", t->format);
            // Text, barcode data and HTML go as escaped characters, which Reader takes back with
            // readElementText; markup inside them stays text.
            x.writeCharacters(t->text);
        } else if (const auto *b = std::get_if<Barcode>(&o.content)) {
            text("type", QString::fromLatin1(nameOf(symbologies, b->symbology)));
            flag("showtext", b->humanReadable);
            // Always written, even when empty, so a file written here never gets the old-template
            // substitution in Reader::object.
            text("fallback", b->fallback);
            x.writeCharacters(b->data);
        } else if (const auto *l = std::get_if<Line>(&o.content)) {
            attr("linewidth", l->width);
            text("color", colorText(l->color));
        } else if (const auto *r = std::get_if<Rectangle>(&o.content)) {
            if (r->fill.isValid())
                text("rectfill", colorText(r->fill));
        } else if (const auto *p = std::get_if<Picture>(&o.content)) {
            // The picture's file bytes as one base64 text run; Reader decodes them strictly.
            x.writeCharacters(QString::fromLatin1(p->image.toBase64()));
        } else if (const auto *h = std::get_if<RichText>(&o.content)) {
            x.writeCharacters(h->html);
        }
        x.writeEndElement();
    }

    QXmlStreamWriter x;
};

// Templates written before a barcode had a fallback: one of the goods' barcode field
// carries the goods' code where the goods have no barcode, as a new one does.
QString codeInPlaceOfBarcode(const QString &data)
{
    // Matches the whole trimmed text only: [dybst."条形码"] or [dybst.条形码] gives [dybst."药品编号"],
    // while the same field with other text around it gives an empty string.
    static const QRegularExpression barcodeField(QStringLiteral("^\\[(\\w+)\\.\"?条形码\"?\\]$"),
                                                 QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = barcodeField.match(data.trimmed());
    return m.hasMatch() ? QStringLiteral("[%1.\"药品编号\"]").arg(m.captured(1)) : QString();
}

class Reader {
public:
    explicit Reader(const QByteArray &xml) : x(xml) {}

    Report report()
    {
        // The first element must be report; anything else, or an empty document, is refused before
        // any field is read.
        if (!x.readNextStartElement() || x.name() != QLatin1String("report"))
            fail(QStringLiteral("不是标签模板文件"));
        // A missing version gives the fallback 0, which number() returns without checking it
        // against 1 to 1000.
        const int version = integer("version", 1, 1000, 0);
        if (version != ReportFile::formatVersion)
            fail(QStringLiteral("模板格式版本 %1 不能识别（本程序读版本 %2）").arg(version).arg(ReportFile::formatVersion));
        Report r;
        // Children may come in any order and may repeat; a later printoptions or previewoptions
        // overwrites the earlier one, and pages are added in file order.
        while (x.readNextStartElement()) {
            if (x.name() == QLatin1String("printoptions")) {
                r.printOptions.copies = integer("copies", 1, 9999, 1);
                r.printOptions.collate = boolean("collate", true);
                r.printOptions.printer = string("printer", QStringLiteral("预设"));
                r.printOptions.showDialog = boolean("showdialog", true);
                // Only attributes are read; skipCurrentElement moves past the element so the loop
                // sees the next sibling.
                x.skipCurrentElement();
            } else if (x.name() == QLatin1String("previewoptions")) {
                r.previewOptions.outlineVisible = boolean("outline", false);
                r.previewOptions.outlineWidth = integer("outlinewidth", 0, 2000, 120);
                r.previewOptions.outlineExpanded = boolean("outlineexpanded", true);
                r.previewOptions.pagesInCache = integer("pagesincache", 1, 100000, 50);
                x.skipCurrentElement();
            } else if (x.name() == QLatin1String("script")) {
                r.script = x.readElementText();
            } else if (x.name() == QLatin1String("page")) {
                r.pages << page();
            } else {
                fail(QStringLiteral("未知的元素“%1”").arg(x.name().toString()));
            }
        }
        // readNextStartElement also returns false on a parse error, so this tells a broken file
        // from its end.
        if (x.hasError())
            fail(x.errorString());
        return r;
    }

private:
    [[noreturn]] void fail(const QString &what)
    {
        // Never returns, which lets choice() end without a return value after its call.
        throw ReportError(QStringLiteral("模板文件有错误（第 %1 行，第 %2 列）：%3").arg(x.lineNumber()).arg(x.columnNumber()).arg(what));
    }

    // An attribute present but empty returns empty, not the fallback; number, color and choice
    // then treat empty as missing.
    QString string(const char *name, const QString &fallback = {})
    {
        const auto a = x.attributes();
        return a.hasAttribute(QString::fromLatin1(name)) ? a.value(QString::fromLatin1(name)).toString() : fallback;
    }

    // Rejects text that is not a number, infinite, NaN or outside [low, high]; the fallback itself
    // is not checked. E.g. width="6000" fails against largestLength, while width="" gives the
    // fallback.
    double number(const char *name, double low, double high, double fallback)
    {
        const QString text = string(name);
        if (text.isEmpty())
            return fallback;
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < low || value > high)
            fail(QStringLiteral("属性 %1=\"%2\" 不是 %3 到 %4 之间的数").arg(QString::fromLatin1(name), text).arg(low).arg(high));
        return value;
    }

    // Accepts whole values in any numeric spelling: "3" and "3.0" give 3, "1e3" gives 1000, and
    // "2.5" passes the range but fails here.
    int integer(const char *name, int low, int high, int fallback)
    {
        const double value = number(name, low, high, fallback);
        if (value != std::floor(value))
            fail(QStringLiteral("属性 %1 应为整数").arg(QString::fromLatin1(name)));
        return int(value);
    }

    bool boolean(const char *name, bool fallback) { return integer(name, 0, 1, fallback ? 1 : 0) == 1; }

    QColor color(const char *name, const QColor &fallback)
    {
        const QString text = string(name);
        if (text.isEmpty())
            return fallback;
        const QColor c = QColor::fromString(text);
        if (!c.isValid())
            fail(QStringLiteral("属性 %1=\"%2\" 不是颜色").arg(QString::fromLatin1(name), text));
        return c;
    }

    template <typename E, size_t N>
    E choice(const char *name, const Names<E> (&names)[N], E fallback)
    {
        const QString text = string(name);
        if (text.isEmpty())
            return fallback;
        for (const auto &n : names)
            if (text == QLatin1String(n.name))
                return n.value;
        fail(QStringLiteral("属性 %1=\"%2\" 不能识别").arg(QString::fromLatin1(name), text));
    }

    // The sheet a page's labels fill: every position on the paper.
    SheetLayout sheet(const Page &label)
    {
        // Columns and rows default to 1, so a sheet element without them is a sheet of one label;
        // a page with no sheet element keeps 0 and is a roll.
        SheetLayout s;
        s.columns = integer("columns", 1, 100, 1);
        s.rows = integer("rows", 1, 100, 1);
        s.paperWidth = number("paperwidth", 1, largestLength, s.paperWidth);
        s.paperHeight = number("paperheight", 1, largestLength, s.paperHeight);
        s.left = number("left", 0, largestLength, s.left);
        s.top = number("top", 0, largestLength, s.top);
        // Pitches default to the label's own size, so neighbouring labels touch.
        s.horizontalPitch = number("hpitch", 0, largestLength, label.width);
        s.verticalPitch = number("vpitch", 0, largestLength, label.height);
        // Example: 3 × 7 labels of 63.5 × 38.1 on A4 with left 7, top 13, pitches 66 and 38.1 put
        // the last at (139, 241.6); 202.5 ≤ 210 and 279.7 ≤ 297, so it holds. An eighth row would
        // end at 317.8 and fail.
        if (!s.holds(label.width, label.height))
            fail(QStringLiteral("标签排不下：%1 × %2 张超出纸张或互相重叠").arg(s.columns).arg(s.rows));
        x.skipCurrentElement();
        return s;
    }

    Page page()
    {
        Page p;
        p.name = string("name", p.name);
        p.width = number("width", 1, largestLength, p.width);
        p.height = number("height", 1, largestLength, p.height);
        p.leftMargin = number("left", 0, largestLength, p.leftMargin);
        p.topMargin = number("top", 0, largestLength, p.topMargin);
        p.rightMargin = number("right", 0, largestLength, p.rightMargin);
        p.bottomMargin = number("bottom", 0, largestLength, p.bottomMargin);
        p.landscape = boolean("landscape", false);
        p.paper = integer("paper", 0, 1000, p.paper);
        // Margins must leave a positive printable area: a 210 mm page with 110 and 100 mm side
        // margins leaves 0 and fails.
        if (p.printable().width() <= 0 || p.printable().height() <= 0)
            fail(QStringLiteral("页边距大于页面"));
        // The page's attributes are read before this loop, since moving to a child changes what
        // x.attributes() returns.
        while (x.readNextStartElement()) {
            if (x.name() == QLatin1String("sheet")) {
                // The label's size from the attributes above must be known before its sheet is
                // checked; a second sheet element replaces the first.
                p.sheet = sheet(p);
                continue;
            }
            if (x.name() != QLatin1String("band"))
                fail(QStringLiteral("页面中只能有区域（band），不能有“%1”").arg(x.name().toString()));
            Band b;
            b.kind = choice("kind", bandKinds, BandKind::MasterData);
            b.name = string("name");
            b.height = number("height", 0, largestLength, b.height);
            b.dataSet = string("dataset");
            while (x.readNextStartElement()) {
                // m_objects counts over the whole file, so 20000 objects spread across many bands
                // still stop the read.
                if (++m_objects > mostObjects)
                    fail(QStringLiteral("对象太多"));
                b.objects << object();
            }
            p.bands << b;
        }
        return p;
    }

    Object object()
    {
        Object o;
        const QString kind = x.name().toString();
        o.name = string("name");
        // Missing coordinates give a 10 × 5 mm box at the band's origin; x and y may be negative,
        // down to minus largestLength.
        o.box = QRectF(number("x", -largestLength, largestLength, 0), number("y", -largestLength, largestLength, 0),
                       number("width", 0, largestLength, 10), number("height", 0, largestLength, 5));
        // A frame of 0 or none means no frame, and the width then keeps the model's default of 0.2
        // mm; framecolor is read either way.
        const double frame = number("frame", 0, 50, 0);
        o.frame.visible = frame > 0;
        if (o.frame.visible)
            o.frame.width = frame;
        o.frame.color = color("framecolor", Qt::black);
        o.fill = color("fill", QColor());
        if (kind == QLatin1String("text")) {
            Text t;
            t.fontFamily = string("font", t.fontFamily);
            t.fontSize = number("size", 1, 500, t.fontSize);
            t.bold = boolean("bold", false);
            t.italic = boolean("italic", false);
            t.color = color("color", Qt::black);
            t.hAlign = choice("halign", hAligns, HAlign::Left);
            t.vAlign = choice("valign", vAligns, VAlign::Top);
            t.wordWrap = boolean("wordwrap", true);
            t.autoShrink = boolean("autoshrink", false);
            t.format = string("format");
            // A bad number format stops the read here with NumberFormat's own message.
            if (const QString problem = NumberFormat::problem(t.format); !problem.isEmpty())
                fail(problem);
            // ErrorOnUnexpectedElement: a child element inside the text is a parse error, which
            // the hasError check at the end reports.
            t.text = x.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            o.content = t;
        } else if (kind == QLatin1String("barcode")) {
            Barcode b;
            b.symbology = choice("type", symbologies, Symbology::Ean13);
            b.humanReadable = boolean("showtext", true);
            // Absent and empty differ here: an explicit fallback="" stays empty, while a file
            // without the attribute gets the code field when its data is the barcode field alone.
            const bool fallbackGiven = x.attributes().hasAttribute(QStringLiteral("fallback"));
            b.fallback = string("fallback");
            b.data = x.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (!fallbackGiven)
                b.fallback = codeInPlaceOfBarcode(b.data);
            o.content = b;
        } else if (kind == QLatin1String("line")) {
            Line l;
            l.width = number("linewidth", 0, 50, l.width);
            l.color = color("color", Qt::black);
            x.skipCurrentElement();
            o.content = l;
        } else if (kind == QLatin1String("rect")) {
            Rectangle r;
            r.fill = color("rectfill", QColor());
            x.skipCurrentElement();
            o.content = r;
        } else if (kind == QLatin1String("picture")) {
            const QString data = x.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            // Checked on the base64 text, which is about a third larger than the bytes it holds,
            // so the decoded picture stays under about 12 MiB.
            if (data.size() > largestPicture)
                fail(QStringLiteral("图片太大"));
            // Abort mode fails on any character outside base64 instead of skipping it; text that
            // is not Latin-1 turns into '?' in toLatin1 and fails too.
            const auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                fail(QStringLiteral("图片数据已损坏"));
            o.content = Picture{*decoded};
        } else if (kind == QLatin1String("richtext")) {
            o.content = RichText{x.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement)};
        } else {
            fail(QStringLiteral("未知的对象“%1”").arg(kind));
        }
        if (x.hasError())
            fail(x.errorString());
        return o;
    }

    QXmlStreamReader x;
    int m_objects = 0;
};

} // namespace

ReportModel::Page ReportModel::newPage()
{
    return Page();
}

ReportModel::Report ReportFile::read(const QByteArray &xml)
{
    return Reader(xml).report();
}

QByteArray ReportFile::write(const ReportModel::Report &report)
{
    QByteArray out;
    Writer(&out).report(report);
    return out;
}
