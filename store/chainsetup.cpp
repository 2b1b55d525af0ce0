#include "chainsetup.h"

#include "catalogueload.h"
#include "cataloguelocation.h"
#include "connection.h"
#include "connectionstring.h"
#include "engineerror.h"
#include "postgres.h"
#include "servercatalogue.h"

#include <QDir>
#include <QFileInfo>
#include <libpq-fe.h>
#include <memory>

namespace {

// Setting up may build an index over a million goods, or number them all once: a statement
// may take longer than a station's, and still no wait is for ever.
const ServerLimits setUpLimits{5000, 120000};

QString quotedSetting(const char *value)
{
    QString text = QString::fromUtf8(value);
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The same server and account, reached through another of its databases. Settings given
// in the text override those of the service it names, so the service's database does not count.
QString onDatabase(const QString &connectionInfo, const QString &database)
{
    PQconninfoOption *options = PQconninfoParse(connectionInfo.toUtf8().constData(), nullptr);
    if (!options)
        return QString();
    QStringList settings;
    for (PQconninfoOption *o = options; o->keyword; ++o)
        if (o->val && qstrcmp(o->keyword, "dbname") != 0)
            settings << QString::fromUtf8(o->keyword) + QLatin1Char('=') + quotedSetting(o->val);
    PQconninfoFree(options);
    settings << QStringLiteral("dbname=") + quotedSetting(database.toUtf8().constData());
    return settings.join(QLatin1Char(' '));
}

// The database a connection text leads to, with what its service, the environment and
// libpq's defaults add; libpq knows it as soon as it begins to connect.
QString databaseNamed(const QString &connectionInfo)
{
    PGconn *conn = PQconnectStart(connectionInfo.toUtf8().constData());
    const QString name = conn ? QString::fromUtf8(PQdb(conn)) : QString();
    PQfinish(conn);
    return name;
}

// Creates the database on the server the maintenance text reaches, unless that server is
// not reached or already holds a database of the name: false then.
bool createMissingDatabase(const QString &maintenanceInfo, const QString &database)
{
    std::unique_ptr<PostgresDatabase> server;
    try {
        server = std::make_unique<PostgresDatabase>(maintenanceInfo, setUpLimits);
    } catch (const EngineError &) {
        return false;   // the catalogue's own database gave the reason, which the caller reports
    }
    PostgresStatement exists(*server, QStringLiteral("SELECT 1 FROM pg_database WHERE datname = $1"), 1);
    exists.bind(1, database);
    if (exists.step())
        return false;
    // The catalogue compares text as a station's file does only under character classes C.
    PostgresStatement create(*server, QStringLiteral("SELECT format('CREATE DATABASE %I TEMPLATE template0 ENCODING ''UTF8'' "
                                                     "LC_COLLATE ''C'' LC_CTYPE ''C''', $1::text)"), 1);
    create.bind(1, database);
    create.step();
    server->exec(create.column(0).toString());
    return true;
}

// Connects to the catalogue's database, creating it first when the server has none of that
// name; any other failure to connect is reported as it came.
std::unique_ptr<PostgresDatabase> openCreatingDatabase(const QString &connectionInfo, QStringList &done)
{
    try {
        return std::make_unique<PostgresDatabase>(connectionInfo, setUpLimits);
    } catch (const EngineError &) {
        const QString database = databaseNamed(connectionInfo);
        const QString maintenanceInfo = onDatabase(connectionInfo, QStringLiteral("postgres"));
        if (database.isEmpty() || maintenanceInfo.isEmpty() || !createMissingDatabase(maintenanceInfo, database))
            throw;
    }
    auto server = std::make_unique<PostgresDatabase>(connectionInfo, setUpLimits);
    done << QStringLiteral("建立了数据库“%1”").arg(server->serverName());
    return server;
}

// A station's file opened as the program opens it: with its workgroup file, its tables
// checked, and what the station wrote last included.
std::unique_ptr<Connection> openStation(const QString &databasePath)
{
    auto station = std::make_unique<Connection>();
    station->setConnectionString(connectionStringFor(databasePath));
    station->open();
    return station;
}

} // namespace

QStringList ChainSetup::setUpServerCatalogue(const QString &connectionInfo, const QString &loadFrom)
{
    // A file that cannot be read is reported before anything is made on the server.
    const std::unique_ptr<Connection> station = loadFrom.isEmpty() ? nullptr : openStation(loadFrom);
    QStringList done;
    const std::unique_ptr<PostgresDatabase> server = openCreatingDatabase(connectionInfo, done);
    const QStringList limited = createServerCatalogue(*server);
    done << QStringLiteral("数据库服务器“%1”上的商品资料已经建好").arg(server->serverName()) << limited;
    if (station) {
        const qint64 goods = loadCatalogueOntoServer(station->database(), *server);
        done << QStringLiteral("从“%1”载入了 %2 种商品").arg(QFileInfo(loadFrom).absoluteFilePath()).arg(goods);
    }
    return done;
}

QString ChainSetup::pointStation(const QString &folder, const QString &connectionInfo)
{
    const QString databasePath = QDir(folder).absoluteFilePath(QStringLiteral("trfp.mdb"));
    const std::unique_ptr<Connection> station = openStation(databasePath);
    if (connectionInfo.trimmed().isEmpty()) {
        CatalogueLocation::remove(station->database());
        return QStringLiteral("门店数据库“%1”改用自己的商品资料").arg(databasePath);
    }
    if (const QString refused = CatalogueLocation::refusal(connectionInfo); !refused.isEmpty())
        throw EngineError(refused);
    QString serverName;
    bool canEdit = false;
    {
        PostgresDatabase server(connectionInfo);
        canEdit = requireServerCatalogue(server).canEdit;
        serverName = server.serverName();
    }
    CatalogueLocation::write(station->database(), connectionInfo);
    return QStringLiteral("门店数据库“%1”改用数据库服务器“%2”上的商品资料（本站保存一份副本，程序启动后取得）；这个帐号%3")
        .arg(databasePath, serverName, canEdit ? QStringLiteral("可以修改商品资料") : QStringLiteral("只能读商品资料"));
}

QStringList ChainSetup::prune(const QString &connectionInfo, int days)
{
    if (days < 1)
        throw EngineError(QStringLiteral("要保留的天数至少是 1，不是 %1").arg(days));
    PostgresDatabase server(connectionInfo, setUpLimits);
    return pruneServerCatalogue(server, days);
}

QStringList ChainSetup::restoreDeleted(const QString &connectionInfo, const QString &since)
{
    PostgresDatabase server(connectionInfo, setUpLimits);
    return restoreDeletedGoods(server, since);
}
