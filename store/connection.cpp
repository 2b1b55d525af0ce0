#include "connection.h"

#include "cataloguecopy.h"
#include "cataloguelocation.h"
#include "connectionstring.h"
#include "engineerror.h"
#include "schemaupgrade.h"
#include "sqlite.h"
#include "tablenames.h"
#include "workgroup.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString jetProvider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");

QString workgroupPath(const QString &named, const QString &databasePath)
{
    if (QFileInfo(named).isAbsolute())
        return named;
    // A bare name is looked up beside the database, wherever the program was started from.
    return QFileInfo(databasePath).absoluteDir().filePath(named);
}

// The program never creates the database's tables: a file without them (an empty one,
// say, which SQLite would take for a new database) is refused before anything is written
// to it. A file of an older release is brought up to date (schemaupgrade.h).
void requireTables(SqliteDatabase &db)
{
    QStringList missing;
    for (QStringView table : {Db::Catalogue::table, Db::PrintList::table, Db::NotFound::table, Db::Accounts::table}) {
        SqliteStatement find(db, QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?"));
        find.bind(1, table.toString());
        if (!find.step())
            missing << table.toString();
    }
    if (!missing.isEmpty())
        throw EngineError(QStringLiteral("缺少表 %1，不是本程序的数据库").arg(missing.join(QStringLiteral("、"))));
}

} // namespace

Connection::Connection() = default;
Connection::~Connection() = default;

void Connection::setConnectionString(const QString &text)
{
    if (isOpen())
        throw EngineError(QStringLiteral("连接打开时不能更改连接字符串"));
    m_connectionString = text;
}

void Connection::open()
{
    if (isOpen())
        return;
    const ConnectionString settings = ConnectionString::parse(m_connectionString);

    const QString provider = settings.value(QStringLiteral("Provider"));
    if (provider.compare(jetProvider, Qt::CaseInsensitive) != 0)
        throw EngineError(QStringLiteral("找不到提供程序“%1”").arg(provider));

    m_databasePath = settings.value(QStringLiteral("Data Source"));
    if (m_databasePath.isEmpty())
        throw EngineError(QStringLiteral("连接字符串没有指定数据库文件（Data Source）"));
    if (!QFileInfo(m_databasePath).isFile())
        throw EngineError(QStringLiteral("找不到数据库文件“%1”").arg(m_databasePath));

    const QString workgroup = settings.value(QStringLiteral("Jet OLEDB:System database"));
    if (workgroup.isEmpty())
        throw EngineError(QStringLiteral("连接字符串没有指定工作组信息文件（Jet OLEDB:System database）"));
    Workgroup::verify(workgroupPath(workgroup, m_databasePath), settings.value(QStringLiteral("User ID")),
                      settings.value(QStringLiteral("Password")));

    try {
        auto db = std::make_unique<SqliteDatabase>(m_databasePath, SqliteDatabase::Access::ReadWrite);
        requireTables(*db);
        // Other programs may use the file at the same time (share mode "deny none"). In WAL
        // journal mode readers never wait for a writer, and a writer waits its turn up to
        // the busy timeout.
        db->exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        SchemaUpgrade::bringUpToDate(*db);
        m_catalogueServerInfo = CatalogueLocation::read(*db);
        if (!m_catalogueServerInfo.isEmpty())
            CatalogueCopy{*db};   // its tables, which reading the catalogue needs from the start
        m_db = std::move(db);
    } catch (const EngineError &e) {
        QString reason = e.text();
        // Shared with other programs, the database needs its WAL and -shm files beside it,
        // so a folder the operator may not write to keeps even a writable file shut.
        const QString folder = QFileInfo(m_databasePath).absolutePath();
        if (!QFileInfo(folder).isWritable())
            reason = QStringLiteral("数据库所在的文件夹“%1”不可写。与其他程序共享数据库时要在这个文件夹里建立日志文件，"
                                    "请让当前用户可以写这个文件夹（数据库引擎：%2）")
                         .arg(folder, reason);
        throw EngineError(QStringLiteral("不能打开数据库“%1”：%2").arg(m_databasePath, reason));
    }
}

void Connection::close()
{
    m_catalogueServerInfo.clear();
    m_db.reset();
}

SqliteDatabase &Connection::database()
{
    open();
    return *m_db;
}

std::unique_ptr<SqliteDatabase> Connection::openReader()
{
    open();
    return std::make_unique<SqliteDatabase>(m_databasePath, SqliteDatabase::Access::ReadWrite);
}

QString Connection::catalogueServerInfo()
{
    open();
    return m_catalogueServerInfo;
}

bool Connection::isDatabaseFile(const QString &path) const
{
    const QString picked = QFileInfo(path).canonicalFilePath();
    if (picked.isEmpty() || m_databasePath.isEmpty())
        return false;
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        if (QFileInfo(m_databasePath + QLatin1String(suffix)).canonicalFilePath() == picked)
            return true;
    return false;
}
