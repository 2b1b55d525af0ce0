#pragma once

#include "importrows.h"

#include <QHash>
#include <memory>

class SqliteDatabase;
class SqliteStatement;
struct WorkbookImportKind;

// Writes an import into the station's own file, in one transaction: a commit per row
// would cost a disk flush per row, and an import that fails leaves the file as it was.
// A known row is updated only in the fields whose values differ, so that the triggers
// that follow a field (the search index, the print list) run only where it changed.
class FileImportTarget : public ImportTarget {
public:
    FileImportTarget(SqliteDatabase &db, const WorkbookImportKind &kind);
    ~FileImportTarget() override;

    int countKnown(const QVector<ImportRow> &rows) override;
    void write(const QVector<ImportRow> &rows, bool update, ImportOutcome &outcome,
               const std::function<void(int done)> &progress) override;

private:
    // Whether a row of the key is there; and each row of the key with, for each field,
    // whether its value differs from the one bound (?2, ?3, ...).
    SqliteStatement &finder(int keyField);
    SqliteStatement &comparer(int keyField);
    SqliteStatement &updater(quint32 changedFields);
    bool isEmptyTable();
    bool isKnown(const ImportRow &row);
    // False when the key has no row.
    bool updateKnown(const ImportRow &row, ImportOutcome &outcome);

    SqliteDatabase &m_db;
    const WorkbookImportKind &m_kind;
    QHash<int, std::shared_ptr<SqliteStatement>> m_finders;     // by key field
    QHash<int, std::shared_ptr<SqliteStatement>> m_comparers;   // by key field
    QHash<quint32, std::shared_ptr<SqliteStatement>> m_updaters;   // by the set of fields changed
};
