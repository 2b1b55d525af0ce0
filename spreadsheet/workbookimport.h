#pragma once

#include "importoutcome.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class Connection;
class ImportTarget;
class WorkbookConnection;

// A field an import sets, from the sheet column of the same name, and the rule its cells
// are read by.
struct ImportField {
    enum class Rule {
        Text,     // as written; a number as its digits
        Code,     // a code or barcode: the text without blanks around it
        Price,    // a number of zero or more; none when empty
        Copies,   // a whole number of one or more; one when empty
        Ticked,   // no column: a new row is ticked
    };
    QString name;
    Rule rule;
    QStringList otherNames = {};   // other names the column goes by
};

// What one import reads and where it writes.
struct WorkbookImportKind {
    QString table;
    QStringList keyFields;         // a row is known by the first of these it has
    QVector<ImportField> fields;   // set on a new row, in this order
    bool mayUpdate;                // whether the rows of known keys may update the table's
};

const WorkbookImportKind &goodsImport();       // the catalogue sp, keyed by 药品编号
const WorkbookImportKind &printListImport();   // the print list bqdy, keyed by 条形码, else 药品编号

// What the operator sees of a running import: the file read, then its rows written. Told
// on the thread that runs the import.
class ImportProgress {
public:
    virtual ~ImportProgress() = default;
    virtual void reading(int permille) = 0;          // from 0, as the file is read
    virtual void writing(int done, int total) = 0;   // rows written of those to write
};

// The statement that reads the sheet named after the file: "select * from [名$]".
QString sheetStatement(const QString &path);

// Imports the workbook at `path`: reads its rows by one rule (importrows.h), then adds the
// rows of new keys to the table. When the kind may update and the file holds keys the
// table has, `updateKnown` is asked once, with their number, whether to update those rows
// with the file's values; without it, or on false, they are left as they are. Everything is written in one
// transaction. Throws WorkbookError for a file the import cannot take, and the engine's
// error when writing fails; in both cases nothing is written.
// The rows are written through `target` when one is given (a chain's catalogue on its
// server), else into the station's file; a chain's station's copy of the catalogue is
// never imported into.
ImportOutcome importWorkbook(Connection &cnn, WorkbookConnection &incnn, const WorkbookImportKind &kind,
                             const QString &path, ImportProgress &progress,
                             const std::function<bool(int known)> &updateKnown = {}, ImportTarget *target = nullptr);
