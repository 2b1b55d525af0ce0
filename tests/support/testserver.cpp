#include "testserver.h"

#include "postgres.h"

#include <QCoreApplication>
#include <QUuid>

QString TestServer::givenServer()
{
    return qEnvironmentVariable("BQ_PG_CONNECTION");
}

const char *TestServer::missingServerReason()
{
    return "NOT RUN: no PostgreSQL server for this test. BQ_PG_CONNECTION is not set; "
           "eval \"$(scripts/start-postgres.sh)\" starts a throwaway one (scripts/test.sh does)";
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
