#pragma once

#include <QList>
#include <QString>
#include <utility>

class SqliteDatabase;

// Many new catalogue rows written one statement each inside one transaction. The
// catalogue's insert triggers do their work once per row: the search index (FTS5 writes out
// what it holds after every statement that reaches it) and the marks of the labels of goods
// that come back with another price (a statement a row). While a batch is open those
// triggers are dropped; finish() does their work for all the rows added meanwhile, one
// statement each, and creates the triggers again. A transaction rolled back instead
// restores them with everything else (DDL is transactional in SQLite). Tables other than
// the catalogue are left alone.
class CatalogueInsertBatch {
public:
    CatalogueInsertBatch(SqliteDatabase &db, const QString &table);   // inside a transaction
    void finish();                                                     // before its commit

private:
    SqliteDatabase &m_db;
    QList<std::pair<QString, QString>> m_held;   // of each trigger dropped: its work for the batch, its statement
    qint64 m_lastRowid = 0;                      // rows after it are the batch's
};
