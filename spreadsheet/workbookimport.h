#pragma once

#include <QString>
#include <QVector>

class Connection;
class WorkbookConnection;

// How a sheet column reaches a new row: as its text, as the cell's own value, or a field
// that is simply set to true.
struct ImportField {
    enum class Source { Text, Value, True };
    QString name;   // of the field, and of the sheet column it comes from
    Source source;
};

// What one import reads and where it writes.
struct WorkbookImportKind {
    QString table;
    QString keyColumn;             // a sheet row whose key is already in the table is skipped
    QVector<ImportField> fields;   // set on a new row, in this order
};

const WorkbookImportKind &goodsImport();       // the catalogue sp, keyed by 药品编号
const WorkbookImportKind &printListImport();   // the print list bqdy, keyed by 条形码

// What the operator sees of a running import.
class ImportProgress {
public:
    virtual ~ImportProgress() = default;
    virtual void begin(int rowCount) = 0;   // before the first row
    virtual void advance() = 0;             // after each row, skipped ones too
    virtual void end() = 0;                 // after the last row, when nothing failed
};

// The statement that reads the sheet named after the file: "select * from [名$]".
QString sheetStatement(const QString &path);

// Adds every row of the workbook at `path` whose key is not yet in the table. Nothing is
// ever updated or deleted. On an error the rows before the failing one stay written, so
// importing the same file again resumes where this run stopped; the error is thrown on.
// The goods go to the catalogue's server when the station keeps its catalogue there,
// with the same outcome.
void importWorkbook(Connection &cnn, WorkbookConnection &incnn, const WorkbookImportKind &kind,
                    const QString &path, ImportProgress &progress);
