#pragma once

#include "workbookfile.h"

#include <QByteArray>

// A text file of comma-separated values (.csv) as a workbook of one sheet, named like the
// file. The text is UTF-8 (with or without a byte order mark) or else GBK, as Chinese
// Windows programs write it; fields are separated by commas, semicolons or tabs, whichever
// the first line uses; a field in double quotes may hold separators, line breaks and
// doubled quotes. Every value is the text as written, numbers too.
class CsvWorkbook : public WorkbookFile {
public:
    CsvWorkbook(const QByteArray &file, QString sheetName);   // throws WorkbookError

    QStringList sheetNames() const override { return {m_name}; }
    CellGrid worksheet(const QString &name, ReadingMeter *meter) const override;   // read already
    bool decimalComma() const override { return m_separator == u';'; }

private:
    QString m_name;
    QChar m_separator;
    CellGrid m_cells;
};
