#include "workbookquery.h"

#include "engineerror.h"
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
void settleColumnKind(QVector<QVector<QVariant>> &rows, int column)
{
    bool numbers = true, dates = true;
    for (const QVector<QVariant> &row : std::as_const(rows)) {
        if (column >= row.size() || row.at(column).isNull())
            continue;
        const QVariant &cell = row.at(column);
        numbers = numbers && isNumber(cell);
        dates = dates && isDateOrTime(cell);
    }
    if (numbers || dates)
        return;
    for (QVector<QVariant> &row : rows)
        if (column < row.size() && !row.at(column).isNull())
            row[column] = cellText(row.at(column));
}

} // namespace

QString cellText(const QVariant &value)
{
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
    static const QRegularExpression statement(QStringLiteral(R"(^\s*select\s+\*\s+from\s+\[(.+)\$\]\s*$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = statement.match(m_sql);
    if (!match.hasMatch())
        throw EngineError(QStringLiteral("工作簿只能这样读取：select * from [工作表名$]，不能执行“%1”。").arg(m_sql));
    WorksheetCells sheet = m_connection.worksheet(match.captured(1));
    for (QVector<QVariant> &row : sheet.rows)
        for (QVariant &cell : row)
            if (cell.typeId() == QMetaType::QString && cell.toString().isEmpty())
                cell = QVariant();
    for (int c = 0; c < sheet.columns.size(); ++c)
        settleColumnKind(sheet.rows, c);
    m_columns = std::move(sheet.columns);
    m_rows = std::move(sheet.rows);
    m_current = 0;
    m_open = true;
}

void WorkbookQuery::close()
{
    m_open = false;
    m_columns.clear();
    m_rows.clear();
    m_current = 0;
}

int WorkbookQuery::requireColumn(const QString &name) const
{
    if (!m_open)
        throw EngineError(QStringLiteral("对象关闭时，不允许操作。"));
    for (int column = 0; column < m_columns.size(); ++column)
        if (m_columns.at(column).compare(name, Qt::CaseInsensitive) == 0)
            return column;
    throw EngineError(QStringLiteral("工作表中没有“%1”列。").arg(name));
}

QVariant WorkbookQuery::value(const QString &column) const
{
    return value(requireColumn(column));
}

QVariant WorkbookQuery::value(int column) const
{
    if (eof())
        throw EngineError(QStringLiteral("BOF 或 EOF 中有一个是“真”，或者当前记录已被删除。"));
    return m_rows.at(m_current).value(column);   // a row may end before the column
}

QString WorkbookQuery::text(const QString &column) const
{
    return cellText(value(column));
}
