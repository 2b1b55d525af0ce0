#pragma once

#include <QVariant>
#include <QVector>
#include <functional>

// The cells of a worksheet that hold a value, by row and column counted from 0. Only
// those cells take memory: a sheet whose one cell lies at its last row and column holds
// one cell, not a grid of every row by every column.
class CellGrid {
public:
    struct Cell {
        int row;
        int column;
        QVariant value;
    };

    CellGrid() = default;
    // The cells in any order; of two for the same place the later one counts. No value
    // and empty text are no cell.
    explicit CellGrid(QVector<Cell> cells);

    int rowCount() const { return m_rowCount; }         // up to the last row holding a cell
    int columnCount() const { return m_columnCount; }   // up to the last column holding a cell
    qsizetype cellCount() const { return m_cells.size(); }
    QVariant value(int row, int column) const;          // no value where there is no cell

    // The first row's values in every column; the rows below move up by one.
    QVector<QVariant> takeFirstRow();

    // Every cell, row by row and in a row by column.
    const QVector<Cell> &cells() const { return m_cells; }
    void changeValues(const std::function<void(int column, QVariant &value)> &change);

private:
    QVector<Cell> m_cells;
    int m_rowCount = 0;
    int m_columnCount = 0;
};

Q_DECLARE_TYPEINFO(CellGrid::Cell, Q_RELOCATABLE_TYPE);

// The value of a formula cell whose file keeps no result: the program that wrote the file
// never calculated it (a script's workbook, say), so what the cell shows is unknown.
struct UncalculatedFormula {
    friend bool operator==(UncalculatedFormula, UncalculatedFormula) { return true; }
};
Q_DECLARE_METATYPE(UncalculatedFormula)   // a large sheet's cells grow by moving memory
