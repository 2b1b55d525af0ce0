#pragma once

#include "importrows.h"
#include "sqlite.h"

#include <QHash>
#include <exception>
#include <memory>
#include <optional>

class PostgresCopy;
class PostgresDatabase;
class PostgresTransaction;
struct WorkbookImportKind;

// Writes the new rows of an import into a table kept on a database server, with the
// outcome the station's own file would give: the same rows added in sheet order, the same
// rows skipped, the same values and the same error for the same row. The rows travel in
// one COPY and are added by one statement in one transaction; a file-sized sheet is
// thousands of rows, and a round trip to the server per row would cost seconds.
class ServerImportTarget : public ImportTarget {
public:
    // `file` is the station's database: its table of the same name says how values are stored.
    ServerImportTarget(PostgresDatabase &server, const SqliteDatabase &file, const WorkbookImportKind &kind);
    ~ServerImportTarget() override;

    void take(const WorkbookQuery &sheet) override;
    void finish() override;
    int settledRows() const override { return m_settled; }
    void keepWritten() noexcept override {}   // what failed on the server is rolled back whole

private:
    void prepareNumberStorage(const SqliteDatabase &file);
    QVector<QVariant> storedValues(QVector<QVariant> values);

    PostgresDatabase &m_server;
    const WorkbookImportKind &m_kind;
    ImportRowReader m_rows;
    // The numeric columns of the file's table, declared as there: a value stored there is
    // the number the file would store, converted by the engine's own rules, or the error
    // it would raise. Text is stored as it is.
    QVector<int> m_numericFields;
    SqliteDatabase m_storage;
    std::optional<SqliteStatement> m_store;
    std::optional<SqliteStatement> m_stored;
    std::unique_ptr<PostgresTransaction> m_transaction;
    std::unique_ptr<PostgresCopy> m_copy;
    QHash<int, std::exception_ptr> m_failures;   // by sheet row: what writing the row raises
    int m_taken = 0;
    int m_settled = 0;
};
