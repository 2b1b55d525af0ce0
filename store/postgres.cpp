#include "postgres.h"

#include "engineerror.h"

#include <QSysInfo>
#include <libpq-fe.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>

namespace {

// Type oids of the server's built-in types (pg_type.dat).
enum : Oid { boolOid = 16, int8Oid = 20, int2Oid = 21, int4Oid = 23, oidOid = 26, float4Oid = 700,
             float8Oid = 701, numericOid = 1700 };

// "host:port/database" from the connection string and the service it names, without
// anything secret: what the operator needs to know which server failed. A connection begun
// knows them from libpq's service file too.
QString serverNameOf(const QString &connectionInfo, pg_conn *conn)
{
    QString host, port, database, service;
    if (conn && PQstatus(conn) != CONNECTION_BAD) {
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

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// How long the program waits on the socket before it looks at its interrupt again.
const int waitSliceMs = 100;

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

void PostgresResultClear::operator()(pg_result *result) const noexcept
{
    PQclear(result);
}

PostgresDatabase::PostgresDatabase(const QString &connectionInfo, ServerLimits limits, const std::atomic<bool> *interrupt)
    : m_connectionInfo(connectionInfo), m_serverName(serverNameOf(connectionInfo, nullptr)), m_limits(limits),
      m_interrupt(interrupt)
{
    connect();
}

PostgresDatabase::~PostgresDatabase()
{
    drop();
}

// Connects without blocking, so that a server that accepts and never answers, or a line
// that drops every packet, costs no more than the limit.
void PostgresDatabase::connect()
{
    drop();
    const QByteArray application = "bq@" + QSysInfo::machineHostName().toLatin1().left(60);
    const QByteArray seconds = QByteArray::number(qMax(2, (m_limits.connectMs + 999) / 1000));
    const QByteArray userTimeout = QByteArray::number(m_limits.statementMs);
    // How long a session may idle in a transaction is the catalogue's database's to say
    // (bq-makedb --server-catalogue sets it), for every program that reaches it.
    const QByteArray options = "-c statement_timeout=" + QByteArray::number(m_limits.statementMs);
    const QByteArray info = m_connectionInfo.toUtf8();
    // Given before the text, which may set its own: the text's settings win.
    const char *const keywords[] = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
                                    "tcp_user_timeout", "fallback_application_name", "options", "client_encoding", "dbname",
                                    nullptr};
    const char *const values[] = {seconds.constData(), "1", "5", "2", "3", userTimeout.constData(), application.constData(),
                                  options.constData(), "UTF8", info.constData(), nullptr};
    m_conn = PQconnectStartParams(keywords, values, 1);
    if (!m_conn)
        throw EngineError(QStringLiteral("不能连接数据库服务器“%1”：内存不足").arg(m_serverName));
    m_serverName = serverNameOf(m_connectionInfo, m_conn);
    const QString timedOut = QStringLiteral("不能连接数据库服务器“%1”：%2 秒内没有连上").arg(m_serverName).arg(m_limits.connectMs / 1000.0);
    const qint64 deadline = nowMs() + m_limits.connectMs;
    for (PostgresPollingStatusType polling = PGRES_POLLING_WRITING; polling != PGRES_POLLING_OK; polling = PQconnectPoll(m_conn)) {
        if (polling == PGRES_POLLING_FAILED || PQstatus(m_conn) == CONNECTION_BAD) {
            const QString reason = serverText(PQerrorMessage(m_conn));
            drop();
            throw EngineError(QStringLiteral("不能连接数据库服务器“%1”：%2").arg(m_serverName, reason));
        }
        waitFor(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline, timedOut);
    }
    m_serverName = serverNameOf(m_connectionInfo, m_conn);
    if (PQsetnonblocking(m_conn, 1) != 0) {
        const QString reason = serverText(PQerrorMessage(m_conn));
        drop();
        throw EngineError(QStringLiteral("不能连接数据库服务器“%1”：%2").arg(m_serverName, reason));
    }
    PQsetNoticeReceiver(m_conn, &PostgresDatabase::noticeReceived, this);   // gives the receiver it replaces
    m_lost = false;
}

void PostgresDatabase::drop() noexcept
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
}

qint64 PostgresDatabase::statementDeadline() const
{
    return nowMs() + m_limits.statementMs;
}

// Waits in short slices, so that the owner's interrupt is heard at once. A wait that runs
// out drops the connection: whatever the server does with the statement, it is not waited for.
void PostgresDatabase::waitFor(short events, qint64 deadlineMs, const QString &timedOut, bool answering)
{
    for (;;) {
        if (m_interrupt && m_interrupt->load()) {
            drop();
            throw EngineError(QStringLiteral("与数据库服务器“%1”的连接已中止").arg(m_serverName));
        }
        const qint64 left = deadlineMs - nowMs();
        if (left <= 0) {
            drop();
            if (answering)
                throw SlowAnswer(timedOut);
            throw EngineError(timedOut);
        }
        pollfd socket{PQsocket(m_conn), events, 0};
        const int ready = poll(&socket, 1, int(qMin<qint64>(left, waitSliceMs)));
        if (ready > 0)
            return;
        if (ready < 0 && errno != EINTR) {
            drop();
            throw EngineError(QStringLiteral("与数据库服务器“%1”的连接出错：%2").arg(m_serverName, QString::fromLocal8Bit(strerror(errno))));
        }
    }
}

QString PostgresDatabase::slowAnswer() const
{
    return QStringLiteral("数据库服务器“%1”的回答 %2 秒内没有传完（线路太慢），连接已断开").arg(m_serverName).arg(m_limits.statementMs / 1000.0);
}

QString PostgresDatabase::noAnswer() const
{
    return QStringLiteral("数据库服务器“%1”%2 秒没有回答，连接已断开").arg(m_serverName).arg(m_limits.statementMs / 1000.0);
}

void PostgresDatabase::flush(qint64 deadlineMs, const QString &what)
{
    for (int pending = PQflush(m_conn); pending != 0; pending = PQflush(m_conn)) {
        if (pending < 0)
            fail(what);
        waitFor(POLLOUT | POLLIN, deadlineMs, noAnswer());
        if (!PQconsumeInput(m_conn))
            fail(what);
    }
}

// The result that decides a statement sent (the first error, else the last result), once
// the server has sent all of it; a copy that starts is its own result.
PostgresResult PostgresDatabase::awaitResults(qint64 deadlineMs, const QString &what)
{
    flush(deadlineMs, what);
    PostgresResult decisive;
    bool answering = false;   // part of the answer came
    for (;;) {
        while (PQisBusy(m_conn)) {
            waitFor(POLLIN, deadlineMs, answering ? slowAnswer() : noAnswer(), answering);
            if (!PQconsumeInput(m_conn))
                fail(what);
            answering = true;
        }
        PostgresResult result(PQgetResult(m_conn));
        if (!result)
            break;
        const ExecStatusType status = PQresultStatus(result.get());
        const bool failed = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_COPY_IN;
        const bool decidedByError = decisive && PQresultStatus(decisive.get()) != PGRES_COMMAND_OK
                                    && PQresultStatus(decisive.get()) != PGRES_TUPLES_OK;
        if (!decidedByError || failed)
            decisive = std::move(result);
        if (status == PGRES_COPY_IN)
            break;
    }
    if (!decisive)
        fail(what);
    return decisive;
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
void PostgresDatabase::ensureConnected()
{
    if (m_conn && !m_lost && !endedByServer())
        return;
    if (m_transactionOpen)
        throw EngineError(QStringLiteral("与数据库服务器“%1”的连接断开了，这一批修改没有保存").arg(m_serverName));
    connect();
}

void PostgresDatabase::fail(const QString &what, const pg_result *result)
{
    const QString reason = serverText(result ? PQresultErrorMessage(result) : m_conn ? PQerrorMessage(m_conn) : "");
    // The server ends a session with an error of class 08 or 57P (shut down, terminated)
    // before libpq notices the connection is closed.
    const QByteArray state = result ? QByteArray(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QByteArray();
    m_lost = m_lost || !m_conn || PQstatus(m_conn) != CONNECTION_OK || state.startsWith("08") || state.startsWith("57P");
    if (m_lost)
        throw EngineError(QStringLiteral("与数据库服务器“%1”的连接断开了，%2没有完成：%3").arg(m_serverName, what, reason));
    throw EngineError(QStringLiteral("数据库服务器“%1”不能%2：%3").arg(m_serverName, what, reason));
}

void PostgresDatabase::exec(const QString &sql)
{
    ensureConnected();
    const QString what = QStringLiteral("执行语句");
    if (!PQsendQuery(m_conn, sql.toUtf8().constData()))
        fail(what);
    const PostgresResult result = awaitResults(statementDeadline(), what);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(what, result.get());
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
    if (m_lost || !m_conn || PQstatus(m_conn) != CONNECTION_OK)
        return;   // the server rolled back when the connection went
    try {
        exec(QStringLiteral("ROLLBACK"));
    } catch (const EngineError &) {
        drop();   // a connection that would not roll back is dropped, which rolls back for sure
    }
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

PostgresResult PostgresDatabase::run(const QString &sql, const QVector<QVariant> &parameters)
{
    ensureConnected();
    const QString what = QStringLiteral("执行语句");
    const ParameterTexts texts(parameters);
    if (!PQsendQueryParams(m_conn, sql.toUtf8().constData(), int(texts.values.size()), nullptr, texts.values.constData(),
                           nullptr, nullptr, 0))
        fail(what);
    PostgresResult result = awaitResults(statementDeadline(), what);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(what, result.get());
    return result;
}

PostgresStatement::PostgresStatement(PostgresDatabase &db, QString sql, int parameterCount)
    : m_db(db), m_sql(std::move(sql)), m_parameters(parameterCount)
{
}

PostgresStatement::~PostgresStatement() = default;

void PostgresStatement::bind(int index, const QVariant &value)
{
    if (index < 1 || index > m_parameters.size())
        throw EngineError(QStringLiteral("语句没有第 %1 个参数").arg(index));
    m_parameters[index - 1] = value;
}

bool PostgresStatement::step()
{
    if (!m_result)
        m_result = m_db.run(m_sql, m_parameters);
    const int rows = PQntuples(m_result.get());
    if (m_row < rows)
        ++m_row;
    return m_row < rows;
}

void PostgresStatement::reset()
{
    m_result.reset();
    m_row = -1;
}

int PostgresStatement::changes() const
{
    return m_result ? QByteArray(PQcmdTuples(m_result.get())).toInt() : 0;
}

int PostgresStatement::columnCount() const
{
    return m_result ? PQnfields(m_result.get()) : 0;
}

QString PostgresStatement::columnName(int column) const
{
    return QString::fromUtf8(PQfname(m_result.get(), column));
}

// The values come as SQLite gives them: whole numbers as qlonglong, others as double, text
// as QString, Null as an empty QVariant.
QVariant PostgresStatement::column(int column) const
{
    const pg_result *result = m_result.get();
    if (!result || m_row < 0 || m_row >= PQntuples(result) || PQgetisnull(result, m_row, column))
        return QVariant();
    const char *text = PQgetvalue(result, m_row, column);
    switch (PQftype(result, column)) {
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
        return QVariant(QString::fromUtf8(text, PQgetlength(result, m_row, column)));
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
    m_db.ensureConnected();
    const QString what = QStringLiteral("接收数据");
    if (!PQsendQuery(m_db.m_conn, copySql.toUtf8().constData()))
        m_db.fail(what);
    const PostgresResult result = m_db.awaitResults(m_db.statementDeadline(), what);
    if (PQresultStatus(result.get()) != PGRES_COPY_IN)
        m_db.fail(what, result.get());
    m_open = true;
}

PostgresCopy::~PostgresCopy()
{
    if (!m_open || !m_db.m_conn)
        return;
    // Ended with an error message, the copy fails on the server and stores nothing.
    try {
        const qint64 deadline = m_db.statementDeadline();
        while (PQputCopyEnd(m_db.m_conn, "cancelled by the program") == 0)
            m_db.flush(deadline, QStringLiteral("接收数据"));
        m_db.awaitResults(deadline, QStringLiteral("接收数据"));   // the copy's failure, as asked for
    } catch (const EngineError &) {
        m_db.m_lost = true;   // the end never reached the server: the connection is of no more use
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

// Back-pressure: while libpq's send buffer is full, the next piece waits until the
// server has taken what was sent, within the time of a statement.
void PostgresCopy::send()
{
    const QString what = QStringLiteral("接收数据");
    const qint64 deadline = m_db.statementDeadline();
    if (!m_pending.isEmpty()) {
        int queued;
        while ((queued = PQputCopyData(m_db.m_conn, m_pending.constData(), int(m_pending.size()))) == 0)
            m_db.flush(deadline, what);
        if (queued < 0)
            m_db.fail(what);
    }
    m_db.flush(deadline, what);
    m_pending.clear();
}

void PostgresCopy::finish()
{
    send();
    m_open = false;
    const QString what = QStringLiteral("接收数据");
    const qint64 deadline = m_db.statementDeadline();
    int ended;
    while ((ended = PQputCopyEnd(m_db.m_conn, nullptr)) == 0)
        m_db.flush(deadline, what);
    if (ended < 0)
        m_db.fail(what);
    const PostgresResult result = m_db.awaitResults(deadline, what);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        m_db.fail(what, result.get());
}
