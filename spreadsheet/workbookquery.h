#pragma once

#include "cellgrid.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class WorkbookConnection;

// The rows of one worksheet, read through a workbook connection with the statement
// "select * from [name$]". Each column has one kind, decided from all its cells: numbers
// only, dates or times only, or else text, where numbers show as text too. An empty cell
// has no value.
class WorkbookQuery {
public:
    explicit WorkbookQuery(WorkbookConnection &connection);

    void setSql(const QString &line);
    void open();     // does nothing when already open; throws WorkbookError
    void close();
    bool isOpen() const { return m_open; }

    int recordCount() const { return m_rows.rowCount(); }
    void first();
    void next();
    bool eof() const { return m_current >= recordCount(); }

    QVariant value(const QString &column) const;   // of the current row; throws for an unknown column
    QString text(const QString &column) const;     // empty for a cell without value
    int requireColumn(const QString &name) const;  // the column's number; throws for an unknown column
    QVariant value(int column) const;              // of the current row, by number

private:
    WorkbookConnection &m_connection;
    QString m_sql;
    bool m_open = false;
    QStringList m_columns;
    CellGrid m_rows;
    int m_current = 0;
    // The current row's values by column, filled from the sparse cells as the cursor
    // reaches the row: a list of goods is read row by row, a field at a time.
    QVector<QVariant> m_currentValues;
    qsizetype m_nextCell = 0;   // the first cell below the current row

    void gatherCurrentRow();
};

// A cell value as text: numbers in their shortest form of at most 15 significant digits,
// dates as yyyy-MM-dd, times as HH:mm:ss.
QString cellText(const QVariant &value);
