#pragma once

#include "engineerror.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <atomic>
#include <memory>

struct pg_conn;
struct pg_result;

// Owns one result libpq handed over: cleared when its owner goes, on every way out.
struct PostgresResultClear {
    void operator()(pg_result *result) const noexcept;
};
using PostgresResult = std::unique_ptr<pg_result, PostgresResultClear>;

// Thin RAII owners of a PostgreSQL server connection and its statements, through libpq's
// C API. Values only ever travel as bound parameters. Every failure throws EngineError
// with a text that names the server; libpq-fe.h stays out of every other header.
//
// Nothing waits on the server for ever: connecting gives up after a few seconds
// (connect_timeout), and a statement whose answer does not come within the program's
// own statement timeout drops the connection (a line that died silently, or a server
// that accepts and never answers, looks exactly like that). TCP keepalives find a dead
// line while the program waits for an answer. A wait also ends
// when the owner raises its interrupt flag, which a thread being stopped does.
struct ServerLimits {
    int connectMs = 5000;
    int statementMs = 15000;
};

// A statement's answer began to arrive and had not all come when its time was up: the
// server answers, over a line too slow for so large an answer.
class SlowAnswer : public EngineError {
public:
    using EngineError::EngineError;
};

class PostgresDatabase {
public:
    // A libpq connection string or "service=name": the password comes from libpq's
    // password file (~/.pgpass), never from the program. The program names itself
    // to the server ("bq@computer") unless the text gives an application_name.
    explicit PostgresDatabase(const QString &connectionInfo, ServerLimits limits = {}, const std::atomic<bool> *interrupt = nullptr);
    ~PostgresDatabase();
    PostgresDatabase(const PostgresDatabase &) = delete;
    PostgresDatabase &operator=(const PostgresDatabase &) = delete;

    QString serverName() const { return m_serverName; }   // host, port and database, for messages
    void exec(const QString &sql);   // one or more statements without parameters
    bool inTransaction() const { return m_transactionOpen; }
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction() noexcept;

private:
    friend class PostgresStatement;
    friend class PostgresCopy;
    // Runs one statement, its parameters bound as $1, $2, ... (a Null QVariant as Null).
    // A connection found lost is opened again first; one lost while the statement runs
    // fails it (the server rolls back what it had begun).
    PostgresResult run(const QString &sql, const QVector<QVariant> &parameters);
    // Throws what the server said of `result`, or of the connection when there is none.
    [[noreturn]] void fail(const QString &what, const pg_result *result = nullptr);
    void connect();
    void drop() noexcept;
    void ensureConnected();
    bool endedByServer();
    // Waits until the socket is ready for `events`, until the statement's deadline; then
    // throws `timedOut`, as a SlowAnswer when `answering`.
    void waitFor(short events, qint64 deadlineMs, const QString &timedOut, bool answering = false);
    void flush(qint64 deadlineMs, const QString &what);
    PostgresResult awaitResults(qint64 deadlineMs, const QString &what);
    qint64 statementDeadline() const;
    QString noAnswer() const;   // why a statement failed that ran out of time
    QString slowAnswer() const; // ... whose answer was still arriving
    static void noticeReceived(void *database, const pg_result *notice);

    QString m_connectionInfo;
    QString m_serverName;
    ServerLimits m_limits;
    const std::atomic<bool> *m_interrupt;
    pg_conn *m_conn = nullptr;
    bool m_transactionOpen = false;
    bool m_lost = false;   // found lost: opened again before the next statement, outside a transaction
};

// One statement in the server's own dialect ($1, $2, ...). It runs at the first step,
// which reads all its rows at once, and hands them out one by one; reset() lets it run
// again with new values.
class PostgresStatement {
public:
    PostgresStatement(PostgresDatabase &db, QString sql, int parameterCount);
    ~PostgresStatement();
    PostgresStatement(const PostgresStatement &) = delete;
    PostgresStatement &operator=(const PostgresStatement &) = delete;

    int parameterCount() const { return int(m_parameters.size()); }
    void bind(int index, const QVariant &value);    // 1-based
    bool step();                                     // true while a row is there
    void reset();
    int changes() const;                             // rows the statement wrote, once run

    int columnCount() const;                         // once run
    QString columnName(int column) const;
    QVariant column(int column) const;               // of the current row

private:
    PostgresDatabase &m_db;
    QString m_sql;
    QVector<QVariant> m_parameters;
    PostgresResult m_result;
    int m_row = -1;
};

// Rolls back unless committed: a failed batch leaves the server's rows as they were.
class PostgresTransaction {
public:
    explicit PostgresTransaction(PostgresDatabase &db);
    ~PostgresTransaction();
    void commit();

private:
    PostgresDatabase &m_db;
    bool m_done = false;
};

// Rows sent to the server by one "COPY table (columns) FROM STDIN" statement, in COPY's
// text format: the fast way in for many rows. Nothing else may run on the connection
// until finish(); a copy that is not finished is cancelled, and its statement fails.
class PostgresCopy {
public:
    PostgresCopy(PostgresDatabase &db, const QString &copySql);
    ~PostgresCopy();
    PostgresCopy(const PostgresCopy &) = delete;
    PostgresCopy &operator=(const PostgresCopy &) = delete;

    void addRow(const QVector<QVariant> &values);   // a Null QVariant as Null
    void finish();

private:
    void send();

    PostgresDatabase &m_db;
    QByteArray m_pending;
    bool m_open = false;
};
