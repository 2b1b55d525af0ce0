#pragma once

#include "statement.h"

#include <QString>
#include <memory>

class Connection;

// Where a named query's statements run: the station's database file, or the server that
// keeps a chain's goods catalogue when the file records one. Statements are given in the
// program's dialect and translated for the engine here.
class QueryEngine {
public:
    // How a snapshot's row is found again to be written back: by its key, and on the
    // server also by its version, which changes with every write of the row, so that a
    // row another station changed since it was read is not overwritten.
    struct RowIdentity {
        QString key;       // a column name
        QString version;   // an expression; empty when the engine keeps none
    };

    virtual ~QueryEngine() = default;

    // The handle statements are prepared on: it changes when the connection is opened again.
    virtual const void *handle() = 0;
    // `selectFirst`, in the engine's dialect, is read before the statement's own columns.
    // The file's engine reads its rows as it finds them whatever the planning.
    virtual std::unique_ptr<Statement> prepare(const QString &jetSql, const QString &selectFirst = {},
                                               Planning planning = Planning::AllRows) = 0;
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

// The engine that holds what `jetSql` names: the catalogue's server for a statement over
// the catalogue when there is one, else the file. A statement over the catalogue and the
// file's own tables together is refused while the catalogue is on a server.
std::unique_ptr<QueryEngine> queryEngineFor(Connection &connection, const QString &jetSql);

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
