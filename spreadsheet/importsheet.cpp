/*
 * Reads the one worksheet an import takes its records from. The constructor does the work once: it
 * picks the sheet, finds the header row by a key field's name, maps each field to the first column
 * named for it, and records where each record row's cells begin in the grid's cell list. value()
 * and isEmpty() then scan only that row's span. The scans rely on the cells being ordered by row.
 */
#include "importsheet.h"

#include "workbookconnection.h"
#include "workbookerror.h"
#include "workbookimport.h"

namespace {

QString chosenSheet(const WorkbookConnection &incnn, const QString &path)
{
    const QString named = workbookSheetName(path);
    const QStringList sheets = incnn.sheetNames();
    // A sheet named like the file wins; otherwise a one-sheet workbook gives its only sheet,
    // whatever it is called. With two or more sheets and none named like the file, this throws.
    if (sheets.contains(named) || sheets.size() != 1) {
        if (!sheets.contains(named))
            throw WorkbookError(QStringLiteral("工作簿中没有名为“%1”的工作表（它有：%2）。只有一张工作表的工作簿，"
                                               "不论工作表叫什么都可以导入；工作表多时，要导入的那张须与文件同名。")
                                    .arg(named, sheets.join(QStringLiteral("、"))));
        return named;
    }
    return sheets.first();
}

bool names(const ImportField &field, const QVariant &cell)
{
    // Only text cells can name a field, so a numeric cell in the header row never matches.
    if (cell.typeId() != QMetaType::QString)
        return false;
    const QString title = cell.toString().trimmed();
    if (title.compare(field.name, Qt::CaseInsensitive) == 0)
        return true;
    for (const QString &other : field.otherNames)
        if (title.compare(other, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

const ImportField &fieldNamed(const WorkbookImportKind &kind, const QString &name)
{
    for (const ImportField &field : kind.fields)
        if (field.name == name)
            return field;
    Q_UNREACHABLE();
}

} // namespace

ImportSheet::ImportSheet(const WorkbookConnection &incnn, const QString &path, const WorkbookImportKind &kind,
                         ReadingMeter *meter)
    : m_kind(kind), m_name(chosenSheet(incnn, path)), m_decimalComma(incnn.decimalComma()), m_cells(incnn.cells(m_name, meter))
{
    const QVector<CellGrid::Cell> &cells = m_cells.cells();

    // The header: the first row naming a key column.
    qsizetype at = 0;
    bool found = false;
    // The loop stops one step after the matching cell, so `at - 1` is that cell. Only cells above
    // row rowsSearchedForHeader are looked at.
    for (; at < cells.size() && cells.at(at).row < rowsSearchedForHeader && !found; ++at)
        for (const QString &key : kind.keyFields)
            found = found || names(fieldNamed(kind, key), cells.at(at).value);
    if (!found) {
        QStringList keys;
        for (const QString &key : kind.keyFields)
            keys << QStringLiteral("“%1”").arg(key);
        throw WorkbookError(QStringLiteral("工作表“%1”的前 %2 行中没有%3列的列名。")
                                .arg(m_name).arg(rowsSearchedForHeader).arg(keys.join(QStringLiteral("或"))));
    }
    m_headerRow = cells.at(at - 1).row;

    m_fieldColumns.fill(-1, kind.fields.size());
    qsizetype cell = 0;
    for (; cell < cells.size() && cells.at(cell).row <= m_headerRow; ++cell) {
        if (cells.at(cell).row < m_headerRow)
            continue;
        for (int field = 0; field < kind.fields.size(); ++field)
            if (m_fieldColumns.at(field) < 0 && kind.fields.at(field).rule != ImportField::Rule::Ticked
                && names(kind.fields.at(field), cells.at(cell).value))
                m_fieldColumns[field] = cells.at(cell).column;
    }

    // Record 0 is the row under the header. A row without cells gets an empty span, with the same
    // start as the next. For example, header row 2 and rowCount 5 give records for rows 3 and 4.
    for (int row = m_headerRow + 1; row < m_cells.rowCount(); ++row) {
        m_rowStarts << cell;
        while (cell < cells.size() && cells.at(cell).row == row)
            ++cell;
    }
    // This end mark lets rowCount() be size minus one and keeps `row + 1` a valid index for the
    // last record.
    m_rowStarts << cell;   // the end of the last row
}

QStringList ImportSheet::absentFields() const
{
    QStringList absent;
    for (int field = 0; field < m_kind.fields.size(); ++field)
        if (!hasField(field) && m_kind.fields.at(field).rule != ImportField::Rule::Ticked)
            absent << m_kind.fields.at(field).name;
    return absent;
}

QVariant ImportSheet::value(int row, int field) const
{
    const int column = m_fieldColumns.at(field);
    if (column < 0)
        return {};
    const QVector<CellGrid::Cell> &cells = m_cells.cells();
    for (qsizetype at = m_rowStarts.at(row); at < m_rowStarts.at(row + 1); ++at)
        if (cells.at(at).column == column)
            return cells.at(at).value;
    return {};
}

bool ImportSheet::isEmpty(int row) const
{
    const QVector<CellGrid::Cell> &cells = m_cells.cells();
    for (qsizetype at = m_rowStarts.at(row); at < m_rowStarts.at(row + 1); ++at)
        if (m_fieldColumns.contains(cells.at(at).column))
            return false;
    return true;
}
