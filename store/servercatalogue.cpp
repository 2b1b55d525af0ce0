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

void setUpRoles(PostgresDatabase &db)
{
    const QString database = scalar(db, QStringLiteral("SELECT current_database()"));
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
    execFormatted(db, QStringLiteral("GRANT SELECT ON sp, sp_deleted, bq_catalogue TO %I"), {roles.station});
    execFormatted(db, QStringLiteral("GRANT INSERT, UPDATE, DELETE ON sp TO %I"), {roles.editor});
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

void createServerCatalogue(PostgresDatabase &db)
{
    QFile schema(QStringLiteral(":/store/catalogue-postgres.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        throw EngineError(QStringLiteral("程序缺少服务器商品表的定义：%1").arg(schema.errorString()));
    // citext compares for equality under the database's own character classes: only C
    // folds Latin letters alone, as a station's file does.
    PostgresStatement locale(db, QStringLiteral("SELECT current_database(), datctype FROM pg_database WHERE datname = current_database()"), 0);
    locale.step();
    const QString characterClasses = locale.column(1).toString();
    if (characterClasses != QLatin1String("C") && characterClasses != QLatin1String("POSIX"))
        throw EngineError(QStringLiteral("数据库服务器“%1”上的数据库“%2”按“%3”区分字母大小写，与门店的数据库不同。"
                                         "请用 LC_CTYPE 'C' 建立商品资料的数据库（CREATE DATABASE … TEMPLATE template0 LC_CTYPE 'C'）")
                              .arg(db.serverName(), locale.column(0).toString(), characterClasses));
    PostgresTransaction transaction(db);
    db.exec(QString::fromUtf8(schema.readAll()));
    setUpRoles(db);
    transaction.commit();
    db.exec(QStringLiteral("ANALYZE sp"));
}

ServerCatalogue requireServerCatalogue(PostgresDatabase &db)
{
    PostgresStatement shape(db, QStringLiteral("SELECT (SELECT string_agg(attname::text, ',' ORDER BY attnum) FROM pg_attribute "
                                               "WHERE attrelid = to_regclass('sp') AND attnum > 0 AND NOT attisdropped "
                                               "AND attname <> 'change_no'), "
                                               "to_regclass('bq_catalogue') IS NOT NULL AND to_regclass('sp_deleted') IS NOT NULL, "
                                               "current_user"),
                            0);
    shape.step();
    if (shape.column(0).toString() != catalogueColumns().join(QLatin1Char(',')))
        throw CatalogueRefused(QStringLiteral("数据库服务器“%1”上没有本程序建立的商品资料（表 sp）").arg(db.serverName()));
    const QString account = shape.column(2).toString();
    const QString earlier = QStringLiteral("数据库服务器“%1”上的商品资料是本程序的旧版本建立的：请先在服务器上再运行一次 "
                                           "bq-makedb --server-catalogue，把它更新到这个版本")
                                .arg(db.serverName());
    if (!shape.column(1).toBool())
        throw CatalogueRefused(earlier);
    PostgresStatement rights(db, QStringLiteral("SELECT has_table_privilege('sp', 'SELECT') AND has_table_privilege('sp_deleted', 'SELECT') "
                                                "AND has_table_privilege('bq_catalogue', 'SELECT'), "
                                                "has_table_privilege('sp', 'INSERT') AND has_table_privilege('sp', 'UPDATE') "
                                                "AND has_table_privilege('sp', 'DELETE'), current_database()"),
                             0);
    rights.step();
    if (!rights.column(0).toBool())
        throw CatalogueRefused(QStringLiteral("数据库服务器“%1”上的帐号“%2”不能读商品资料和它的修改：请让它成为角色“%3”或“%4”的成员")
                              .arg(db.serverName(), account, catalogueRoles(rights.column(2).toString()).station,
                                   catalogueRoles(rights.column(2).toString()).editor));
    PostgresStatement identity(db, QStringLiteral("SELECT layout, catalogue_id::text FROM bq_catalogue"), 0);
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
    return {identity.column(1).toString(), rights.column(1).toBool()};
}
