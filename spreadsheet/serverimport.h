#pragma once

#include "importrows.h"

class PostgresDatabase;
struct WorkbookImportKind;

// Writes an import into a table kept on a database server, with the outcome the station's
// own file would give: the same rows added, updated or left alike, the same values. The
// rows travel in one COPY and are written by one statement in one transaction: a sheet is
// thousands of rows, and a round trip to the server per row would cost seconds.
class ServerImportTarget : public ImportTarget {
public:
    ServerImportTarget(PostgresDatabase &server, const WorkbookImportKind &kind);

    int countKnown(const QVector<ImportRow> &rows) override;
    void write(const QVector<ImportRow> &rows, bool update, ImportOutcome &outcome,
               const std::function<void(int done)> &progress) override;

private:
    // Into the temporary table import_rows, telling `progress` how many are sent now and then.
    void sendRows(const QVector<ImportRow> &rows, const std::function<void(int done)> &progress);

    PostgresDatabase &m_server;
    const WorkbookImportKind &m_kind;
};
