#include "servercatalogue.h"

#include "engineerror.h"
#include "postgres.h"

#include <QFile>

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
