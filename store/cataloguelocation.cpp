#include "cataloguelocation.h"

#include "engineerror.h"
#include "sqlite.h"

#include <QRegularExpression>

namespace {

// Files that never pointed anywhere have no such table: they stay as they are.
bool hasLocationTable(SqliteDatabase &db)
{
    SqliteStatement find(db, QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'catalogue_location'"));
    return find.step();
}

bool carriesPassword(const QString &connectionInfo)
{
    static const QRegularExpression keyword(QStringLiteral("(^|\\s)password\\s*="), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression uriPassword(QStringLiteral("^postgres(ql)?://[^/@]*:[^/@]*@"), QRegularExpression::CaseInsensitiveOption);
    return keyword.match(connectionInfo).hasMatch() || uriPassword.match(connectionInfo).hasMatch();
}

} // namespace

QString CatalogueLocation::read(SqliteDatabase &db)
{
    if (!hasLocationTable(db))
        return {};
    SqliteStatement location(db, QStringLiteral("SELECT connection FROM catalogue_location"));
    return location.step() ? location.column(0).toString() : QString();
}

void CatalogueLocation::write(SqliteDatabase &db, const QString &connectionInfo)
{
    if (connectionInfo.trimmed().isEmpty())
        throw EngineError(QStringLiteral("没有给出商品资料所在的服务器"));
    if (carriesPassword(connectionInfo))
        throw EngineError(QStringLiteral("连接文字里不能有密码：密码请写在 PostgreSQL 的 .pgpass 或 pg_service.conf 里"));
    SqliteTransaction transaction(db);
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS catalogue_location (connection TEXT NOT NULL) STRICT;"
                           "DELETE FROM catalogue_location"));
    SqliteStatement insert(db, QStringLiteral("INSERT INTO catalogue_location (connection) VALUES (?1)"));
    insert.bind(1, connectionInfo.trimmed());
    insert.step();
    transaction.commit();
}

void CatalogueLocation::remove(SqliteDatabase &db)
{
    db.exec(QStringLiteral("DROP TABLE IF EXISTS catalogue_location"));
}
