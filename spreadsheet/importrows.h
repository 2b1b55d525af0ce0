#pragma once

#include "importoutcome.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

class ImportSheet;
class ReadingMeter;
struct WorkbookImportKind;

// A sheet row an import takes: the key it is known by, and its values as the table
// stores them.
struct ImportRow {
    int sheetRow = 0;          // as the spreadsheet program numbers it
    int keyField = -1;         // which of the kind's fields the key is, by its place
    QString key;
    QVector<QVariant> values;  // by the kind's fields; an empty cell or missing column gives the default
    quint32 filled = 0;        // the fields whose cells hold a value, a bit each by place
};

// The rows of a sheet read by one rule for every format: empty rows are skipped; blanks
// around codes and barcodes are dropped; a row without a key, a code or barcode in
// scientific notation, a price that is no number (shops' "￥12.50", "12.50元" and
// "1,234.00" are numbers) or below zero, copies that are no whole number of one or more
// (empty is one), a formula without a value, or a key an earlier row has, is refused with
// its reason.
struct ImportRows {
    QVector<ImportRow> taken;
    QVector<RefusedRow> refused;
};
// `meter`, when given, is told how many rows are read.
ImportRows readImportRows(const ImportSheet &sheet, const WorkbookImportKind &kind, ReadingMeter *meter = nullptr);

// Where the rows of an import go: the station's own file, or the chain's server.
class ImportTarget {
public:
    virtual ~ImportTarget() = default;

    // How many of the rows' keys the table holds.
    virtual int countKnown(const QVector<ImportRow> &rows) = 0;

    // Adds the rows whose keys are new. A row of a known key updates every row of that key
    // when `update` is set, in the fields whose cells hold a value (an empty cell takes
    // nothing away), and is otherwise left as it is. One transaction: on an error nothing is
    // written and the error is thrown on. `progress` is told how many rows are done.
    virtual void write(const QVector<ImportRow> &rows, bool update, ImportOutcome &outcome,
                       const std::function<void(int done)> &progress) = 0;
};

// A text as the tables compare texts: Latin letters without regard to case, nothing else
// folded.
QString foldedAsTablesCompare(const QString &text);

// "insert into TABLE (fields) values (?1, ...)", the fields in the kind's order.
QString importInsertStatement(const WorkbookImportKind &kind);
