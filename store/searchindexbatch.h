#pragma once

#include <QString>

class SqliteDatabase;

// Many new catalogue rows written one statement each inside one transaction. The
// catalogue's search index is kept by a trigger, and the FTS5 index writes out what it
// holds after every statement that reaches it, so single-row inserts cost a flush each.
// While a batch is open the insert trigger is dropped; finish() indexes the rows added
// meanwhile with one statement and creates the trigger again. A transaction rolled back
// instead restores the trigger with everything else (DDL is transactional in SQLite). Tables without a search
// index are left alone.
class SearchIndexBatch {
public:
    SearchIndexBatch(SqliteDatabase &db, const QString &table);   // inside a transaction
    void finish();                                                 // before its commit

private:
    SqliteDatabase &m_db;
    QString m_triggerSql;    // empty: the table has no search index
    qint64 m_lastRowid = 0;  // rows after it are the batch's
};
