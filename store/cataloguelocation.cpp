/*
 * Stores in the station file which PostgreSQL server holds the catalogue, as libpq connection text
 * in a one-row catalogue_location table. write() refuses blank text and anything refusal() rejects
 * before it replaces the row. read() gives an empty string when nothing is stored. remove() drops
 * the table together with the catalogue copy's bookkeeping.
 */
#include "cataloguelocation.h"

#include "cataloguecopy.h"
#include "engineerror.h"
#include "sqlite.h"

#include <libpq-fe.h>

namespace {

// Files that never pointed anywhere have no such table: they stay as they are.
bool hasLocationTable(SqliteDatabase &db)
{
    // The table exists only once write() has run.
    SqliteStatement find(db, QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'catalogue_location'"));
    return find.step();
}

} // namespace

// As libpq itself reads the text, in whichever form: keywords, a URI with "user:secret@"
// or "?password=", names and values percent-encoded.
QString CatalogueLocation::refusal(const QString &connectionInfo)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(connectionInfo.toUtf8().constData(), &error);
    if (!options) {
        // libpq leaves the message null when it ran out of memory.
        const QString reason = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("内存不足");
        PQfreemem(error);
        return QStringLiteral("连接文字“%1”无法识别：%2").arg(connectionInfo, reason);
    }
    bool password = false;
    // The options array ends at an entry with a null keyword, and only a non-empty password value
    // counts.
    for (PQconninfoOption *o = options; o->keyword; ++o)
        password = password || (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val);
    PQconninfoFree(options);
    if (password)
        return QStringLiteral("连接文字里不能有密码：密码只能写在这台电脑的用户的 ~/.pgpass 里（chmod 600）");
    // An empty string means the text is accepted.
    return {};
}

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
    if (const QString refused = refusal(connectionInfo); !refused.isEmpty())
        throw EngineError(refused);
    SqliteTransaction transaction(db);
    // The DELETE keeps at most one location row.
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
    // Without a location the copy's bookkeeping goes too, while sp stays as the station's goods.
    CatalogueCopy::forget(db);
}
