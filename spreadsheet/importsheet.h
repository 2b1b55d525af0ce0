#pragma once

#include "cellgrid.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class ReadingMeter;
class WorkbookConnection;
struct WorkbookImportKind;

// The worksheet an import reads, with the columns of its fields found by name.
// The sheet is the one named like the file, or the only sheet of a workbook that has one
// (a spreadsheet program names it Sheet1). The column names stand in the first row that
// names the import's key column, among the sheet's first rows: a price list may carry a
// title above them. Every row below is a record; the rows count as the spreadsheet
// program numbers them.
class ImportSheet {
public:
    // Throws WorkbookError, saying why, when the workbook has no such sheet or the sheet
    // has no key column. `meter`, when given, is told how far the sheet is read.
    ImportSheet(const WorkbookConnection &incnn, const QString &path, const WorkbookImportKind &kind,
                ReadingMeter *meter = nullptr);

    QString name() const { return m_name; }
    int rowCount() const { return int(m_rowStarts.size()) - 1; }
    int sheetRowNumber(int row) const { return m_headerRow + 2 + row; }   // from 1, as shown
    bool decimalComma() const { return m_decimalComma; }

    bool hasField(int field) const { return m_fieldColumns.at(field) >= 0; }
    // The fields of the kind whose column the sheet lacks.
    QStringList absentFields() const;
    // No value for an empty cell, or a field the sheet has no column for.
    QVariant value(int row, int field) const;
    // A row none of whose fields holds a value.
    bool isEmpty(int row) const;

    // How many rows from the top may stand above the column names.
    static constexpr int rowsSearchedForHeader = 20;

private:
    const WorkbookImportKind &m_kind;
    QString m_name;
    bool m_decimalComma = false;
    CellGrid m_cells;
    int m_headerRow = 0;
    QVector<int> m_fieldColumns;         // by field; -1 for none
    QVector<qsizetype> m_rowStarts;      // first cell of each row below the header, and the end
};
