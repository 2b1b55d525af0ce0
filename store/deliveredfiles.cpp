/*
 * Makes a station's delivered files in a folder: the database trfp.mdb and the workgroup file
 * named by the main connection string. The database is built under a temporary name from the
 * schema resource, given one account and brought up to date, and is renamed into place only when
 * complete. createMissing makes only absent files and returns their names.
 */
#include "deliveredfiles.h"

#include "connectionstring.h"
#include "engineerror.h"
#include "schemaupgrade.h"
#include "sqlite.h"
#include "tablenames.h"
#include "workgroup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void DeliveredFiles::createDatabase(const QString &path)
{
    if (QFileInfo::exists(path))
        throw EngineError(QStringLiteral("数据库文件“%1”已经存在").arg(path));
    QFile schema(QStringLiteral(":/store/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        throw EngineError(QStringLiteral("程序缺少数据库结构文件"));
    const QString temporary = path + QStringLiteral(".new");
    // A .new file left behind is removed so that Create starts on an empty file.
    QFile::remove(temporary);
    {
        SqliteDatabase db(temporary, SqliteDatabase::Access::Create);
        db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        SqliteTransaction transaction(db);
        db.exec(QString::fromUtf8(schema.readAll()));
        // The one account: Admin, with a NULL password.
        db.exec(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES ('Admin', NULL, '', '管理')")
            .arg(Db::Accounts::table, Db::Accounts::user, Db::Accounts::password, Db::Accounts::post, Db::Accounts::role));
        transaction.commit();
        SchemaUpgrade::bringUpToDate(db);   // a new file takes the same steps as an old one
        // A truncating checkpoint moves the whole WAL into the main file, so removing the -wal and
        // -shm files below loses nothing.
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QFile::remove(temporary + QStringLiteral("-wal"));
    QFile::remove(temporary + QStringLiteral("-shm"));
    // Only a complete file ever bears the real name.
    if (!QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        throw EngineError(QStringLiteral("不能创建数据库文件“%1”").arg(path));
    }
}

QStringList DeliveredFiles::createMissing(const QString &folder)
{
    const QDir dir(folder);
    QStringList created;
    const QString database = dir.filePath(QStringLiteral("trfp.mdb"));
    if (!QFileInfo::exists(database)) {
        createDatabase(database);
        created << QStringLiteral("trfp.mdb");
    }
    // Parsed only for the workgroup file's name, user and password.
    const ConnectionString settings = ConnectionString::parse(mainConnectionString(QString()));
    const QString workgroup = dir.filePath(settings.value(QStringLiteral("Jet OLEDB:System database")));
    if (!QFileInfo::exists(workgroup)) {
        Workgroup::create(workgroup, settings.value(QStringLiteral("User ID")),
                          settings.value(QStringLiteral("Password")));
        created << QFileInfo(workgroup).fileName();
    }
    return created;
}
