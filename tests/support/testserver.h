#pragma once

#include <QString>
#include <memory>

class PostgresDatabase;

// A fresh database of its own on the PostgreSQL server the tests were given in
// BQ_PG_CONNECTION, or else the one ctest started (tests/postgres-fixture.sh), dropped
// again at the end.
class TestServer {
public:
    // The server's connection string, or empty when no server was given.
    static QString givenServer();
    static const char *missingServerReason();

    // The database's character classes (LC_CTYPE) decide which letters its text functions fold.
    explicit TestServer(const QString &characterLocale = QStringLiteral("C"));
    ~TestServer();
    QString connectionInfo() const { return m_connectionInfo; }
    QString name() const;   // of its database
    // The connection string of a new account that logs in as a member of `role`.
    QString account(const QString &role, const QString &suffix) const;
    std::unique_ptr<PostgresDatabase> connect() const;

private:
    QString m_name;
    QString m_connectionInfo;
};

// Skips the test loudly, with how to start a server, when none was given.
#define REQUIRE_SERVER()                                                                                               \
    do {                                                                                                               \
        if (TestServer::givenServer().isEmpty())                                                                       \
            QSKIP(TestServer::missingServerReason());                                                                  \
    } while (false)
