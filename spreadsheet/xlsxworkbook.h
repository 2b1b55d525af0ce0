#pragma once

#include "datenumbers.h"
#include "workbookfile.h"

#include <QByteArray>
#include <QHash>
#include <QVector>
#include <future>
#include <memory>

class ZipArchive;

// An Office Open XML workbook (.xlsx): the sheet list, the shared strings and the cell
// formats, read at once; a sheet's cells are read when asked for. Cells give the same
// values as those of an Excel 97-2003 workbook: numbers, or the dates and times their
// format shows, texts (shared, inline, or a formula's last result), truth values as
// TRUE and FALSE; errors have no value. Damaged files end in an WorkbookError.
class XlsxWorkbook : public WorkbookFile {
public:
    explicit XlsxWorkbook(QByteArray file);
    ~XlsxWorkbook() override;

    QStringList sheetNames() const override;
    CellGrid worksheet(const QString &name, ReadingMeter *meter) const override;

private:
    void readWorkbookPart();

    std::unique_ptr<ZipArchive> m_zip;
    SheetDirectory<QString> m_sheets;   // by their entries in the archive
    std::shared_future<QStringList> m_strings;   // the shared string table, once read; none without one
    CellFormatKinds m_formats;
};
