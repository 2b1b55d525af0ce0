/*
 * Lays a report template out over data rows as prepared pages, and fills in the bracketed fields
 * of texts. `prepareReport` first runs `checkFields`, which evaluates every field against a probe
 * report with no row, so a bad name or format throws before any layout. Then, for each template
 * page, it places the title and headers, the master data bands for each row, the summaries and the
 * footers. On a sheet page the labels so made are moved to sheet positions by `putOnSheets`.
 * `expandFields` and `shownTexts` evaluate the fields again when pages are drawn or searched, with
 * the row each band was placed for.
 */
#include "preparedreport.h"

#include "numberformat.h"
#include "replacematches.h"
#include "reporterror.h"
#include "valuetext.h"

#include <QDate>
#include <QRegularExpression>

using namespace ReportModel;

namespace {

const QRegularExpression &fieldPattern()
{
    // Brackets cannot nest: "[Page#]" captures "Page#".
    static const QRegularExpression re(QStringLiteral("\\[([^\\[\\]]+)\\]"));
    return re;
}

const QRegularExpression &dataFieldPattern()
{
    // A data set name, a dot and a column, the column optionally in quotes: dybst."name" captures
    // dybst and name.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\w+)\\.\"?([^\"]+?)\"?\\s*$"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression &aggregatePattern()
{
    // SUM(<set.field>) or COUNT(<set>), with the function name in any case; the field is optional.
    static const QRegularExpression re(QStringLiteral("^\\s*(SUM|COUNT)\\(<(\\w+)(?:\\.\"?([^\">]+?)\"?)?>\\)\\s*$"),
                                       QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A value as its text object's number format shows it; a format that cannot be used
// leaves the field unfilled, with the reason in *error.
QString formatted(const QVariant &value, const QString &format, QString *error)
{
    if (format.isEmpty() || value.isNull())
        return valueText(value);
    bool number = false;
    const double d = value.toDouble(&number);
    if (!number)
        return valueText(value);
    const std::optional<NumberFormat> numberFormat = NumberFormat::parse(format, error);
    return numberFormat ? numberFormat->apply(d) : QString();
}

// What one expression in brackets stands for, or an error text when it stands for nothing.
QString evaluate(const QString &expression, const PreparedReport &prepared, int pageIndex, int row, const QString &format,
                 QString *error)
{
    const DataRows &data = prepared.data;
    const QString e = expression.trimmed();
    // Fixed names are matched exactly after trimming, in this case.
    if (e == QLatin1String("Page#"))
        return QString::number(pageIndex + 1);
    if (e == QLatin1String("TotalPages#"))
        return QString::number(prepared.pages.size());
    if (e == QLatin1String("Line#"))
        return row < 0 ? QString() : QString::number(row + 1);
    if (e == QLatin1String("Date"))
        return QDate::currentDate().toString(QStringLiteral("yyyy年M月d日"));
    if (const auto m = aggregatePattern().match(e); m.hasMatch()) {
        // The data set name is compared case-sensitively, while columns are not.
        if (m.captured(2) != data.name) {
            *error = QStringLiteral("没有数据集“%1”").arg(m.captured(2));
            return {};
        }
        // COUNT counts all rows, whether or not it names a field. SUM without a field captures an
        // empty column, which no column list contains, so it reports an error.
        if (m.captured(1).compare(QLatin1String("COUNT"), Qt::CaseInsensitive) == 0)
            return QString::number(data.rows.size());
        if (!data.columns.contains(m.captured(3), Qt::CaseInsensitive)) {
            *error = QStringLiteral("数据集“%1”没有字段“%2”").arg(data.name, m.captured(3));
            return {};
        }
        double sum = 0;
        // A value that is not a number adds 0.
        for (int r = 0; r < data.rows.size(); ++r)
            sum += data.value(r, m.captured(3)).toDouble();
        return formatted(sum, format, error);
    }
    if (const auto m = dataFieldPattern().match(e); m.hasMatch()) {
        if (m.captured(1) != data.name) {
            *error = QStringLiteral("没有数据集“%1”").arg(m.captured(1));
            return {};
        }
        if (!data.columns.contains(m.captured(2), Qt::CaseInsensitive)) {
            *error = QStringLiteral("数据集“%1”没有字段“%2”").arg(data.name, m.captured(2));
            return {};
        }
        // With no row the field is empty but valid, which is what lets the probe check names
        // without data.
        return row < 0 ? QString() : formatted(data.value(row, m.captured(2)), format, error);
    }
    *error = QStringLiteral("表达式“%1”不能识别").arg(e);
    return {};
}

QString expand(const QString &text, const PreparedReport &prepared, int pageIndex, int row, const QString &format, QString *error)
{
    // The first expression that cannot be evaluated is the one reported.
    const QString out = replaceMatches(text, fieldPattern(), [&](const QRegularExpressionMatch &m) -> QString {
        // After the first error, later matches are not evaluated and are replaced by empty text.
        return error->isEmpty() ? evaluate(m.captured(1), prepared, pageIndex, row, format, error) : QString();
    });
    return error->isEmpty() ? out : QString();
}

// A barcode's fallback text is checked as well as its data.
QStringList fieldTexts(const Object &object)
{
    if (const auto *t = std::get_if<Text>(&object.content))
        return {t->text};
    if (const auto *b = std::get_if<Barcode>(&object.content))
        return {b->data, b->fallback};
    if (const auto *r = std::get_if<RichText>(&object.content))
        return {r->html};
    return {};
}

// Why an object's fields cannot be filled from the probe's data set, or empty.
QString fieldProblem(const Object &object, const PreparedReport &probe)
{
    // A text object's number format is checked first, even when its text has no fields.
    if (const auto *text = std::get_if<Text>(&object.content))
        if (QString problem = NumberFormat::problem(text->format); !problem.isEmpty())
            return problem;
    QString error;
    for (const QString &text : fieldTexts(object))
        if (error.isEmpty())
            expand(text, probe, 0, -1, {}, &error);
    return error;
}

} // namespace

QVariant DataRows::value(int row, const QString &column) const
{
    // The first column equal up to case wins. `row` must be a valid index into `rows`.
    for (int c = 0; c < columns.size(); ++c)
        if (columns.at(c).compare(column, Qt::CaseInsensitive) == 0)
            return rows.at(row).at(c);
    return {};
}

QString expandFields(const QString &text, const PreparedReport &prepared, int pageIndex, int row, const QString &format)
{
    QString error;
    const QString out = expand(text, prepared, pageIndex, row, format, &error);
    return error.isEmpty() ? out : QString();
}

void checkFields(const Report &report, const DataRows &data)
{
    PreparedReport probe;
    probe.data = data;
    for (const Page &page : report.pages)
        for (const Band &band : page.bands) {
            // Only master data bands that name a data set are checked against the one data set.
            if (band.kind == BandKind::MasterData && !band.dataSet.isEmpty() && band.dataSet != data.name)
                throw ReportError(QStringLiteral("区域“%1”的数据集“%2”不存在").arg(band.name, band.dataSet));
            for (const Object &object : band.objects)
                if (const QString problem = fieldProblem(object, probe); !problem.isEmpty())
                    throw ReportError(QStringLiteral("对象“%1”：%2").arg(object.name, problem));
        }
}

namespace {

// The labels laid out from `first` on, each a page of its own so far, go to the positions
// of sheets instead; labels with nothing on them take no position.
void putOnSheets(PreparedReport &prepared, int first, const SheetLayout &sheet, int firstPosition)
{
    // Positions are counted from 0 here. With 10 positions and a first position of 4, the first
    // label goes to position 3 of a new sheet. Seven labels fill positions 3 to 9, and an eighth
    // starts a second sheet at 0. That leaves `position` at 1 and `sheetPositionAfter` at 2.
    QList<PreparedReport::PreparedPage> labels = prepared.pages.mid(first);
    prepared.pages.resize(first);
    int position = qBound(1, firstPosition, sheet.positions()) - 1;
    for (const PreparedReport::PreparedPage &label : std::as_const(labels)) {
        if (label.bands.isEmpty())
            continue;
        // A new sheet starts when the positions wrap to 0, or for the run's first label.
        if (position == 0 || prepared.pages.size() == first)
            prepared.pages << PreparedReport::PreparedPage{label.templatePage, {}};
        const QPointF corner = sheet.position(position % sheet.positions());
        for (PreparedReport::PlacedBand placed : label.bands) {
            placed.left += corner.x();
            placed.top += corner.y();
            prepared.pages.last().bands << placed;
        }
        position = (position + 1) % sheet.positions();
    }
    // Stored counted from 1. If no label has content, it stays at the clamped first position.
    prepared.sheetPositionAfter = position + 1;
}

} // namespace

PreparedReport prepareReport(const Report &report, const DataRows &data)
{
    checkFields(report, data);
    PreparedReport prepared;
    prepared.report = report;
    prepared.data = data;

    for (int p = 0; p < report.pages.size(); ++p) {
        const Page &page = report.pages.at(p);
        auto bandsOf = [&](BandKind kind) {
            QList<int> found;
            for (int b = 0; b < page.bands.size(); ++b)
                if (page.bands.at(b).kind == kind)
                    found << b;
            return found;
        };
        // Band indices are gathered per kind, in template order.
        const QList<int> titles = bandsOf(BandKind::ReportTitle), headers = bandsOf(BandKind::PageHeader),
                         masters = bandsOf(BandKind::MasterData), footers = bandsOf(BandKind::PageFooter),
                         summaries = bandsOf(BandKind::Summary);
        double footerHeight = 0;
        for (int b : footers)
            footerHeight += page.bands.at(b).height;
        // Footers stand from `bottom` down, and master and summary bands must end above it.
        const double bottom = page.height - page.bottomMargin - footerHeight;

        // The prepared page index where this template's pages begin, handed to `putOnSheets`.
        const int firstOfPage = int(prepared.pages.size());
        double y = 0;
        bool pageHasContent = false;
        // The report title opens the first page, above its page header.
        auto newPage = [&](const QList<int> &first) {
            prepared.pages << PreparedReport::PreparedPage{p, {}};
            y = page.topMargin;
            pageHasContent = false;
            for (int b : first + headers) {
                // Title and header bands show no row.
                prepared.pages.last().bands << PreparedReport::PlacedBand{p, b, y, -1};
                y += page.bands.at(b).height;
            }
        };
        auto finishPage = [&] {
            double fy = bottom;
            for (int b : footers) {
                prepared.pages.last().bands << PreparedReport::PlacedBand{p, b, fy, -1};
                fy += page.bands.at(b).height;
            }
        };
        // A band is placed where it fits; one taller than a whole page starts a page of
        // its own and is cut at the page's edge rather than looping for ever.
        auto place = [&](int b, int row) {
            const double height = page.bands.at(b).height;
            // The 1e-6 mm tolerance keeps a band that ends exactly at `bottom` on the page. Say
            // `bottom` is 280 mm and y is 270: a 20 mm band breaks the page. On a page with no
            // master or summary band yet, it is placed anyway.
            if (y + height > bottom + 1e-6 && pageHasContent) {
                finishPage();
                newPage({});
            }
            prepared.pages.last().bands << PreparedReport::PlacedBand{p, b, y, row};
            y += height;
            pageHasContent = true;
        };

        newPage(titles);
        // Without a master data band no row is laid out, whatever the data holds. Each row places
        // every master band in turn.
        const int rows = masters.isEmpty() ? 0 : int(data.rows.size());
        for (int row = 0; row < rows; ++row)
            for (int b : masters)
                place(b, row);
        for (int b : summaries)
            place(b, -1);
        // The last page also gets its footers.
        finishPage();
        if (page.sheet.isSheet())
            putOnSheets(prepared, firstOfPage, page.sheet, report.printOptions.firstPosition);
    }
    return prepared;
}

QSizeF PreparedReport::paperSize(int pageIndex) const
{
    const Page &page = pageTemplate(pageIndex);
    // A sheet page is printed on the sheet's paper, not on the label's size.
    return page.sheet.isSheet() ? QSizeF(page.sheet.paperWidth, page.sheet.paperHeight) : QSizeF(page.width, page.height);
}

QList<ShownText> shownTexts(const PreparedReport &prepared, int pageIndex)
{
    QList<ShownText> texts;
    const PreparedReport::PreparedPage &page = prepared.pages.at(pageIndex);
    const Page &layout = prepared.pageTemplate(pageIndex);
    // Only plain text objects count. Boxes move by the left margin and by the band's left and top,
    // and a text whose fields fail comes out empty.
    for (const PreparedReport::PlacedBand &placed : page.bands)
        for (const Object &object : layout.bands.at(placed.band).objects)
            if (const auto *text = std::get_if<Text>(&object.content))
                texts << ShownText{expandFields(text->text, prepared, pageIndex, placed.row, text->format),
                                   object.box.translated(layout.leftMargin + placed.left, placed.top)};
    return texts;
}

QStringList pageTexts(const PreparedReport &prepared, int pageIndex)
{
    QStringList texts;
    for (const ShownText &shown : shownTexts(prepared, pageIndex))
        texts << shown.text;
    return texts;
}
