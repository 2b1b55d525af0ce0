/*
 * Keeps a worksheet's non-blank cells in one vector sorted by row, then column, so lookups are
 * binary searches and walks go row by row. The constructor sets this order and the counts, and
 * takeFirstRow keeps it by moving every row up.
 */
#include "cellgrid.h"

#include <algorithm>

namespace {

bool before(const CellGrid::Cell &a, const CellGrid::Cell &b)
{
    return a.row != b.row ? a.row < b.row : a.column < b.column;
}

bool isBlank(const QVariant &value)
{
    return value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
}

} // namespace

CellGrid::CellGrid(QVector<Cell> cells) : m_cells(std::move(cells))
{
    // Writers give the cells row by row; only others are sorted.
    if (!std::is_sorted(m_cells.cbegin(), m_cells.cend(), before))
        std::stable_sort(m_cells.begin(), m_cells.end(), before);
    // After the stable sort, the cells for one place sit together in their input order, so a cell
    // followed by one at the same place is dropped and the last stays: (0,1,"a") then (0,1,"b")
    // keeps "b".
    qsizetype kept = 0;
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        const bool replaced = i + 1 < m_cells.size() && !before(m_cells.at(i), m_cells.at(i + 1));
        if (replaced || isBlank(m_cells.at(i).value))
            continue;
        if (kept < i)
            m_cells[kept] = std::move(m_cells[i]);
        m_columnCount = qMax(m_columnCount, m_cells.at(kept).column + 1);
        ++kept;
    }
    m_cells.resize(kept);
    m_cells.squeeze();
    m_rowCount = m_cells.isEmpty() ? 0 : m_cells.last().row + 1;
}

QVariant CellGrid::value(int row, int column) const
{
    const Cell wanted{row, column, {}};
    // This finds the first cell not before the wanted place; if that cell is at another place,
    // there is no cell here.
    const auto found = std::lower_bound(m_cells.cbegin(), m_cells.cend(), wanted, before);
    if (found == m_cells.cend() || found->row != row || found->column != column)
        return {};
    return found->value;
}

QVector<QVariant> CellGrid::takeFirstRow()
{
    QVector<QVariant> first(m_columnCount);
    qsizetype below = 0;
    for (; below < m_cells.size() && m_cells.at(below).row == 0; ++below)
        first[m_cells.at(below).column] = m_cells.at(below).value;
    m_cells.remove(0, below);
    for (Cell &cell : m_cells)
        --cell.row;
    m_rowCount = qMax(0, m_rowCount - 1);
    return first;
}

void CellGrid::changeValues(const std::function<void(int, QVariant &)> &change)
{
    for (Cell &cell : m_cells)
        change(cell.column, cell.value);
}
