#include "gridexport.h"

#include "query.h"
#include "valuetext.h"

#include <QRegularExpression>

namespace {

QString withoutBlanks(QString title)
{
    return title.remove(QLatin1Char(' '));
}

// A field's value into a cell. A number stays a number, so that the spreadsheet can sum
// and sort prices and copies; anything else, codes and barcodes above all, goes over as
// its exact text, leading zeros and all digits kept.
void writeField(Worksheet &sheet, int row, int col, const Query &query, const ExportColumn &column)
{
    const QVariant value = query.value(column.field);
    const int type = value.typeId();
    if (type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int)
        sheet.setNumber(row, col, value.toDouble());
    else
        sheet.setValue(row, col, valueText(value));
}

} // namespace

ExcelConnectors::ExcelConnectors() : m_application(SpreadsheetApplication::Kind::Excel)
{
}

void ExcelConnectors::start()
{
    m_worksheet = nullptr;
    m_workbook = nullptr;
    m_application.disconnect();
    m_application.connect();
    m_application.setVisible(true);
    m_application.setCaption(QStringLiteral("数据导出窗口"));
    m_application.addWorkbook();
    m_workbook = &m_application.workbook(m_application.workbookCount());
    m_worksheet = &m_workbook->worksheet(1);
}

Worksheet &ExcelConnectors::worksheet()
{
    if (!m_worksheet)
        throw EngineError(QStringLiteral("没有连接到工作表"));
    return *m_worksheet;
}

QString exportDateTime(const QDateTime &now, const QLocale &locale)
{
    const QString date = locale.toString(now.date(), QLocale::ShortFormat);
    if (now.time() == QTime(0, 0))
        return date;
    // The operating system's long time format names no time zone; Qt's adds one ("t").
    static const QRegularExpression zone(QStringLiteral("(^|\\s+)t(?=\\s|$)"));
    const QString format = locale.timeFormat(QLocale::LongFormat).remove(zone).trimmed();
    return date + QLatin1Char(' ') + locale.toString(now.time(), format);
}

void exportPrintList(Worksheet &sheet, Query &bqqry, const QList<ExportColumn> &columns, const QDateTime &now,
                     const QLocale &locale, const ExportProgress &progress)
{
    sheet.setValue(1, 3, QStringLiteral("Orlesk医药产品信息"));
    sheet.setFont(1, 3, QStringLiteral("宋体"), 22);
    sheet.setNumberFormat(2, 5, QStringLiteral("@"));
    sheet.setValue(2, 5, exportDateTime(now, locale));
    int row = 5;
    bqqry.first();   // ends a row still being added first, so that it is not counted
    const int total = bqqry.recordCount();
    for (; !bqqry.eof(); bqqry.next()) {
        int col = 0;
        for (const ExportColumn &column : columns) {
            ++col;
            sheet.setBorders(4, col, 1);
            sheet.setValue(4, col, withoutBlanks(column.title));
            sheet.setNumberFormat(row, 1, QStringLiteral("@"));
            sheet.setNumberFormat(row, 6, QStringLiteral("@"));
            writeField(sheet, row, col, bqqry, column);
            sheet.setBorders(row, col, 1);
        }
        progress(row - 4, total);
        ++row;
    }
}

void exportCatalogue(Worksheet &sheet, Query &spqry, const QList<ExportColumn> &columns, const ExportProgress &progress)
{
    int row = 2;
    spqry.first();   // ends a row still being added first, so that it is not counted
    const int total = spqry.recordCount();
    for (; !spqry.eof(); spqry.next()) {
        int col = 0;
        for (const ExportColumn &column : columns) {
            ++col;
            sheet.setValue(1, col, withoutBlanks(column.title));
            writeField(sheet, row, col, spqry, column);
        }
        progress(row - 1, total);
        ++row;
    }
}

bool exportCatalogueToWps(SpreadsheetApplication &wps, Query &spqry, const QList<ExportColumn> &columns,
                          const ExportProgress &progress)
{
    wps.connect();
    wps.setVisible(true);
    if (spqry.isEmpty())
        return false;
    wps.closeWorkbooks();
    Workbook &book = wps.addWorkbook();
    auto sheet1 = [&book]() -> Worksheet & {
        Worksheet *sheet = book.worksheet(QStringLiteral("sheet1"));
        if (!sheet)
            throw EngineError(QStringLiteral("新工作簿中没有名为“sheet1”的工作表"));
        return *sheet;
    };
    sheet1();   // activated
    int col = 1;
    for (const ExportColumn &column : columns)
        sheet1().setValue(1, col++, column.title);
    int row = 2;
    spqry.first();   // ends a row still being added first, so that it is not counted
    const int total = spqry.recordCount();
    for (; !spqry.eof(); spqry.next()) {
        col = 1;
        for (const ExportColumn &column : columns)
            writeField(sheet1(), row, col++, spqry, column);
        progress(row - 1, total);
        ++row;
    }
    return true;
}
