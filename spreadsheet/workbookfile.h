#pragma once

#include "cellgrid.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

class ReadingMeter;

// A workbook file as the imports read it, whatever its format: its worksheets by name.
class WorkbookFile {
public:
    virtual ~WorkbookFile() = default;

    virtual QStringList sheetNames() const = 0;
    // Throws WorkbookError when there is none. `meter`, when given, is told how far the
    // sheet is read.
    virtual CellGrid worksheet(const QString &name, ReadingMeter *meter) const = 0;
    // Whether numbers written as text put a comma before their decimals ("12,5"), as a
    // file whose fields are separated by semicolons does.
    virtual bool decimalComma() const { return false; }
};

// The error of asking a workbook for a sheet it does not have.
[[noreturn]] void throwNoSuchSheet(const QString &name);

// A workbook's worksheets by name, in the workbook's order, each with the place its reader
// finds it at.
template <typename Place>
class SheetDirectory {
public:
    void add(const QString &name, Place place) { m_sheets << Sheet{name, std::move(place)}; }

    QStringList names() const
    {
        QStringList names;
        for (const Sheet &sheet : m_sheets)
            names << sheet.name;
        return names;
    }

    // Of two sheets of one name, the last; throws WorkbookError when there is none.
    const Place &placeOf(const QString &name) const
    {
        for (auto sheet = m_sheets.crbegin(); sheet != m_sheets.crend(); ++sheet)
            if (sheet->name == name)
                return sheet->place;
        throwNoSuchSheet(name);
    }

private:
    struct Sheet {
        QString name;
        Place place;
    };
    QVector<Sheet> m_sheets;
};

// Collects the cells a reader finds into a sparse grid, holding no more than the cells found.
// Columns past those of an Excel 97-2003 sheet (A to IV) are left out, as a spreadsheet
// driver leaves them; more cells than such a sheet can hold, or rows past the last one a
// workbook can have, are refused: such a file is no list of goods.
class CellGridBuilder {
public:
    static constexpr int maxRows = 1048576;
    static constexpr int maxColumns = 256;
    static constexpr qsizetype maxCells = qsizetype(65536) * 256;

    void put(int row, int column, QVariant value);   // from 0; throws WorkbookError
    void append(CellGridBuilder &&later);             // the cells another builder found after these; throws as put()
    // Lets a reader settle values it could only note when it met them; blanks then left are no cell.
    void changeValues(const std::function<void(QVariant &value)> &change);
    CellGrid take() { return CellGrid(std::move(m_cells)); }

private:
    QVector<CellGrid::Cell> m_cells;
};
