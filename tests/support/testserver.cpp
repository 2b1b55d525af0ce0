#include "testserver.h"

#include "postgres.h"

#include <QFile>
#include <QUuid>

QString TestServer::givenServer()
{
    const QString given = qEnvironmentVariable("BQ_PG_CONNECTION");
    if (!given.isEmpty())
        return given;
    // The server ctest's set-up started (tests/postgres-fixture.sh), if it could.
    QFile started(qEnvironmentVariable("BQ_PG_CONNECTION_FILE"));
    if (started.fileName().isEmpty() || !started.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(started.readAll()).trimmed();
}

const char *TestServer::missingServerReason()
{
    return "NOT RUN: no PostgreSQL server for this test. BQ_PG_CONNECTION is not set and ctest could not start one "
           "(is PostgreSQL installed? scripts/install-deps.sh installs it; eval \"$(scripts/start-postgres.sh)\" starts one)";
}

TestServer::TestServer(const QString &characterLocale)
    : m_name(QStringLiteral("bqtest_") + QUuid::createUuid().toString(QUuid::Id128).left(12))
{
    PostgresDatabase server(givenServer());
    server.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE '%2'")
                    .arg(m_name, characterLocale));
    // A keyword given again in a connection string overrides the first.
    m_connectionInfo = givenServer() + QStringLiteral(" dbname=") + m_name;
}

TestServer::~TestServer()
{
    PostgresDatabase server(givenServer());
    server.exec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(m_name));
}

std::unique_ptr<PostgresDatabase> TestServer::connect() const
{
    return std::make_unique<PostgresDatabase>(m_connectionInfo);
}
