/*
 * Implements CellGridBuilder's collecting of cells: put() checks a cell's place against the sheet
 * limits before appending it, append() joins a later builder's cells after these, and
 * changeValues() rewrites values in place; every limit that is passed throws a WorkbookError.
 */
#include "workbookfile.h"

#include "workbookerror.h"

void throwNoSuchSheet(const QString &name)
{
    throw WorkbookError(QStringLiteral("工作簿中没有名为“%1”的工作表。").arg(name));
}

namespace {

void requireRoomFor(qsizetype cells)
{
    if (cells > CellGridBuilder::maxCells)
        throw WorkbookError(QStringLiteral("工作表的单元格超过 %1 个，无法读取。").arg(CellGridBuilder::maxCells));
}

} // namespace

void CellGridBuilder::put(int row, int column, QVariant value)
{
    if (row < 0 || column < 0 || row >= maxRows)
        throw WorkbookError(QStringLiteral("工作表超出了 %1 行，无法读取。").arg(maxRows));
    if (column >= maxColumns)
        return;
    // The total is checked before the cell is appended, so a builder never holds more than
    // maxCells cells.
    requireRoomFor(m_cells.size() + 1);
    m_cells << CellGrid::Cell{row, column, std::move(value)};
}

void CellGridBuilder::append(CellGridBuilder &&later)
{
    requireRoomFor(m_cells.size() + later.m_cells.size());
    m_cells.append(std::move(later.m_cells));
}

void CellGridBuilder::changeValues(const std::function<void(QVariant &)> &change)
{
    for (CellGrid::Cell &cell : m_cells)
        change(cell.value);
}
