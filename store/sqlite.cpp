#include "sqlite.h"

#include "engineerror.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <sqlite3.h>

namespace {

const int busyTimeoutMs = 5000;

QString columnKind(const QString &sqliteType)
{
    if (sqliteType == QLatin1String("INTEGER"))
        return QStringLiteral("整数");
    if (sqliteType == QLatin1String("REAL"))
        return QStringLiteral("数字");
    return QStringLiteral("文本");
}

// SQLite speaks English; the operator reads Chinese. Known messages are put into words
// that say what went wrong; anything else keeps the engine's own text.
QString translate(const QString &message, int code)
{
    static const QRegularExpression datatype(
        QStringLiteral("^cannot store (\\w+) value in (\\w+) column (.+)$"));
    static const QRegularExpression noTable(QStringLiteral("^no such table: (.+)$"));
    static const QRegularExpression noColumn(QStringLiteral("^no such column: (.+)$"));
    static const QRegularExpression check(QStringLiteral("^CHECK constraint failed: (.+)$"));
    static const QRegularExpression syntax(QStringLiteral("^(near .*: syntax error|incomplete input)$"));

    if (auto m = datatype.match(message); m.hasMatch())
        return QStringLiteral("数据类型不匹配：字段“%1”只能保存%2，不能保存%3值")
            .arg(m.captured(3), columnKind(m.captured(2)), columnKind(m.captured(1)));
    if (auto m = noTable.match(message); m.hasMatch())
        return QStringLiteral("找不到表“%1”").arg(m.captured(1));
    if (auto m = noColumn.match(message); m.hasMatch())
        return QStringLiteral("找不到字段“%1”").arg(m.captured(1));
    if (auto m = check.match(message); m.hasMatch())
        return QStringLiteral("值不符合字段“%1”的规则").arg(m.captured(1));
    if (syntax.match(message).hasMatch())
        return QStringLiteral("语句有语法错误（%1）").arg(message);
    // The WAL index (the -shm shared-memory file) could not grow: no room on the disk.
    if (code == SQLITE_IOERR_SHMSIZE)
        return QStringLiteral("磁盘已满，数据不能写入");
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("数据库正被其他程序使用，请稍后再试");
    case SQLITE_NOTADB:
        return QStringLiteral("文件不是可识别的数据库格式");
    case SQLITE_CORRUPT:
        return QStringLiteral("数据库文件已损坏");
    case SQLITE_READONLY:
        return QStringLiteral("数据库是只读的，不能写入");
    case SQLITE_FULL:
        return QStringLiteral("磁盘已满，数据不能写入");
    case SQLITE_CANTOPEN:
        return QStringLiteral("不能打开数据库文件");
    case SQLITE_IOERR:
        return QStringLiteral("读写数据库文件时出错（%1）").arg(message);
    default:
        return QStringLiteral("数据库引擎错误：%1").arg(message);
    }
}

void requireThread(std::thread::id owner, sqlite3 *db)
{
#ifdef BQ_CHECK_OWNING_THREAD
    if (std::this_thread::get_id() != owner)
        qFatal("The SQLite handle on %s was used by a thread other than the one that opened it",
               db ? sqlite3_db_filename(db, "main") : "a closed file");
#else
    Q_UNUSED(owner);
    Q_UNUSED(db);
#endif
}

} // namespace

bool sqliteOwningThreadChecked()
{
#ifdef BQ_CHECK_OWNING_THREAD
    return true;
#else
    return false;
#endif
}

QString sqliteErrorText(sqlite3 *db, int code)
{
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db))
                               : QString::fromUtf8(sqlite3_errstr(code));
    return translate(message, code);
}

SqliteDatabase::SqliteDatabase(const QString &path, Access access)
{
    // Each connection is used by one thread at a time, so it opens in multi-thread mode
    // (no mutex of its own): SQLite's locking of the handle on every call would only cost
    // time, most where many rows are stepped through.
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (access) {
    case Access::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Access::ReadOnly: flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI; break;
    case Access::Create: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    }
    // Read-only files are opened as immutable: no locking, and no journal files appear
    // beside them.
    const QString name = access == Access::ReadOnly
        ? QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1")
        : path;
    const int rc = sqlite3_open_v2(name.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = sqliteErrorText(m_db, rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw EngineError(text, rc);
    }
    // Neither fails on a handle that opened: only a null or closed one is refused.
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
}

SqliteDatabase::~SqliteDatabase()
{
    // Closes once the last statement is finalized; it fails only on a handle that is not one.
    sqlite3_close_v2(handle());
    if (m_checkpoint.valid())
        m_checkpoint.wait();
}

sqlite3 *SqliteDatabase::handle() const
{
    requireOwningThread();
    return m_db;
}

void SqliteDatabase::requireOwningThread() const
{
    requireThread(m_owner, m_db);
}

void SqliteDatabase::checkpointBeside()
{
    if (m_checkpoint.valid())
        m_checkpoint.wait();
    const QByteArray path = sqlite3_db_filename(handle(), "main");
    m_checkpoint = std::async(std::launch::async, [path] {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
            // A connection to the file that is closing at this moment holds a lock a while:
            // waited for with the busy timeout every connection of the program has.
            sqlite3_busy_timeout(db, busyTimeoutMs);
            // Through a statement, which opens the file and so finds its WAL. Should the
            // checkpoint fail, the WAL keeps the pages for the next commit past the limit.
            sqlite3_exec(db, "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);   // without statements: it closes, or the handle never opened
    });
}

void SqliteDatabase::exec(const QString &sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(handle(), sql.toUtf8().constData(), nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        throw EngineError(sqliteErrorText(m_db, rc), rc);
}

qint64 SqliteDatabase::lastInsertRowid() const
{
    return sqlite3_last_insert_rowid(handle());
}

int SqliteDatabase::changes() const
{
    return sqlite3_changes(handle());
}

bool SqliteDatabase::inTransaction() const
{
    return sqlite3_get_autocommit(handle()) == 0;
}

sqlite3_stmt *SqliteStatement::stmt() const
{
    requireThread(m_owner, sqlite3_db_handle(m_stmt));
    return m_stmt;
}

int SqliteStatement::changes() const
{
    return m_db.changes();
}

SqliteStatement::SqliteStatement(const SqliteDatabase &db, const QString &sql) : m_db(db)
{
    const QByteArray text = sql.toUtf8();
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK)
        throw EngineError(sqliteErrorText(db.handle(), rc), rc);
    if (!m_stmt)
        throw EngineError(QStringLiteral("语句是空的"));
    if (tail && QByteArray(tail).trimmed().size() > 0 && QByteArray(tail).trimmed() != ";") {
        sqlite3_finalize(m_stmt);
        throw EngineError(QStringLiteral("一次只能执行一条语句"));
    }
}

// Finalizing gives the error of the last step again, which that step already threw.
SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(stmt());
}

int SqliteStatement::parameterCount() const
{
    return sqlite3_bind_parameter_count(stmt());
}

QString SqliteStatement::parameterName(int index) const
{
    return QString::fromUtf8(sqlite3_bind_parameter_name(stmt(), index));
}

void SqliteStatement::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (value.isNull()) {
        rc = sqlite3_bind_null(stmt(), index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(stmt(), index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt(), index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob64(stmt(), index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
            break;
        }
        default: {
            if (index < 1 || index > sqlite3_bind_parameter_count(stmt())) {
                rc = SQLITE_RANGE;
                break;
            }
            m_boundTexts.resize(sqlite3_bind_parameter_count(stmt()));
            QByteArray &text = m_boundTexts[index - 1];
            text = value.toString().toUtf8();
            rc = sqlite3_bind_text64(stmt(), index, text.constData(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
        }
        }
    }
    if (rc != SQLITE_OK)
        throw EngineError(sqliteErrorText(m_db.handle(), rc), rc);
}

void SqliteStatement::bind(const QString &name, const QVariant &value)
{
    const int index = sqlite3_bind_parameter_index(stmt(), name.toUtf8().constData());
    if (index == 0)
        throw EngineError(QStringLiteral("语句中没有参数“%1”").arg(name));
    bind(index, value);
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(stmt());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw EngineError(sqliteErrorText(m_db.handle(), rc), rc);
}

// Resetting gives the error of the last step again, which that step already threw.
void SqliteStatement::reset()
{
    sqlite3_reset(stmt());
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(stmt());
}

QString SqliteStatement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(stmt(), column));
}

QString SqliteStatement::columnTable(int column) const
{
    return QString::fromUtf8(sqlite3_column_table_name(stmt(), column));
}

QVariant SqliteStatement::column(int column) const
{
    switch (sqlite3_column_type(stmt(), column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt(), column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt(), column));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(stmt(), column)),
            sqlite3_column_bytes(stmt(), column)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt(), column)),
                                   sqlite3_column_bytes(stmt(), column)));
    default:
        return QVariant();
    }
}

qint64 SqliteStatement::integerColumn(int column) const
{
    return sqlite3_column_int64(stmt(), column);
}

SqliteTransaction::SqliteTransaction(SqliteDatabase &db) : m_db(db)
{
    m_db.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

// A rollback that fails (an I/O error) leaves nothing half-written: what the transaction
// wrote was never committed, and SQLite drops it when the file is next read. What failed
// in the transaction is what the operator is told; the rollback's own failure goes to the log.
SqliteTransaction::~SqliteTransaction()
{
    if (m_done || !m_db.inTransaction())
        return;
    const int rc = sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        qWarning("Rolling back failed: %s", qUtf8Printable(sqliteErrorText(m_db.handle(), rc)));
}

void SqliteTransaction::commit()
{
    m_db.exec(QStringLiteral("COMMIT"));
    m_done = true;
}

void SqliteTransaction::commitMany()
{
    int limit = 0;
    {
        SqliteStatement pages(m_db, QStringLiteral("PRAGMA wal_autocheckpoint"));
        pages.step();
        limit = int(pages.column(0).toLongLong());
    }
    // Setting the limit fails only on a handle that is not one.
    sqlite3_wal_autocheckpoint(m_db.handle(), 0);
    try {
        commit();
    } catch (...) {
        sqlite3_wal_autocheckpoint(m_db.handle(), limit);
        throw;
    }
    sqlite3_wal_autocheckpoint(m_db.handle(), limit);
    m_db.checkpointBeside();
}
