#include "servercatalogue.h"

#include "engineerror.h"
#include "postgres.h"
#include "tablenames.h"

#include <QFile>

namespace {

QString scalar(PostgresDatabase &db, const QString &sql, const QVariantList &values = {})
{
    PostgresStatement statement(db, sql, int(values.size()));
    for (int i = 0; i < values.size(); ++i)
        statement.bind(i + 1, values.at(i));
    return statement.step() ? statement.column(0).toString() : QString();
}

// Statements with names quoted by the server itself.
void execFormatted(PostgresDatabase &db, const QString &pattern, const QVariantList &names)
{
    QString placeholders;
    for (int i = 1; i <= names.size(); ++i)
        placeholders += QStringLiteral(", $%1::text").arg(i);
    db.exec(scalar(db, QStringLiteral("SELECT format('%1'%2)").arg(QString(pattern).replace(QLatin1Char('\''), QStringLiteral("''")), placeholders),
                   names));
}

QString goodsColumnList()
{
    QStringList names;
    for (const QString &column : catalogueColumns().mid(1))
        names << QLatin1Char('"') + column + QLatin1Char('"');
    return names.join(QStringLiteral(", "));
}

// A station's account reads the catalogue and its tombstones, nothing more; an editor's
// also writes the goods fields (never 编号, by which every copy knows a row) and deletes
// goods one at a time through sp_delete_goods. Neither reaches the row that orders the
// writers (sp_numbering) nor the record of changes.
void setUpRoles(PostgresDatabase &db, const QString &database)
{
    const CatalogueRoles roles = catalogueRoles(database);
    for (const QString &role : {roles.station, roles.editor}) {
        if (scalar(db, QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = $1"), {role}) != QLatin1String("0"))
            continue;
        try {
            execFormatted(db, QStringLiteral("CREATE ROLE %I NOLOGIN"), {role});
        } catch (const EngineError &e) {
            throw EngineError(QStringLiteral("不能在数据库服务器“%1”上建立角色“%2”：%3。请用有 CREATEROLE 权限的帐号运行"
                                             "（createuser --createdb --createrole），或请数据库管理员先建立这个角色")
                                  .arg(db.serverName(), role, e.text()));
        }
    }
    execFormatted(db, QStringLiteral("GRANT %I TO %I"), {roles.station, roles.editor});
    // Only the chain's roles reach the catalogue's database; an import writes its sheet into
    // a temporary table first.
    execFormatted(db, QStringLiteral("REVOKE ALL ON DATABASE %I FROM PUBLIC"), {database});
    execFormatted(db, QStringLiteral("GRANT CONNECT ON DATABASE %I TO %I"), {database, roles.station});
    execFormatted(db, QStringLiteral("GRANT TEMPORARY ON DATABASE %I TO %I"), {database, roles.editor});
    db.exec(QStringLiteral("REVOKE ALL ON SCHEMA public FROM PUBLIC"));
    execFormatted(db, QStringLiteral("GRANT USAGE ON SCHEMA public TO %I"), {roles.station});
    execFormatted(db, QStringLiteral("REVOKE ALL ON sp, sp_deleted, bq_catalogue, sp_changes FROM %I, %I"), {roles.station, roles.editor});
    execFormatted(db, QStringLiteral("GRANT SELECT ON sp, sp_deleted, bq_catalogue TO %I"), {roles.station});
    const QString fields = goodsColumnList();
    execFormatted(db, QStringLiteral("GRANT INSERT (%1), UPDATE (%1) ON sp TO %I").arg(fields), {roles.editor});
    execFormatted(db, QStringLiteral("GRANT EXECUTE ON FUNCTION sp_delete_goods(bigint, bigint), sp_hold_writers() TO %I"), {roles.editor});
}

// What the server does with the sessions of the catalogue's database: a session idle in a
// transaction (its line cut mid-import) is ended within seconds, as an editor's save waits
// on it for less than its statement may take; one idle for long is ended too (a station
// holds none between its pulls); a line gone dead is found by keepalives within a minute,
// not the system's two hours. The owner's own sessions (psql) may idle.
void setUpSessionLimits(PostgresDatabase &db, const QString &database)
{
    for (const char *setting : {"idle_in_transaction_session_timeout = '5s'", "idle_session_timeout = '10min'",
                                "tcp_keepalives_idle = 20", "tcp_keepalives_interval = 5", "tcp_keepalives_count = 4"})
        execFormatted(db, QStringLiteral("ALTER DATABASE %I SET ") + QString::fromLatin1(setting), {database});
    execFormatted(db, QStringLiteral("ALTER ROLE CURRENT_USER IN DATABASE %I SET idle_session_timeout = 0"), {database});
}

// Every account that logs in as a member of the chain's roles and may open sessions without
// limit gets one, so that no account can take the server's every connection.
QStringList limitConnections(PostgresDatabase &db, const QString &database)
{
    PostgresStatement unlimited(db, QStringLiteral("SELECT rolname FROM pg_roles WHERE rolcanlogin AND rolconnlimit = -1 AND NOT rolsuper "
                                                   "AND rolname <> current_user AND pg_has_role(oid, $1, 'MEMBER') ORDER BY rolname"),
                                1);
    unlimited.bind(1, catalogueRoles(database).station);
    QStringList accounts;
    while (unlimited.step())
        accounts << unlimited.column(0).toString();
    for (const QString &account : std::as_const(accounts)) {
        try {
            execFormatted(db, QStringLiteral("ALTER ROLE %I CONNECTION LIMIT %1").arg(accountConnectionLimit), {account});
        } catch (const EngineError &e) {
            throw EngineError(QStringLiteral("不能给数据库服务器“%1”上的帐号“%2”设连接数上限：%3。请用有 CREATEROLE 权限的帐号运行")
                                  .arg(db.serverName(), account, e.text()));
        }
    }
    if (accounts.isEmpty())
        return {};
    return {QStringLiteral("帐号 %1 每个最多同时连接 %2 次").arg(accounts.join(QStringLiteral("、"))).arg(accountConnectionLimit)};
}

} // namespace

QStringList catalogueColumns()
{
    using namespace Db::Goods;
    return {Db::Catalogue::number.toString(), code.toString(), name.toString(), supplier.toString(),
            spec.toString(), maker.toString(), barcode.toString(), unit.toString(), price.toString(), copies.toString()};
}

CatalogueRoles catalogueRoles(const QString &database)
{
    return {database + QStringLiteral("_editor"), database + QStringLiteral("_station")};
}

QStringList createServerCatalogue(PostgresDatabase &db)
{
    QFile schema(QStringLiteral(":/store/catalogue-postgres.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        throw EngineError(QStringLiteral("程序缺少服务器商品表的定义：%1").arg(schema.errorString()));
    // citext compares for equality under the database's own character classes: only C
    // folds Latin letters alone, as a station's file does.
    PostgresStatement locale(db, QStringLiteral("SELECT current_database(), datctype FROM pg_database WHERE datname = current_database()"), 0);
    locale.step();
    const QString database = locale.column(0).toString();
    const QString characterClasses = locale.column(1).toString();
    if (characterClasses != QLatin1String("C") && characterClasses != QLatin1String("POSIX"))
        throw EngineError(QStringLiteral("数据库服务器“%1”上的数据库“%2”按“%3”区分字母大小写，与门店的数据库不同。"
                                         "请用 LC_CTYPE 'C' 建立商品资料的数据库（CREATE DATABASE … TEMPLATE template0 LC_CTYPE 'C'）")
                              .arg(db.serverName(), database, characterClasses));
    PostgresTransaction transaction(db);
    db.exec(QString::fromUtf8(schema.readAll()));
    setUpRoles(db, database);
    setUpSessionLimits(db, database);
    const QStringList limited = limitConnections(db, database);
    transaction.commit();
    db.exec(QStringLiteral("ANALYZE sp"));
    return limited;
}

ServerCatalogue requireServerCatalogue(PostgresDatabase &db)
{
    // The catalogue's schema is out of sight of accounts that are not the chain's.
    PostgresStatement shape(db, QStringLiteral("SELECT (SELECT string_agg(attname::text, ',' ORDER BY attnum) FROM pg_attribute "
                                               "WHERE attrelid = to_regclass('sp') AND attnum > 0 AND NOT attisdropped "
                                               "AND attname <> 'change_no'), "
                                               "to_regclass('bq_catalogue') IS NOT NULL AND to_regclass('sp_deleted') IS NOT NULL, "
                                               "current_user, current_database(), has_schema_privilege('public', 'USAGE')"),
                            0);
    shape.step();
    const QString account = shape.column(2).toString();
    const CatalogueRoles roles = catalogueRoles(shape.column(3).toString());
    const QString noRights = QStringLiteral("数据库服务器“%1”上的帐号“%2”不能读商品资料和它的修改：请让它成为角色“%3”或“%4”的成员")
                                 .arg(db.serverName(), account, roles.station, roles.editor);
    if (!shape.column(4).toBool())
        throw CatalogueRefused(noRights);
    if (shape.column(0).toString() != catalogueColumns().join(QLatin1Char(',')))
        throw CatalogueRefused(QStringLiteral("数据库服务器“%1”上没有本程序建立的商品资料（表 sp）").arg(db.serverName()));
    const QString earlier = QStringLiteral("数据库服务器“%1”上的商品资料是本程序的旧版本建立的：请先在服务器上再运行一次 "
                                           "bq-makedb --server-catalogue，把它更新到这个版本")
                                .arg(db.serverName());
    if (!shape.column(1).toBool())
        throw CatalogueRefused(earlier);
    PostgresStatement rights(db, QStringLiteral("SELECT has_table_privilege('sp', 'SELECT') AND has_table_privilege('sp_deleted', 'SELECT') "
                                                "AND has_table_privilege('bq_catalogue', 'SELECT'), "
                                                "has_any_column_privilege('sp', 'INSERT') AND has_any_column_privilege('sp', 'UPDATE') "
                                                "AND coalesce(has_function_privilege(to_regprocedure('sp_delete_goods(bigint, bigint)'), 'EXECUTE'), false), "
                                                "has_table_privilege('sp', 'DELETE')"),
                             0);
    rights.step();
    if (!rights.column(0).toBool())
        throw CatalogueRefused(noRights);
    // An earlier layout may lack the columns of this one: they are read by name.
    PostgresStatement identity(db, QStringLiteral("SELECT layout, catalogue_id::text, coalesce((to_jsonb(c) ->> 'pruned_up_to')::bigint, 0) "
                                                  "FROM bq_catalogue c"), 0);
    if (!identity.step())
        throw CatalogueRefused(earlier);
    const int layout = identity.column(0).toInt();
    if (layout < serverCatalogueLayout)
        throw CatalogueRefused(earlier);
    if (layout > serverCatalogueLayout)
        throw CatalogueRefused(QStringLiteral("数据库服务器“%1”上的商品资料是本程序的新版本建立的（格式 %2，本程序是 %3）：请先把本站的程序更新到新版本")
                              .arg(db.serverName())
                              .arg(layout)
                              .arg(serverCatalogueLayout));
    return {identity.column(1).toString(), rights.column(1).toBool(), rights.column(2).toBool(), identity.column(2).toLongLong()};
}

// In slices, each its own transaction well within the time a statement may take: a year
// of a large chain's changes is many millions of rows.
QStringList pruneServerCatalogue(PostgresDatabase &db, int days)
{
    requireServerCatalogue(db);
    const QString before = scalar(db, QStringLiteral("SELECT now() - make_interval(days => $1::int)"), {days});
    qint64 changes = 0;
    for (;;) {
        PostgresStatement slice(db, QStringLiteral("DELETE FROM sp_changes WHERE change_no IN "
                                                   "(SELECT change_no FROM sp_changes WHERE changed_at < $1::timestamptz LIMIT 50000)"), 1);
        slice.bind(1, before);
        slice.step();
        if (slice.changes() == 0)
            break;
        changes += slice.changes();
    }
    // The tombstones and the number they reached go in one transaction: a station that
    // reads the number finds every tombstone above it.
    PostgresTransaction transaction(db);
    PostgresStatement tombstones(db, QStringLiteral("WITH gone AS (DELETE FROM sp_deleted WHERE deleted_at < $1::timestamptz RETURNING change_no) "
                                                    "UPDATE bq_catalogue SET pruned_up_to = greatest(pruned_up_to, (SELECT max(change_no) FROM gone)) "
                                                    "RETURNING (SELECT count(*) FROM gone), pruned_up_to"), 1);
    tombstones.bind(1, before);
    tombstones.step();
    transaction.commit();
    return {QStringLiteral("数据库服务器“%1”上删除了 %2 之前的 %3 条修改记录和 %4 条删除标记；修改号 %5 以前没有同步的门店会重新取得商品资料")
                .arg(db.serverName(), before)
                .arg(changes)
                .arg(tombstones.column(0).toLongLong())
                .arg(tombstones.column(1).toLongLong())};
}

// The last deletion of each goods number since then, unless its number or code is in the
// catalogue again; every row as it was deleted, numbered as a new change.
QStringList restoreDeletedGoods(PostgresDatabase &db, const QString &since)
{
    requireServerCatalogue(db);
    const QString fields = goodsColumnList();
    PostgresTransaction transaction(db);
    // Goods added meanwhile under a code do not get a double.
    db.exec(QStringLiteral("LOCK TABLE sp IN SHARE ROW EXCLUSIVE MODE"));
    PostgresStatement restored(
        db,
        QStringLiteral("WITH latest AS (SELECT DISTINCT ON (编号) jsonb_populate_record(NULL::sp, goods) AS row FROM sp_changes "
                       "  WHERE action = 'delete' AND goods IS NOT NULL AND changed_at >= $1::timestamptz ORDER BY 编号, change_no DESC), "
                       " kept AS (SELECT (l.row).* FROM latest l "
                       "  WHERE NOT EXISTS (SELECT FROM sp s WHERE s.编号 = (l.row).编号 OR s.药品编号 = (l.row).药品编号)), "
                       " back AS (INSERT INTO sp (编号, %1) SELECT 编号, %1 FROM kept ORDER BY 编号 RETURNING 1) "
                       "SELECT (SELECT count(*) FROM back), (SELECT count(*) FROM latest) - (SELECT count(*) FROM back)")
            .arg(fields),
        1);
    restored.bind(1, since);
    restored.step();
    transaction.commit();
    return {QStringLiteral("数据库服务器“%1”上恢复了 %2 以来删除的 %3 种商品；另有 %4 种没有恢复：商品资料里已经有相同编号或药品编号的商品")
                .arg(db.serverName(), since)
                .arg(restored.column(0).toLongLong())
                .arg(restored.column(1).toLongLong())};
}
