#pragma once

#include "datenumbers.h"
#include "workbookfile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// The records of an Excel 97-2003 (BIFF8) workbook stream: the sheet list, the shared
// strings and the cell formats, read at once; a sheet's cells are read when asked for.
// Damaged records end in an WorkbookError, never in a read outside the stream; an encrypted
// workbook and the older Excel 5.0/95 format are refused with reasons of their own.
class BiffWorkbook : public WorkbookFile {
public:
    explicit BiffWorkbook(QByteArray stream);
    static BiffWorkbook fromFile(const QByteArray &file);   // the workbook stream of a compound file

    QStringList sheetNames() const override;
    CellGrid worksheet(const QString &name, ReadingMeter *meter) const override;

private:
    QByteArray m_stream;
    SheetDirectory<quint32> m_sheets;   // by the offset of their records in the stream
    QStringList m_strings;          // the shared string table
    CellFormatKinds m_formats;
};
