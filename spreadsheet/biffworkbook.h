#pragma once

#include "datenumbers.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// Cells by row and column, from the sheet's first row and column; an empty cell has no value.
using CellGrid = QVector<QVector<QVariant>>;

// The records of an Excel 97-2003 (BIFF8) workbook stream: the sheet list, the shared
// strings and the cell formats, read at once; a sheet's cells are read when asked for.
// Damaged records end in an EngineError, never in a read outside the stream.
class BiffWorkbook {
public:
    explicit BiffWorkbook(QByteArray stream);

    QStringList sheetNames() const;
    CellGrid worksheet(const QString &name) const;   // throws when there is none

private:
    struct Sheet {
        QString name;
        quint32 offset;
    };
    QVariant numberCell(quint16 xf, double value) const;

    QByteArray m_stream;
    QVector<Sheet> m_sheets;
    QStringList m_strings;          // the shared string table
    QVector<NumberKind> m_xfKinds;  // what a number in each cell format stands for
    bool m_1904 = false;
};
