#pragma once

#include "cellgrid.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

class ReadingMeter;
class WorkbookFile;

// One worksheet as read from the file: the first row's texts as column names and every
// following row's cells (a number, a text, a date or a time), up to the last row holding one.
struct WorksheetCells {
    QStringList columns;
    CellGrid rows;
};

// A connection to a workbook, opened from a connection string like any database: "Data
// Source" names the file, "Extended Properties" must say "Excel 8.0". The file is read
// when the connection opens, by the reader its content calls for: Excel 97-2003 (.xls),
// Office Open XML (.xlsx), or, for a file named .csv, comma-separated text. Errors carry
// texts for the error report.
class WorkbookConnection {
public:
    WorkbookConnection();
    ~WorkbookConnection();
    WorkbookConnection(const WorkbookConnection &) = delete;
    WorkbookConnection &operator=(const WorkbookConnection &) = delete;

    void setConnectionString(const QString &text);
    void open();     // does nothing when already open; throws WorkbookError
    void close();
    bool isOpen() const { return m_workbook != nullptr; }

    // The worksheet of that name (exact, as the file spells it); throws when there is none.
    WorksheetCells worksheet(const QString &name) const;
    // The workbook's sheets in its order, a sheet's cells as they stand (its first row too),
    // and whether its numbers written as text have a decimal comma.
    QStringList sheetNames() const;
    CellGrid cells(const QString &name, ReadingMeter *meter = nullptr) const;
    bool decimalComma() const;

private:
    const WorkbookFile &workbook() const;   // throws when the connection is not open

    QString m_connectionString;
    std::unique_ptr<WorkbookFile> m_workbook;
};

// The connection string a workbook import uses for the file at `path`.
QString workbookConnectionString(const QString &path);

// The sheet an import reads from the file at `path`: the file's name without its folder
// and its extension (商品资料.xls, 商品资料.xlsx and 商品资料.csv: 商品资料).
QString workbookSheetName(const QString &path);

// The same reading from the bytes of a file named `path`, for tests and fuzzing: every
// sheet of the workbook in `file`, or an WorkbookError.
QVector<WorksheetCells> readWorkbook(const QByteArray &file, const QString &path = QString());
