#pragma once

#include "statement.h"

#include <QString>
#include <memory>

class Connection;

// Where a named query's statements run: the station's database file. Statements are
// given in the program's dialect and translated for the engine here.
class QueryEngine {
public:
    // How a snapshot's row is found again: by its key, and on a chain's copy of the
    // catalogue also by its version, which changes with every change of the row on the
    // server, so that a row another station changed since it was read is not overwritten.
    struct RowIdentity {
        QString key;       // a column name
        QString version;   // an expression over the table's row; empty when the engine keeps none
    };

    virtual ~QueryEngine() = default;

    // The handle statements are prepared on: it changes when the connection is opened again.
    virtual const void *handle() = 0;
    // `selectFirst`, in the engine's dialect, is read before the statement's own columns.
    virtual std::unique_ptr<Statement> prepare(const QString &jetSql, const QString &selectFirst = {}) = 0;
    // The same engine on a handle of its own, for a long read that must not hold up writes.
    virtual std::unique_ptr<QueryEngine> openReader() = 0;

    virtual RowIdentity rowIdentity() const = 0;
    virtual QString returningKey() const = 0;                 // added to an INSERT
    virtual qint64 insertedKey(Statement &insert) const = 0;  // once it ran
    virtual QString changedElsewhere() const = 0;             // why an identified row was not written

    virtual void beginTransaction() = 0;
    virtual void commitTransaction() = 0;
    virtual void rollbackTransaction() noexcept = 0;
};

// The engine for `jetSql`. On a chain's station a statement that would change the
// catalogue is refused: the station's catalogue is a copy that only follows the server.
std::unique_ptr<QueryEngine> queryEngineFor(Connection &connection, const QString &jetSql);
QString catalogueIsACopy();   // why

// Whether a statement writes the catalogue's rows.
bool writesCatalogue(const QString &jetSql);

// Whether a statement reads plain rows (a SELECT without DISTINCT), to which the columns
// that identify each row can be added.
bool isPlainSelect(const QString &jetSql);

// Rolls back unless committed.
class EngineTransaction {
public:
    explicit EngineTransaction(QueryEngine &engine) : m_engine(engine) { m_engine.beginTransaction(); }
    ~EngineTransaction()
    {
        if (!m_done)
            m_engine.rollbackTransaction();
    }
    void commit()
    {
        m_engine.commitTransaction();
        m_done = true;
    }

private:
    QueryEngine &m_engine;
    bool m_done = false;
};
