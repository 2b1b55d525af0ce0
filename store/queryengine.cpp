/*
 * Picks and builds the engine that runs a Jet-dialect statement on the station's SQLite file.
 * queryEngineFor checks whether the statement names the catalogue table while the connection has a
 * catalogue server. If so, it refuses any write to that copy and marks the engine as a copy.
 * FileEngine translates the SQL, can put identifying columns ahead of a plain SELECT's own, and
 * runs on either the connection's database or a reader's own handle.
 */
#include "queryengine.h"

#include "connection.h"
#include "engineerror.h"
#include "jetdialect.h"
#include "sqlite.h"
#include "tablenames.h"

#include <QRegularExpression>

namespace {

const QRegularExpression &leadingSelect()
{
    // The lookahead turns away SELECT DISTINCT, because prepending the rowid would make every row
    // distinct.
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
    // The pattern is anchored, so only the leading keyword is replaced: "select a from t" with
    // "rowid" becomes "SELECT rowid, a from t".
    return QString(sql).replace(leadingSelect(), QStringLiteral("SELECT %1, ").arg(selectFirst));
}

// The station's database file: the connection's own handle, or one of a reader's own.
// On a chain's station its catalogue is a copy of the server's, which only the copy's
// syncs from the server write: each row's version is the number of its last change on
// the server.
class FileEngine final : public QueryEngine {
public:
    FileEngine(Connection &connection, bool catalogueCopy) : m_connection(connection), m_catalogueCopy(catalogueCopy) {}
    FileEngine(Connection &connection, bool catalogueCopy, std::unique_ptr<SqliteDatabase> own)
        : m_connection(connection), m_catalogueCopy(catalogueCopy), m_own(std::move(own)) {}

    // The address of the database in use tells the engine's handles apart, so a query knows when
    // its reader belongs to another database.
    const void *handle() override { return &db(); }
    std::unique_ptr<Statement> prepare(const QString &jetSql, const QString &selectFirst) override
    {
        // Checked again here, so a write to the copy is refused on every engine, readers included.
        if (m_catalogueCopy && writesCatalogue(jetSql))
            throw EngineError(catalogueIsACopy());
        return std::make_unique<SqliteStatement>(db(), withSelectFirst(translateJetSql(jetSql), selectFirst));
    }
    std::unique_ptr<QueryEngine> openReader() override
    {
        return std::make_unique<FileEngine>(m_connection, m_catalogueCopy, m_connection.openReader());
    }
    RowIdentity rowIdentity() const override
    {
        // On a copy, each row also carries its change number from sp_version, matched on 编号.
        if (m_catalogueCopy)
            return {QStringLiteral("rowid"), QStringLiteral("(SELECT change_no FROM sp_version WHERE sp_version.编号 = \"sp\".编号)")};
        return {QStringLiteral("rowid"), {}};
    }
    QString returningKey() const override { return {}; }
    qint64 insertedKey(Statement &) const override { return db().lastInsertRowid(); }
    QString changedElsewhere() const override { return QStringLiteral("找不到要更新的记录，它可能已被其他程序删除"); }

    void beginTransaction() override { db().exec(QStringLiteral("BEGIN IMMEDIATE")); }
    void commitTransaction() override { db().exec(QStringLiteral("COMMIT")); }
    void rollbackTransaction() noexcept override
    {
        try {
            // Rolls back only inside a transaction, since a ROLLBACK outside one fails and this
            // method must not throw.
            if (db().inTransaction())
                db().exec(QStringLiteral("ROLLBACK"));
        } catch (const EngineError &) {
            // A file that cannot roll back has rolled back: SQLite ends the transaction itself.
        }
    }

private:
    SqliteDatabase &db() const { return m_own ? *m_own : m_connection.database(); }

    Connection &m_connection;
    const bool m_catalogueCopy;
    std::unique_ptr<SqliteDatabase> m_own;
};

} // namespace

bool isPlainSelect(const QString &jetSql)
{
    return leadingSelect().match(jetSql).hasMatch();
}

bool writesCatalogue(const QString &jetSql)
{
    // Matches a write to table sp at the start or after a semicolon, quoted or bracketed, with
    // INSERT OR …, REPLACE or DELETE * forms; the \b keeps names such as sp_version out.
    static const QRegularExpression write(QStringLiteral("(^|;)\\s*(insert\\s+(or\\s+\\w+\\s+)?into|replace\\s+into|update(\\s+or\\s+\\w+)?|"
                                                         "delete\\s+(\\*\\s+)?from)\\s+[\"\\[]?sp\\b"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return write.match(jetSql).hasMatch();
}

QString catalogueIsACopy()
{
    return QStringLiteral("本站的商品资料是总部服务器上商品资料的副本：请在商品资料窗口修改，修改先写到总部服务器，再回到本站");
}

std::unique_ptr<QueryEngine> queryEngineFor(Connection &connection, const QString &jetSql)
{
    // Only a connection with a catalogue server, reading or writing the catalogue table, counts as
    // touching the copy.
    const bool copy = !connection.catalogueServerInfo().isEmpty() && tablesNamed(jetSql).contains(Db::Catalogue::table.toString());
    if (copy && writesCatalogue(jetSql))
        throw EngineError(catalogueIsACopy());
    return std::make_unique<FileEngine>(connection, copy);
}
