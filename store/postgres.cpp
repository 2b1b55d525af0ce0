#include "postgres.h"

#include "engineerror.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <libpq-fe.h>
#include <algorithm>
#include <atomic>
#include <poll.h>

namespace {

// Type oids of the server's built-in types (pg_type.dat).
enum : Oid { boolOid = 16, int8Oid = 20, int2Oid = 21, int4Oid = 23, oidOid = 26, float4Oid = 700,
             float8Oid = 701, numericOid = 1700 };

// "host:port/database" from the connection string and the service it names, without
// anything secret: what the operator needs to know which server failed.
QString serverNameOf(const QString &connectionInfo, pg_conn *conn)
{
    QString host, port, database, service;
    if (conn && PQstatus(conn) == CONNECTION_OK) {
        host = QString::fromUtf8(PQhost(conn));
        port = QString::fromUtf8(PQport(conn));
        database = QString::fromUtf8(PQdb(conn));
    } else if (PQconninfoOption *options = PQconninfoParse(connectionInfo.toUtf8().constData(), nullptr)) {
        for (PQconninfoOption *o = options; o->keyword; ++o) {
            const QString value = QString::fromUtf8(o->val);
            if (qstrcmp(o->keyword, "host") == 0 || (qstrcmp(o->keyword, "hostaddr") == 0 && host.isEmpty()))
                host = value;
            else if (qstrcmp(o->keyword, "port") == 0)
                port = value;
            else if (qstrcmp(o->keyword, "dbname") == 0)
                database = value;
            else if (qstrcmp(o->keyword, "service") == 0)
                service = value;
        }
        PQconninfoFree(options);
    } else {
        return QStringLiteral("（连接字符串无法识别）");
    }
    // Not connected through a service, the service's name is all that is known of it.
    if (database.isEmpty() && !service.isEmpty())
        database = QStringLiteral("service=") + service;
    QString name = host.isEmpty() ? QStringLiteral("localhost") : host;
    if (!port.isEmpty())
        name += QLatin1Char(':') + port;
    if (!database.isEmpty())
        name += QLatin1Char('/') + database;
    return name;
}

QString serverText(const char *message)
{
    return QString::fromUtf8(message).trimmed();
}

QByteArray parameterText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? "1" : "0";   // SQLite's truth values; the server reads them as boolean too
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArray::number(value.toDouble(), 'g', 17);
    default:
        return value.toString().toUtf8();
    }
}

} // namespace

PostgresDatabase::PostgresDatabase(const QString &connectionInfo)
{
    m_conn = PQconnectdb(connectionInfo.toUtf8().constData());
    m_serverName = serverNameOf(connectionInfo, m_conn);
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        const QString reason = m_conn ? serverText(PQerrorMessage(m_conn)) : QStringLiteral("内存不足");
        PQfinish(m_conn);
        throw EngineError(QStringLiteral("不能连接数据库服务器“%1”：%2").arg(m_serverName, reason));
    }
    PQsetClientEncoding(m_conn, "UTF8");
    PQsetNoticeReceiver(m_conn, &PostgresDatabase::noticeReceived, this);
}

PostgresDatabase::~PostgresDatabase()
{
    forgetDescriptions();
    PQfinish(m_conn);
}

void PostgresDatabase::forgetDescriptions()
{
    for (pg_result *description : std::as_const(m_descriptions))
        PQclear(description);
    m_descriptions.clear();
    m_tableNames.clear();
}

// A session the server ended while this one was idle (a restart, say) has its last
// message and the end of the connection waiting to be read: reading them tells.
bool PostgresDatabase::endedByServer()
{
    pollfd socket{PQsocket(m_conn), POLLIN, 0};
    while (PQstatus(m_conn) == CONNECTION_OK && poll(&socket, 1, 0) > 0)
        if (!PQconsumeInput(m_conn))
            break;
    PQisBusy(m_conn);   // parses what was read: a message while idle goes to noticeReceived
    return m_lost || PQstatus(m_conn) != CONNECTION_OK;
}

// Messages the server sends outside a statement: its informational notices are no news to
// the operator (errors come with the statement they end); a fatal one ends the session.
void PostgresDatabase::noticeReceived(void *database, const pg_result *notice)
{
    const char *severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (severity && (qstrcmp(severity, "FATAL") == 0 || qstrcmp(severity, "PANIC") == 0))
        static_cast<PostgresDatabase *>(database)->m_lost = true;
}

// A connection lost between transactions is opened again; one lost inside a transaction
// fails every statement until the transaction ends: what it had begun is gone as a whole.
void PostgresDatabase::reconnectIfLost()
{
    if (!m_lost && !endedByServer())
        return;
    if (m_transactionOpen)
        throw EngineError(QStringLiteral("与数据库服务器“%1”的连接断开了，这一批修改没有保存").arg(m_serverName));
    PQreset(m_conn);
    forgetDescriptions();   // the server may have changed its tables meanwhile
    m_lost = PQstatus(m_conn) != CONNECTION_OK;
    if (m_lost)
        throw EngineError(QStringLiteral("不能重新连接数据库服务器“%1”：%2").arg(m_serverName, serverText(PQerrorMessage(m_conn))));
    PQsetClientEncoding(m_conn, "UTF8");
}

void PostgresDatabase::fail(const QString &what, pg_result *result)
{
    const QString reason = serverText(result ? PQresultErrorMessage(result) : PQerrorMessage(m_conn));
    // The server ends a session with an error of class 08 or 57P (shut down, terminated)
    // before libpq notices the connection is closed.
    const QByteArray state = result ? QByteArray(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QByteArray();
    PQclear(result);
    m_lost = m_lost || PQstatus(m_conn) != CONNECTION_OK || state.startsWith("08") || state.startsWith("57P");
    if (m_lost)
        throw EngineError(QStringLiteral("与数据库服务器“%1”的连接断开了，%2没有完成：%3").arg(m_serverName, what, reason));
    throw EngineError(QStringLiteral("数据库服务器“%1”不能%2：%3").arg(m_serverName, what, reason));
}

void PostgresDatabase::exec(const QString &sql)
{
    reconnectIfLost();
    PGresult *result = PQexec(m_conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(QStringLiteral("执行语句"), result);
    PQclear(result);
}

void PostgresDatabase::beginTransaction()
{
    exec(QStringLiteral("BEGIN"));
    m_transactionOpen = true;
}

void PostgresDatabase::commitTransaction()
{
    exec(QStringLiteral("COMMIT"));
    m_transactionOpen = false;
}

void PostgresDatabase::rollbackTransaction() noexcept
{
    m_transactionOpen = false;
    if (m_lost || PQstatus(m_conn) != CONNECTION_OK)
        return;   // the server rolled back when the connection went
    PGresult *result = PQexec(m_conn, "ROLLBACK");
    // A connection that would not roll back is dropped, which rolls back for sure.
    m_lost = PQresultStatus(result) != PGRES_COMMAND_OK;
    PQclear(result);
}

namespace {

// The values of a statement's parameters as libpq takes them: text, Null as nullptr.
struct ParameterTexts {
    explicit ParameterTexts(const QVector<QVariant> &parameters)
    {
        texts.reserve(parameters.size());
        for (const QVariant &value : parameters) {
            if (value.isNull()) {
                values << nullptr;
            } else {
                texts << parameterText(value);
                values << texts.constLast().constData();
            }
        }
    }
    QVector<QByteArray> texts;
    QVector<const char *> values;
};

} // namespace

pg_result *PostgresDatabase::run(const QString &sql, const QVector<QVariant> &parameters)
{
    reconnectIfLost();
    const ParameterTexts texts(parameters);
    PGresult *result = PQexecParams(m_conn, sql.toUtf8().constData(), int(texts.values.size()), nullptr,
                                    texts.values.constData(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(QStringLiteral("执行语句"), result);
    return result;
}

// A statement's columns are asked for each time a snapshot opens (a scan opens one or two),
// and asking costs two round trips: each statement is described once a session.
pg_result *PostgresDatabase::describe(const QString &sql, int parameterCount)
{
    reconnectIfLost();
    if (const auto known = m_descriptions.constFind(sql); known != m_descriptions.constEnd())
        if (PGresult *copy = PQcopyResult(*known, PG_COPYRES_ATTRS))   // else out of memory: asked anew
            return copy;
    PGresult *prepared = PQprepare(m_conn, "", sql.toUtf8().constData(), parameterCount, nullptr);
    if (PQresultStatus(prepared) != PGRES_COMMAND_OK)
        fail(QStringLiteral("准备语句"), prepared);
    PQclear(prepared);
    PGresult *description = PQdescribePrepared(m_conn, "");
    if (PQresultStatus(description) != PGRES_COMMAND_OK)
        fail(QStringLiteral("准备语句"), description);
    if (m_descriptions.size() == descriptionsKept)   // statements made with values in their text
        forgetDescriptions();
    if (PGresult *copy = PQcopyResult(description, PG_COPYRES_ATTRS))
        m_descriptions.insert(sql, copy);
    return description;
}

QString PostgresDatabase::tableName(unsigned oid)
{
    if (oid == InvalidOid)
        return {};
    const auto known = m_tableNames.constFind(oid);
    if (known != m_tableNames.constEnd())
        return *known;
    PGresult *result = run(QStringLiteral("SELECT relname FROM pg_class WHERE oid = $1"), {QVariant(qlonglong(oid))});
    const QString name = PQntuples(result) == 1 ? QString::fromUtf8(PQgetvalue(result, 0, 0)) : QString();
    PQclear(result);
    m_tableNames.insert(oid, name);
    return name;
}

namespace {

// The first batch is the screen a window reads at once, and no more: a walk to sparse
// matches reads on for each row.
const int firstBatchRows = firstScreenRows;
const int largestBatchRows = 8192;
const int batchMs = 10;             // what a later batch is sized to take: a key pressed meanwhile waits as long

} // namespace

void PostgresDatabase::send(const QString &sql, const QVector<QVariant> &parameters)
{
    reconnectIfLost();
    const ParameterTexts texts(parameters);
    if (!PQsendQueryParams(m_conn, sql.toUtf8().constData(), int(texts.values.size()), nullptr, texts.values.constData(),
                           nullptr, nullptr, 0))
        fail(QStringLiteral("执行语句"), nullptr);
    m_sending = true;
}

pg_result *PostgresDatabase::resultOfSent(int waitMs)
{
    QDeadlineTimer deadline(waitMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(waitMs));
    for (;;) {
        if (!PQconsumeInput(m_conn)) {
            m_sending = false;
            fail(QStringLiteral("执行语句"), nullptr);
        }
        if (!PQisBusy(m_conn))
            break;
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return nullptr;
        pollfd socket{PQsocket(m_conn), POLLIN, 0};
        poll(&socket, 1, int(left));
    }
    m_sending = false;
    PGresult *result = PQgetResult(m_conn);
    while (PGresult *end = PQgetResult(m_conn))   // the statement's end
        PQclear(end);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(QStringLiteral("执行语句"), result);
    return result;
}

void PostgresDatabase::cancelSent() noexcept
{
    if (!m_sending)
        return;
    m_sending = false;
    if (PGcancel *cancel = PQgetCancel(m_conn)) {
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
    }
    while (PGresult *result = PQgetResult(m_conn))   // until the server has stopped it
        PQclear(result);
}

PostgresStatement::PostgresStatement(PostgresDatabase &db, QString sql, int parameterCount, Reading reading,
                                     Planning planning)
    : m_db(db), m_sql(std::move(sql)), m_parameters(parameterCount), m_reading(reading), m_planning(planning)
{
}

PostgresStatement::~PostgresStatement()
{
    reset();
    PQclear(m_description);
}

// Inside a transaction of the caller's the rows are read whole: the cursor's transaction
// is its own.
void PostgresStatement::openCursor()
{
    static std::atomic<int> cursors = 0;   // statements of several threads' connections
    if (m_db.inTransaction()) {
        m_result = m_db.run(m_sql, m_parameters);
        return;
    }
    const QString name = QStringLiteral("bq_rows_%1").arg(++cursors);
    m_db.beginTransaction();
    m_cursor = name;
    try {
        // Planned for a tenth of its rows, as cursors are by default, a statement for rare
        // matches would walk the whole order before its first batch; one for dense matches
        // planned for all its rows would gather and sort them all before it. Those rows are
        // sorted in memory: at the server's default a sort of 100,000 goods spills to disk.
        m_db.exec(m_planning == Planning::AllRows ? QStringLiteral("SET LOCAL cursor_tuple_fraction = 1; SET LOCAL work_mem = '64MB'")
                                                  : QStringLiteral("SET LOCAL cursor_tuple_fraction = 0.01"));
        PQclear(m_db.run(QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR %2").arg(name, m_sql), m_parameters));
    } catch (...) {
        closeCursor();
        throw;
    }
    m_batchRows = firstBatchRows;
    fetchBatch();
}

// A walk along an order whose matches lie far apart gives few rows in a long time, while
// rows already gathered come at once: the next batch is sized by how fast this one came.
void PostgresStatement::fetchBatch()
{
    PQclear(m_result);
    m_result = nullptr;
    QElapsedTimer fetching;
    fetching.start();
    m_result = m_db.run(QStringLiteral("FETCH %1 FROM %2").arg(m_batchRows).arg(m_cursor), {});
    m_moreBehind = PQntuples(m_result) == m_batchRows;
    const qint64 rowsInTime = qint64(m_batchRows) * batchMs * 1000000 / qMax<qint64>(1, fetching.nsecsElapsed());
    m_batchRows = int(std::clamp<qint64>(rowsInTime, firstBatchRows, largestBatchRows));
}

// Ending the cursor's transaction ends the cursor.
void PostgresStatement::closeCursor() noexcept
{
    if (m_cursor.isEmpty())
        return;
    m_db.rollbackTransaction();
    m_cursor.clear();
    m_moreBehind = false;
}

void PostgresStatement::describe()
{
    if (!m_description && !m_result)   // a statement that ran knows its columns
        m_description = m_db.describe(m_sql, int(m_parameters.size()));
}

void PostgresStatement::bind(int index, const QVariant &value)
{
    if (index < 1 || index > m_parameters.size())
        throw EngineError(QStringLiteral("语句没有第 %1 个参数").arg(index));
    m_parameters[index - 1] = value;
}

bool PostgresStatement::step()
{
    if (m_running)
        rowsArrived(-1);
    if (!m_result && m_reading == Reading::InBatches)
        openCursor();
    else if (!m_result)
        m_result = m_db.run(m_sql, m_parameters);
    if (m_row < PQntuples(m_result))
        ++m_row;
    if (m_row == PQntuples(m_result) && m_moreBehind) {
        fetchBatch();
        m_row = 0;
    }
    return m_row < PQntuples(m_result);
}

void PostgresStatement::reset()
{
    if (m_running)
        m_db.cancelSent();
    m_running = false;
    closeCursor();
    PQclear(m_result);
    m_result = nullptr;
    m_row = -1;
}

void PostgresStatement::start()
{
    reset();
    m_db.send(m_sql, m_parameters);
    m_running = true;
}

bool PostgresStatement::rowsArrived(int waitMs)
{
    if (m_running) {
        pg_result *result = nullptr;
        try {
            result = m_db.resultOfSent(waitMs);
        } catch (...) {
            m_running = false;
            throw;
        }
        if (!result)
            return false;
        m_result = result;
        m_running = false;
    }
    return true;
}

int PostgresStatement::changes() const
{
    return m_result ? QByteArray(PQcmdTuples(m_result)).toInt() : 0;
}

int PostgresStatement::columnCount() const
{
    return columns() ? PQnfields(columns()) : 0;
}

QString PostgresStatement::columnName(int column) const
{
    return QString::fromUtf8(PQfname(columns(), column));
}

QString PostgresStatement::columnTable(int column) const
{
    return m_db.tableName(PQftable(columns(), column));
}

// The values come as SQLite gives them: whole numbers as qlonglong, others as double, text
// as QString, Null as an empty QVariant.
QVariant PostgresStatement::column(int column) const
{
    if (!m_result || m_row < 0 || m_row >= PQntuples(m_result) || PQgetisnull(m_result, m_row, column))
        return QVariant();
    const char *text = PQgetvalue(m_result, m_row, column);
    switch (PQftype(m_result, column)) {
    case boolOid:
        return QVariant(qlonglong(text[0] == 't' ? 1 : 0));
    case int2Oid:
    case int4Oid:
    case int8Oid:
    case oidOid:
        return QVariant(QByteArray(text).toLongLong());
    case float4Oid:
    case float8Oid:
    case numericOid:
        return QVariant(QByteArray(text).toDouble());
    default:
        return QVariant(QString::fromUtf8(text, PQgetlength(m_result, m_row, column)));
    }
}

PostgresTransaction::PostgresTransaction(PostgresDatabase &db) : m_db(db)
{
    m_db.beginTransaction();
}

PostgresTransaction::~PostgresTransaction()
{
    if (!m_done)
        m_db.rollbackTransaction();
}

void PostgresTransaction::commit()
{
    m_db.commitTransaction();
    m_done = true;
}

PostgresCopy::PostgresCopy(PostgresDatabase &db, const QString &copySql) : m_db(db)
{
    m_db.reconnectIfLost();
    PGresult *result = PQexec(m_db.m_conn, copySql.toUtf8().constData());
    if (PQresultStatus(result) != PGRES_COPY_IN)
        m_db.fail(QStringLiteral("接收数据"), result);
    PQclear(result);
    m_open = true;
}

PostgresCopy::~PostgresCopy()
{
    if (!m_open)
        return;
    // Ended with an error message, the copy fails on the server and stores nothing.
    PQputCopyEnd(m_db.m_conn, "cancelled by the program");
    while (PGresult *result = PQgetResult(m_db.m_conn)) {
        const bool stillCopying = PQresultStatus(result) == PGRES_COPY_IN;
        PQclear(result);
        if (stillCopying) {   // the end never reached the server: the connection is of no more use
            m_db.m_lost = true;
            break;
        }
    }
}

// COPY's text format: columns apart by tabs, Null as \N, and the separators within a
// value escaped with a backslash.
void PostgresCopy::addRow(const QVector<QVariant> &values)
{
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0)
            m_pending += '\t';
        if (values.at(i).isNull()) {
            m_pending += "\\N";
            continue;
        }
        for (const char c : parameterText(values.at(i))) {
            switch (c) {
            case '\\': m_pending += "\\\\"; break;
            case '\t': m_pending += "\\t"; break;
            case '\n': m_pending += "\\n"; break;
            case '\r': m_pending += "\\r"; break;
            default: m_pending += c;
            }
        }
    }
    m_pending += '\n';
    if (m_pending.size() >= 1 << 20)
        send();
}

void PostgresCopy::send()
{
    if (!m_pending.isEmpty() && PQputCopyData(m_db.m_conn, m_pending.constData(), int(m_pending.size())) != 1)
        m_db.fail(QStringLiteral("接收数据"), nullptr);
    m_pending.clear();
}

void PostgresCopy::finish()
{
    send();
    m_open = false;
    if (PQputCopyEnd(m_db.m_conn, nullptr) != 1)
        m_db.fail(QStringLiteral("接收数据"), nullptr);
    PGresult *result = PQgetResult(m_db.m_conn);
    while (PGresult *more = PQgetResult(m_db.m_conn))
        PQclear(more);
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
        m_db.fail(QStringLiteral("接收数据"), result);
    PQclear(result);
}
