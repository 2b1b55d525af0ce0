/*
 * Gives each test a database of its own, bqtest_ plus twelve hex digits of a fresh UUID, created
 * through a connection to the given server and dropped with its login roles on destruction. The
 * server string comes from BQ_PG_CONNECTION or else from the file BQ_PG_CONNECTION_FILE names;
 * each step opens a new connection with it, and the database's string is that one with dbname
 * appended.
 */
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
    // trimmed removes surrounding whitespace such as a final newline.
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
    // PostgreSQL takes template0 as the template when LC_CTYPE differs from template1's.
    server.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE '%2'")
                    .arg(m_name, characterLocale));
    // A keyword given again in a connection string overrides the first.
    m_connectionInfo = givenServer() + QStringLiteral(" dbname=") + m_name;
}

// With the roles of its catalogue and the accounts a test made for it (named after it).
TestServer::~TestServer()
{
    PostgresDatabase server(givenServer());
    // WITH (FORCE) ends sessions still connected, such as a relay's or a killed child's, which
    // would otherwise block the drop.
    server.exec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(m_name));
    // Roles outlive databases, so those account() made, named <database>_<suffix>, are dropped by
    // name; the backslash keeps the underscore literal in LIKE.
    server.exec(QStringLiteral("DO $$ DECLARE r text; BEGIN FOR r IN SELECT rolname FROM pg_roles WHERE rolname LIKE '%1\\_%' "
                               "LOOP EXECUTE format('DROP ROLE %I', r); END LOOP; END $$")
                    .arg(m_name));
}

QString TestServer::name() const
{
    return m_name;
}

QString TestServer::account(const QString &role, const QString &suffix) const
{
    // E.g. suffix office gives login bqtest_<id>_office, which the destructor's pattern then
    // matches.
    const QString login = m_name + QLatin1Char('_') + suffix;
    PostgresDatabase server(givenServer());
    server.exec(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE %2").arg(login, role));
    return m_connectionInfo + QStringLiteral(" user=") + login;
}

std::unique_ptr<PostgresDatabase> TestServer::connect() const
{
    return std::make_unique<PostgresDatabase>(m_connectionInfo);
}
