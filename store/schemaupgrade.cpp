#include "schemaupgrade.h"

#include "engineerror.h"
#include "followcatalogue.h"
#include "passwordhash.h"
#include "sqlite.h"
#include "tablenames.h"

#include <QFile>

namespace {

// Scripts come from the program's resources; exec runs the whole text, so one script may hold many
// statements.
void runScript(SqliteDatabase &db, const QString &name)
{
    QFile script(QStringLiteral(":/store/") + name);
    if (!script.open(QIODevice::ReadOnly))
        throw EngineError(QStringLiteral("程序缺少数据库结构文件 %1").arg(name));
    db.exec(QString::fromUtf8(script.readAll()));
}

bool hasTable(SqliteDatabase &db, const QString &name)
{
    SqliteStatement find(db, QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1"));
    find.bind(1, name);
    return find.step();
}

void addSearchIndex(SqliteDatabase &db)
{
    runScript(db, QStringLiteral("schema-2-search.sql"));
    // FTS5's rebuild command fills the new index from the catalogue rows already in the file.
    db.exec(QStringLiteral("INSERT INTO sp_search (sp_search) VALUES ('rebuild')"));
}

void hashClearPasswords(SqliteDatabase &db)
{
    SqliteStatement clear(db, QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %1 IS NOT NULL")
        .arg(Db::Accounts::password, Db::Accounts::table));
    SqliteStatement hash(db, QStringLiteral("UPDATE %1 SET %2 = ?2 WHERE rowid = ?1")
        .arg(Db::Accounts::table, Db::Accounts::password));
    while (clear.step()) {
        const QString password = clear.column(1).toString();
        // Values already hashed are skipped, so no password is ever hashed a second time.
        if (PasswordHash::isHashed(password))
            continue;
        // Reset before binding again so the one prepared UPDATE runs once more for the next row.
        hash.reset();
        hash.bind(1, clear.column(0));
        hash.bind(2, PasswordHash::stored(password));
        hash.step();
    }
}

} // namespace

int SchemaUpgrade::versionOf(SqliteDatabase &db)
{
    SqliteStatement version(db, QStringLiteral("PRAGMA user_version"));
    version.step();
    const int kept = version.column(0).toInt();
    if (kept > 0)
        return kept;
    // A file never stamped reads 0; sp_search exists only from version 2 on.
    return hasTable(db, QStringLiteral("sp_search")) ? 2 : 1;
}

void SchemaUpgrade::bringUpToDate(SqliteDatabase &db)
{
    if (versionOf(db) >= currentVersion)
        return;
    SqliteTransaction transaction(db);
    const int from = versionOf(db);   // again, now that no other program can change it
    if (from < 2)
        addSearchIndex(db);
    if (from < 3)
        hashClearPasswords(db);
    if (from < 4) {
        runScript(db, QStringLiteral("schema-4-labels.sql"));
        followCatalogue(db);
    }
    if (from < 5)
        runScript(db, QStringLiteral("schema-5-relabel.sql"));
    if (from < 6) {
        runScript(db, QStringLiteral("schema-6-readded.sql"));
        followCatalogue(db);   // rows a goods added again left with its old values
    }
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(currentVersion));
    transaction.commit();
}
