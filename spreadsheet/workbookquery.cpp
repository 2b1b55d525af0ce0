/*
 * Serves one worksheet through a cursor. open() accepts only a select-all statement that names a
 * sheet, fetches that sheet from the connection, settles each column's kind, and moves to the
 * first row. The grid is sparse, and its cells are walked once in order, gathering each row's
 * values as the cursor reaches that row, so first() restarts the walk from the first cell.
 */
#include "workbookquery.h"

#include "workbookerror.h"
#include "valuetext.h"
#include "workbookconnection.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

bool isNumber(const QVariant &value)
{
    return value.typeId() == QMetaType::Double;
}

bool isDateOrTime(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::QDate || type == QMetaType::QDateTime || type == QMetaType::QTime;
}

// Brings every cell of a column to the column's kind: a column mixing kinds reads as text.
void settleColumnKinds(CellGrid &rows, int columnCount)
{
    // A column stays a number (or date) column only while every cell present in it is one, and
    // empty cells do not count. For example, 3.5 and "n/a" in one column make it a text column,
    // and 3.5 becomes its text.
    QVector<bool> numbers(columnCount, true), dates(columnCount, true);
    for (const CellGrid::Cell &cell : rows.cells()) {
        numbers[cell.column] = numbers.at(cell.column) && isNumber(cell.value);
        dates[cell.column] = dates.at(cell.column) && isDateOrTime(cell.value);
    }
    rows.changeValues([&](int column, QVariant &value) {
        // Strings stay as they are; only cells of other kinds in a column of mixed kinds are
        // turned into text.
        if (!numbers.at(column) && !dates.at(column) && value.typeId() != QMetaType::QString)
            value = cellText(value);
    });
}

} // namespace

QString cellText(const QVariant &value)
{
    // Dates and times get fixed formats; every other kind goes through valueText.
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return valueText(value);
    }
}

WorkbookQuery::WorkbookQuery(WorkbookConnection &connection) : m_connection(connection) {}

void WorkbookQuery::setSql(const QString &line)
{
    close();
    m_sql = line;
}

void WorkbookQuery::open()
{
    if (m_open)
        return;
    // The pattern is compiled once and matches regardless of letter case. It captures the name
    // between "[" and "$]", so "select * from [商品资料$]" reads the sheet 商品资料.
    static const QRegularExpression statement(QStringLiteral(R"(^\s*select\s+\*\s+from\s+\[(.+)\$\]\s*$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = statement.match(m_sql);
    if (!match.hasMatch())
        throw WorkbookError(QStringLiteral("工作簿只能这样读取：select * from [工作表名$]，不能执行“%1”。").arg(m_sql));
    WorksheetCells sheet = m_connection.worksheet(match.captured(1));
    settleColumnKinds(sheet.rows, int(sheet.columns.size()));
    m_columns = std::move(sheet.columns);
    m_rows = std::move(sheet.rows);
    m_open = true;
    // Gathering row 0 here lets value() work right after open().
    first();
}

void WorkbookQuery::first()
{
    m_current = 0;
    m_nextCell = 0;
    gatherCurrentRow();
}

void WorkbookQuery::next()
{
    // The cursor stops at the end, so m_current never passes recordCount() and eof() stays true.
    if (m_current >= recordCount())
        return;
    ++m_current;
    gatherCurrentRow();
}

void WorkbookQuery::gatherCurrentRow()
{
    // Every column is reset to no value, so a cell absent from the row reads as an invalid
    // QVariant.
    m_currentValues.fill(QVariant(), m_columns.size());
    const QVector<CellGrid::Cell> &cells = m_rows.cells();
    // Relies on the grid's cells being in row order: cells are consumed until one lies below the
    // current row, and that cell waits at m_nextCell for the next call. Cells beyond the named
    // columns are dropped.
    for (; m_nextCell < cells.size() && cells.at(m_nextCell).row <= m_current; ++m_nextCell)
        if (cells.at(m_nextCell).row == m_current && cells.at(m_nextCell).column < m_currentValues.size())
            m_currentValues[cells.at(m_nextCell).column] = cells.at(m_nextCell).value;
}

void WorkbookQuery::close()
{
    m_open = false;
    m_columns.clear();
    m_rows = CellGrid();
    m_current = 0;
    m_currentValues.clear();
    m_nextCell = 0;
}

int WorkbookQuery::requireColumn(const QString &name) const
{
    if (!m_open)
        throw WorkbookError(QStringLiteral("对象关闭时，不允许操作。"));
    // The first column whose name matches, letter case aside, is taken.
    for (int column = 0; column < m_columns.size(); ++column)
        if (m_columns.at(column).compare(name, Qt::CaseInsensitive) == 0)
            return column;
    throw WorkbookError(QStringLiteral("工作表中没有“%1”列。").arg(name));
}

QVariant WorkbookQuery::value(const QString &column) const
{
    return value(requireColumn(column));
}

QVariant WorkbookQuery::value(int column) const
{
    // At eof there is no current row, so reading any value throws.
    if (eof())
        throw WorkbookError(QStringLiteral("BOF 或 EOF 中有一个是“真”，或者当前记录已被删除。"));
    // A column number out of range gives an invalid QVariant rather than throwing.
    return m_currentValues.value(column);
}

QString WorkbookQuery::text(const QString &column) const
{
    return cellText(value(column));
}
