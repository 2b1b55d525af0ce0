#include "workbookconnection.h"

#include "biffworkbook.h"
#include "connectionstring.h"
#include "csvworkbook.h"
#include "workbookerror.h"
#include "xlsxworkbook.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Larger files than the format's 65,536 rows of 256 full cells are not workbooks.
constexpr qint64 largestFile = qint64(1) << 30;

// What a file that is no workbook at all holds, for the operator to mend: web systems
// export HTML tables, and Excel its XML Spreadsheet 2003, under the name .xls.
void refuseWhatIsNoWorkbook(const QByteArray &file, const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    if (file.isEmpty())
        throw WorkbookError(QStringLiteral("“%1”是空文件（0 字节），里面没有工作表。").arg(name));
    QByteArray head = file.left(4096);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    head = head.trimmed().toLower();
    if (!head.startsWith('<'))
        return;
    const QString saveAs = QStringLiteral("请用电子表格程序打开它，另存为“Excel 97-2003 工作簿（.xls）”或“Excel 工作簿（.xlsx）”后再导入。");
    if (head.contains("urn:schemas-microsoft-com:office:spreadsheet") || head.contains("<workbook"))
        throw WorkbookError(QStringLiteral("“%1”是“XML 电子表格 2003”文件，不是 Excel 工作簿。").arg(name) + saveAs);
    if (head.contains("<html") || head.contains("<table") || head.startsWith("<!doctype html"))
        throw WorkbookError(QStringLiteral("“%1”是网页（HTML）文件，不是 Excel 工作簿。").arg(name) + saveAs);
}

// The reader follows what the file holds: a zip archive is an .xlsx workbook, whatever
// its name; text is taken for comma-separated values only when the file is named so.
std::unique_ptr<WorkbookFile> parseWorkbook(const QByteArray &file, const QString &path)
{
    refuseWhatIsNoWorkbook(file, path);
    if (file.startsWith("PK\x03\x04"))
        return std::make_unique<XlsxWorkbook>(file);
    if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) && !file.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return std::make_unique<CsvWorkbook>(file, workbookSheetName(path));
    return std::make_unique<BiffWorkbook>(BiffWorkbook::fromFile(file));
}

// Column names as the header row spells them; a column without one, or with a name
// already taken, is called F and its number, as spreadsheet drivers do.
QStringList columnNames(const QVector<QVariant> &header)
{
    QStringList names;
    for (int c = 0; c < header.size(); ++c) {
        QString name = header.at(c).toString().trimmed();
        if (name.isEmpty() || names.contains(name, Qt::CaseInsensitive))
            name = QStringLiteral("F%1").arg(c + 1);
        names << name;
    }
    return names;
}

// The header is as wide as the widest row; rows after the last one holding a value (only
// formatted) are not records.
WorksheetCells sheetCells(CellGrid cells)
{
    WorksheetCells sheet;
    if (cells.rowCount() > 0) {
        sheet.columns = columnNames(cells.takeFirstRow());
        sheet.rows = std::move(cells);
    }
    return sheet;
}

} // namespace

WorkbookConnection::WorkbookConnection() = default;
WorkbookConnection::~WorkbookConnection() = default;

void WorkbookConnection::setConnectionString(const QString &text)
{
    m_connectionString = text;
}

void WorkbookConnection::open()
{
    if (isOpen())
        return;
    const ConnectionString settings = ConnectionString::parse(m_connectionString);
    const QString provider = settings.value(QStringLiteral("Provider"));
    if (provider.compare(QLatin1String("Microsoft.Jet.OLEDB.4.0"), Qt::CaseInsensitive) != 0)
        throw WorkbookError(QStringLiteral("找不到提供程序“%1”").arg(provider));
    if (!settings.value(QStringLiteral("Extended Properties")).contains(QLatin1String("Excel 8.0"), Qt::CaseInsensitive))
        throw WorkbookError(QStringLiteral("找不到可安装的 ISAM。"));
    const QString path = settings.value(QStringLiteral("Data Source"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw WorkbookError(QStringLiteral("找不到文件“%1”，或无法读取。").arg(path));
    if (file.size() > largestFile)
        throw WorkbookError(QStringLiteral("外部表不是预期的格式。"));
    m_workbook = parseWorkbook(file.readAll(), path);
}

void WorkbookConnection::close()
{
    m_workbook.reset();
}

WorksheetCells WorkbookConnection::worksheet(const QString &name) const
{
    return sheetCells(cells(name));
}

const WorkbookFile &WorkbookConnection::workbook() const
{
    if (!isOpen())
        throw WorkbookError(QStringLiteral("工作簿连接没有打开。"));
    return *m_workbook;
}

QStringList WorkbookConnection::sheetNames() const
{
    return workbook().sheetNames();
}

CellGrid WorkbookConnection::cells(const QString &name, ReadingMeter *meter) const
{
    return workbook().worksheet(name, meter);
}

bool WorkbookConnection::decimalComma() const
{
    return workbook().decimalComma();
}

QString workbookConnectionString(const QString &path)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Password=\"\";Data Source=%1;"
                          "Extended Properties=\"Excel 8.0;IMEX=1\";Persist Security Info=False")
        .arg(path);
}

QString workbookSheetName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const int extension = name.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? 5 : 4;
    return name.left(qMax(0, name.size() - extension));
}

QVector<WorksheetCells> readWorkbook(const QByteArray &file, const QString &path)
{
    const std::unique_ptr<WorkbookFile> workbook = parseWorkbook(file, path);
    QVector<WorksheetCells> sheets;
    for (const QString &name : workbook->sheetNames())
        sheets << sheetCells(workbook->worksheet(name, nullptr));
    return sheets;
}
