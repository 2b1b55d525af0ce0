#include "servercatalogue.h"

#include "engineerror.h"
#include "postgres.h"
#include "tablenames.h"

#include <QFile>

QStringList catalogueColumns()
{
    using namespace Db::Goods;
    return {Db::Catalogue::number.toString(), code.toString(), name.toString(), supplier.toString(),
            spec.toString(), maker.toString(), barcode.toString(), unit.toString(), price.toString(), copies.toString()};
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
    transaction.commit();
    // The planner weighs the statements' ways by what it knows of the rows and the keys.
    db.exec(QStringLiteral("ANALYZE sp"));
}

void requireServerCatalogue(PostgresDatabase &db)
{
    // Its columns in their order, and the search indexes the statements rely on, which an
    // earlier version of the program built otherwise.
    PostgresStatement shape(db, QStringLiteral("SELECT (SELECT string_agg(attname::text, ',' ORDER BY attnum) FROM pg_attribute "
                                               "WHERE attrelid = to_regclass('sp') AND attnum > 0 AND NOT attisdropped), "
                                               "to_regclass('sp_row_pairs_gin') IS NOT NULL AND to_regclass('sp_药品编号_rest_trgm') IS NOT NULL "
                                               "AND to_regprocedure('sp_run_pairs(text)') IS NOT NULL"),
                            0);
    shape.step();
    if (shape.column(0).toString() != catalogueColumns().join(QLatin1Char(',')))
        throw EngineError(QStringLiteral("数据库服务器“%1”上没有本程序建立的商品资料（表 sp）").arg(db.serverName()));
    if (!shape.column(1).toBool())
        throw EngineError(QStringLiteral("数据库服务器“%1”上的商品资料是本程序的旧版本建立的：请先在服务器上再运行一次 "
                                         "bq-makedb --server-catalogue，更新它的搜索索引")
                              .arg(db.serverName()));
}
