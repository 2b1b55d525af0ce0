#include "queryengine.h"

#include "connection.h"
#include "engineerror.h"
#include "jetdialect.h"
#include "postgres.h"
#include "sqlite.h"
#include "tablenames.h"

#include <QRegularExpression>

namespace {

const QRegularExpression &leadingSelect()
{
    static const QRegularExpression re(QStringLiteral("^\\s*select\\s+(?!distinct\\b)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

QString withSelectFirst(const QString &sql, const QString &selectFirst)
{
    if (selectFirst.isEmpty())
        return sql;
    if (!leadingSelect().match(sql).hasMatch())
        throw EngineError(QStringLiteral("语句不是简单的 SELECT，不能逐行写回"));
    return QString(sql).replace(leadingSelect(), QStringLiteral("SELECT %1, ").arg(selectFirst));
}

// The station's database file: the connection's own handle, or one of a reader's own.
class FileEngine final : public QueryEngine {
public:
    explicit FileEngine(Connection &connection) : m_connection(connection) {}
    FileEngine(Connection &connection, std::unique_ptr<SqliteDatabase> own)
        : m_connection(connection), m_own(std::move(own)) {}

    const void *handle() override { return &db(); }
    std::unique_ptr<Statement> prepare(const QString &jetSql, const QString &selectFirst, Planning) override
    {
        return std::make_unique<SqliteStatement>(db(), withSelectFirst(translateJetSql(jetSql), selectFirst));
    }
    std::unique_ptr<QueryEngine> openReader() override
    {
        return std::make_unique<FileEngine>(m_connection, m_connection.openReader());
    }
    RowIdentity rowIdentity() const override { return {QStringLiteral("rowid"), {}}; }
    QString returningKey() const override { return {}; }
    qint64 insertedKey(Statement &) const override { return db().lastInsertRowid(); }
    QString changedElsewhere() const override { return QStringLiteral("找不到要更新的记录，它可能已被其他程序删除"); }

    void beginTransaction() override { db().exec(QStringLiteral("BEGIN IMMEDIATE")); }
    void commitTransaction() override { db().exec(QStringLiteral("COMMIT")); }
    void rollbackTransaction() noexcept override
    {
        try {
            if (db().inTransaction())
                db().exec(QStringLiteral("ROLLBACK"));
        } catch (const EngineError &) {
            // A file that cannot roll back has rolled back: SQLite ends the transaction itself.
        }
    }

private:
    SqliteDatabase &db() const { return m_own ? *m_own : m_connection.database(); }

    Connection &m_connection;
    std::unique_ptr<SqliteDatabase> m_own;
};

// A statement for the server, named in the program's dialect: its parameters keep their
// names, and its columns are known before it runs.
class ServerStatement final : public Statement {
public:
    ServerStatement(PostgresDatabase &db, const PostgresSql &sql, PostgresStatement::Reading reading, Planning planning)
        : m_statement(db, sql.sql, int(sql.parameters.size()), reading, planning), m_parameters(sql.parameters)
    {
    }

    int parameterCount() const override { return m_statement.parameterCount(); }
    QString parameterName(int index) const override
    {
        const QString name = m_parameters.at(index - 1);
        return name.front().isDigit() ? QString() : QLatin1Char(':') + name;   // a positional one has none
    }
    void bind(int index, const QVariant &value) override { m_statement.bind(index, value); }
    bool step() override { return m_statement.step(); }
    void reset() override { m_statement.reset(); }
    int changes() const override { return m_statement.changes(); }
    // Asked before it ran, the server describes the statement: one round trip more, which
    // a statement run at once does without.
    int columnCount() const override { return described().columnCount(); }
    QString columnName(int column) const override { return described().columnName(column); }
    QString columnTable(int column) const override { return described().columnTable(column); }
    QVariant column(int column) const override { return m_statement.column(column); }

private:
    PostgresStatement &described() const
    {
        m_statement.describe();
        return m_statement;
    }

    mutable PostgresStatement m_statement;
    QStringList m_parameters;
};

// The server that keeps the catalogue. A row's version is the server's own stamp of the
// transaction that last wrote it (xmin), so the catalogue needs no column for it.
class ServerEngine final : public QueryEngine {
public:
    explicit ServerEngine(Connection &connection) : m_connection(connection) {}
    ServerEngine(Connection &connection, std::unique_ptr<PostgresDatabase> own)
        : m_connection(connection), m_own(std::move(own)) {}

    const void *handle() override { return &db(); }
    std::unique_ptr<Statement> prepare(const QString &jetSql, const QString &selectFirst, Planning planning) override
    {
        PostgresSql sql = translateJetSqlForPostgres(jetSql);
        sql.sql = withSelectFirst(sql.sql, selectFirst);
        // A reader's long read comes in batches, the first of them at once.
        return std::make_unique<ServerStatement>(db(), sql, m_own ? PostgresStatement::Reading::InBatches
                                                                  : PostgresStatement::Reading::Whole, planning);
    }
    std::unique_ptr<QueryEngine> openReader() override
    {
        return std::make_unique<ServerEngine>(m_connection, m_connection.openCatalogueReader());
    }
    RowIdentity rowIdentity() const override { return {Db::Catalogue::number.toString(), QStringLiteral("xmin::text")}; }
    QString returningKey() const override { return QStringLiteral(" RETURNING \"%1\"").arg(Db::Catalogue::number); }
    qint64 insertedKey(Statement &insert) const override { return insert.column(0).toLongLong(); }
    QString changedElsewhere() const override
    {
        return QStringLiteral("这件商品在您打开商品资料之后已被另一台电脑修改或删除，这一批修改没有保存。请关闭商品资料再打开，看过最新的内容后再改");
    }

    void beginTransaction() override { db().beginTransaction(); }
    void commitTransaction() override { db().commitTransaction(); }
    void rollbackTransaction() noexcept override { db().rollbackTransaction(); }

private:
    PostgresDatabase &db() const { return m_own ? *m_own : *m_connection.catalogueServer(); }

    Connection &m_connection;
    std::unique_ptr<PostgresDatabase> m_own;
};

} // namespace

bool isPlainSelect(const QString &jetSql)
{
    return leadingSelect().match(jetSql).hasMatch();
}

std::unique_ptr<QueryEngine> queryEngineFor(Connection &connection, const QString &jetSql)
{
    const QStringList tables = tablesNamed(jetSql);
    const QString catalogue = Db::Catalogue::table.toString();
    if (!tables.contains(catalogue) || !connection.catalogueServer())
        return std::make_unique<FileEngine>(connection);
    if (tables.size() > 1)
        throw EngineError(QStringLiteral("商品资料在数据库服务器上，一条语句不能同时用它和本机的表：%1").arg(jetSql.simplified()));
    return std::make_unique<ServerEngine>(connection);
}
