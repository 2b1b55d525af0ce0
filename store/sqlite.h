#pragma once

#include "statement.h"

#include <QString>
#include <QVariant>
#include <future>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;

// Thin RAII owners of SQLite handles. Every failure throws EngineError with a text the
// operator can read; sqlite3.h stays out of every other header.
//
// A handle and the statements prepared on it belong to the thread that opened it: they
// are opened without SQLite's own locking, which would only cost time. Debug and
// sanitizer builds check the thread on every call and stop the program, naming the file,
// at the first call from another thread; release builds do not check.
bool sqliteOwningThreadChecked();

class SqliteDatabase {
public:
    enum class Access { ReadWrite, ReadOnly, Create };
    SqliteDatabase(const QString &path, Access access);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    sqlite3 *handle() const;
    void exec(const QString &sql);   // one or more statements without parameters
    qint64 lastInsertRowid() const;
    int changes() const;
    bool inTransaction() const;

    // Runs a passive WAL checkpoint (copies the write-ahead log into the database file) on
    // a background thread, through a connection of its own (see
    // SqliteTransaction::commitMany); the database waits for it when it closes.
    void checkpointBeside();

private:
    // Stops the program when called from another thread than the one that opened the
    // handle, in a build that checks (sqliteOwningThreadChecked).
    void requireOwningThread() const;

    sqlite3 *m_db = nullptr;
    const std::thread::id m_owner = std::this_thread::get_id();
    std::future<void> m_checkpoint;
};

class SqliteStatement final : public Statement {
public:
    SqliteStatement(const SqliteDatabase &db, const QString &sql);
    ~SqliteStatement() override;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    int parameterCount() const override;
    QString parameterName(int index) const override;
    void bind(int index, const QVariant &value) override;
    void bind(const QString &name, const QVariant &value);
    bool step() override;
    void reset() override;
    int changes() const override;

    int columnCount() const override;
    QString columnName(int column) const override;
    QString columnTable(int column) const override;
    QVariant column(int column) const override;
    qint64 integerColumn(int column) const;           // for reading many keys: no QVariant per value

private:
    sqlite3_stmt *stmt() const;   // checks the thread

    const SqliteDatabase &m_db;
    sqlite3_stmt *m_stmt = nullptr;
    // The thread of the handle it is prepared on (it may be finalized after the handle's
    // owner is gone: SQLite closes the handle once its last statement is finalized).
    const std::thread::id m_owner = std::this_thread::get_id();
    // The texts bound, by parameter, held until bound anew: bound as SQLITE_STATIC, the
    // engine reads them where they lie instead of copying each (a large import binds
    // some 600,000).
    QVector<QByteArray> m_boundTexts;
};

// Rolls back unless committed: a failed batch leaves the file as it was.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase &db);
    ~SqliteTransaction();
    void commit();
    // For a transaction of many pages. A commit that leaves more than 1,000 pages in the
    // WAL runs an automatic checkpoint before it returns, writing each page a second
    // time; here the automatic checkpoint is off for the commit, and the checkpoint runs
    // on a background thread (SqliteDatabase::checkpointBeside). Should it fail, the WAL
    // keeps the pages and the next commit past the limit checkpoints them.
    void commitMany();

private:
    SqliteDatabase &m_db;
    bool m_done = false;
};

// The operator's text for what SQLite reported on this handle.
QString sqliteErrorText(sqlite3 *db, int code);
