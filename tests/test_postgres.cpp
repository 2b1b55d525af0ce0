// The chain's catalogue on a PostgreSQL server: the connection (its limits on a silent line,
// lost sessions, libpq's service file), the catalogue's numbered changes and tombstones,
// the order writers number them in, the log of who changed what, the chain's roles, and
// which catalogues a station refuses. Skips loudly without a server.
#include "chainserver.h"
#include "engineerror.h"
#include "postgres.h"
#include "servercatalogue.h"
#include "tcprelay.h"
#include "testserver.h"
#include "valuetexts.h"

#include <QFile>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

namespace {

QString scalar(PostgresDatabase &db, const QString &sql, const QVariantList &values = {})
{
    PostgresStatement statement(db, sql, int(values.size()));
    for (int i = 0; i < values.size(); ++i)
        statement.bind(i + 1, values.at(i));
    return statement.step() ? statement.column(0).toString() : QStringLiteral("∅");
}

// "number:change" of each row, "-number:change" of each tombstone.
QStringList changes(const QVector<CatalogueRow> &rows)
{
    QStringList out;
    for (const CatalogueRow &row : rows)
        out << QStringLiteral("%1%2:%3").arg(row.deleted ? QStringLiteral("-") : QString()).arg(row.number).arg(row.change);
    return out;
}

} // namespace

class TestPostgres : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unreachableServerIsNamed();
    void connectsThroughAServiceOfLibpqsOwnFile();
    void valuesTravelOnlyAsParameters();
    void catalogueRefusesADatabaseThatFoldsMoreThanLatinLetters();
    void connectionLostFailsTheBatchAndTheNextStatementReconnects();
    void aSilentLineFailsWithinTheLimitsAndTheNextStatementReconnects();
    void everyChangeIsNumberedAndADeletionLeavesATombstone();
    void aWriterNumbersItsChangesAboveEveryoneCommittedBefore();
    void stationsOnlyReadEditorsChangeAndTheServerKeepsWhoDidWhat();
    void aStationRefusesACatalogueOfAnotherLayout();
};

void TestPostgres::unreachableServerIsNamed()
{
    // A socket folder nobody listens in: libpq fails at once, without a network wait.
    const QTemporaryDir empty;
    try {
        PostgresDatabase db(QStringLiteral("host=%1 port=5999 dbname=chain user=bq").arg(empty.path()));
        QFAIL("connected to a server that is not there");
    } catch (const EngineError &e) {
        QVERIFY2(e.text().startsWith(QStringLiteral("不能连接数据库服务器“%1:5999/chain”").arg(empty.path())),
                 qPrintable(e.text()));
    }
}

void TestPostgres::connectsThroughAServiceOfLibpqsOwnFile()
{
    REQUIRE_SERVER();
    TestServer server;
    // The station names only the service; where it is and who connects stand in libpq's file.
    QTemporaryDir folder;
    QFile services(folder.filePath(QStringLiteral("pg_service.conf")));
    QVERIFY(services.open(QIODevice::WriteOnly));
    QMap<QString, QString> settings;   // the last of a keyword given twice counts
    for (const QString &setting : server.connectionInfo().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        settings.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    services.write("[chain]\n");
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        services.write((it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n')).toUtf8());
    services.close();
    const QByteArray before = qgetenv("PGSERVICEFILE");
    qputenv("PGSERVICEFILE", services.fileName().toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("PGSERVICEFILE", before); });

    PostgresDatabase db(QStringLiteral("service=chain"));
    QVERIFY2(db.serverName().endsWith(server.name()), qPrintable(db.serverName()));
    QCOMPARE(scalar(db, QStringLiteral("SELECT current_database()")), server.name());

    // A service the file does not name fails with the name of what was asked for.
    try {
        PostgresDatabase missing(QStringLiteral("service=nosuchshop"));
        QFAIL("connected through a service nobody defined");
    } catch (const EngineError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("service=nosuchshop")), qPrintable(e.text()));
    }
}

void TestPostgres::valuesTravelOnlyAsParameters()
{
    REQUIRE_SERVER();
    TestServer server;
    auto db = server.connect();
    createServerCatalogue(*db);
    createServerCatalogue(*db);   // again: what is there stays
    const QString hostile = QStringLiteral("x'); DROP TABLE sp; --");
    PostgresStatement insert(*db, QStringLiteral("INSERT INTO sp (药品编号, 售价) VALUES ($1, $2)"), 2);
    insert.bind(1, hostile);
    insert.bind(2, 1.5);
    insert.step();
    QCOMPARE(scalar(*db, QStringLiteral("SELECT 药品编号 || '|' || 售价 FROM sp WHERE 药品编号 = $1"), {hostile}), hostile + QStringLiteral("|1.5"));
}

void TestPostgres::catalogueRefusesADatabaseThatFoldsMoreThanLatinLetters()
{
    REQUIRE_SERVER();
    TestServer server(QStringLiteral("C.UTF-8"));   // there 'Ａ1' = 'ａ1', unlike on a station's file
    auto db = server.connect();
    try {
        createServerCatalogue(*db);
        QFAIL("the catalogue was made where its codes would not compare as on a station");
    } catch (const EngineError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("LC_CTYPE 'C'")) && e.text().contains(db->serverName()), qPrintable(e.text()));
    }
    QCOMPARE(scalar(*db, QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'sp'")), QStringLiteral("0"));
}

void TestPostgres::connectionLostFailsTheBatchAndTheNextStatementReconnects()
{
    REQUIRE_SERVER();
    TestServer server;
    auto db = server.connect();
    createServerCatalogue(*db);
    auto other = server.connect();
    // Ends the session of `db` on the server, as a server restart would, and waits until it is gone.
    const auto cutOff = [&] {
        const QString session = scalar(*db, QStringLiteral("SELECT pg_backend_pid()"));
        scalar(*other, QStringLiteral("SELECT pg_terminate_backend($1::int)"), {session});
        QTRY_COMPARE(scalar(*other, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = $1::int"), {session}),
                     QStringLiteral("0"));
    };
    const QString insert = QStringLiteral("INSERT INTO sp (药品编号) VALUES ($1)");

    try {
        PostgresTransaction batch(*db);
        scalar(*db, insert, {QStringLiteral("first of the batch")});
        cutOff();
        scalar(*db, insert, {QStringLiteral("second of the batch")});
        QFAIL("a statement ran on a connection that was cut off");
    } catch (const EngineError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("连接断开")), qPrintable(e.text()));
        QVERIFY2(e.text().contains(db->serverName()), qPrintable(e.text()));
    }
    // Nothing of the batch was stored, and the next statement reconnects.
    QCOMPARE(scalar(*db, QStringLiteral("SELECT count(*) FROM sp")), QStringLiteral("0"));

    // Cut off between statements: the next one reconnects and runs.
    cutOff();
    scalar(*db, insert, {QStringLiteral("after")});
    QCOMPARE(scalar(*other, QStringLiteral("SELECT 药品编号 FROM sp")), QStringLiteral("after"));
}

// A line whose packets are dropped, or a server that accepts and never answers, looks to the
// program like a relay that holds every connection open and passes nothing on.
void TestPostgres::aSilentLineFailsWithinTheLimitsAndTheNextStatementReconnects()
{
    REQUIRE_SERVER();
    TestServer server;
    TcpRelay relay(server.connectionInfo());
    const QString throughRelay = relay.connectionInfo(server.connectionInfo());
    const ServerLimits limits{1000, 2000};

    relay.setMode(TcpRelay::Mode::Stall);
    try {
        PostgresDatabase never(throughRelay, limits);
        QFAIL("connected through a line that passes nothing");
    } catch (const EngineError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("秒内没有连上")), qPrintable(e.text()));
    }

    relay.setMode(TcpRelay::Mode::Pass);
    PostgresDatabase db(throughRelay, limits);
    // The program names itself to the server, with the computer it runs on.
    QVERIFY(scalar(db, QStringLiteral("SELECT application_name FROM pg_stat_activity WHERE pid = pg_backend_pid()")).startsWith(QStringLiteral("bq@")));
    relay.setMode(TcpRelay::Mode::Stall);
    try {
        db.exec(QStringLiteral("SELECT 1"));
        QFAIL("a statement was answered through a line that passes nothing");
    } catch (const EngineError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("没有回答")) && e.text().contains(db.serverName()), qPrintable(e.text()));
    }
    relay.setMode(TcpRelay::Mode::Pass);
    QCOMPARE(scalar(db, QStringLiteral("SELECT 2")), QStringLiteral("2"));

    // A thread that is being stopped interrupts the wait of its connection at once.
    std::atomic<bool> stop = false;
    PostgresDatabase patient(throughRelay, {1000, 600000}, &stop);
    relay.setMode(TcpRelay::Mode::Stall);
    std::thread stopper([&] {
        QThread::msleep(200);
        stop = true;
    });
    try {
        patient.exec(QStringLiteral("SELECT 1"));
        QFAIL("an interrupted wait went on");
    } catch (const EngineError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("中止")), qPrintable(e.text()));
    }
    stopper.join();
}

void TestPostgres::everyChangeIsNumberedAndADeletionLeavesATombstone()
{
    REQUIRE_SERVER();
    TestServer server;
    auto db = server.connect();
    createServerCatalogue(*db);
    db->exec(QStringLiteral("INSERT INTO sp (编号, 药品编号, 售价) VALUES (1, 'A', 1), (2, 'B', 2), (3, 'C', 3)"));
    QCOMPARE(changes(ChainServer::changesAfter(*db, 0, 100)), (QStringList{"1:1", "2:2", "3:3"}));
    QCOMPARE(ChainServer::latestChange(*db), 3);

    db->exec(QStringLiteral("UPDATE sp SET 售价 = 9 WHERE 编号 = 1; DELETE FROM sp WHERE 编号 = 2"));
    QCOMPARE(changes(ChainServer::changesAfter(*db, 3, 100)), (QStringList{"1:4", "-2:5"}));
    QCOMPARE(changes(ChainServer::changesAfter(*db, 0, 2)), (QStringList{"3:3", "1:4"}));   // in pages, in order
    const QVector<CatalogueRow> changed = ChainServer::changesAfter(*db, 3, 1);
    QCOMPARE(changed.first().fields, (QVector<QVariant>{"A", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), 9.0, QVariant()}));

    // A number given again takes the place of its tombstone.
    db->exec(QStringLiteral("INSERT INTO sp (编号, 药品编号) VALUES (2, 'B again')"));
    QCOMPARE(changes(ChainServer::changesAfter(*db, 4, 100)), (QStringList{"2:6"}));
    QCOMPARE(changes(ChainServer::goodsAfter(*db, 1, 100)), (QStringList{"2:6", "3:3"}));

    // Emptied without a trace, the stations would keep every goods: refused.
    QVERIFY_THROWS_EXCEPTION(EngineError, db->exec(QStringLiteral("TRUNCATE sp")));
    QCOMPARE(ChainServer::deleteAll(*db, QStringLiteral("张三")), 3);
    QCOMPARE(changes(ChainServer::changesAfter(*db, 6, 100)), (QStringList{"-1:7", "-2:8", "-3:9"}));
}

// Were a writer to commit after another that took higher numbers, a station that read up to
// those would pass its changes by: a writer holds the numbering until it commits.
void TestPostgres::aWriterNumbersItsChangesAboveEveryoneCommittedBefore()
{
    REQUIRE_SERVER();
    TestServer server;
    auto first = server.connect();
    createServerCatalogue(*first);
    first->exec(QStringLiteral("INSERT INTO sp (编号, 药品编号) VALUES (1, 'A'), (2, 'B')"));
    auto watcher = server.connect();

    first->beginTransaction();
    first->exec(QStringLiteral("UPDATE sp SET 售价 = 1 WHERE 编号 = 1"));
    std::thread second([&] {
        auto other = server.connect();
        other->exec(QStringLiteral("UPDATE sp SET 售价 = 2 WHERE 编号 = 2"));
    });
    QTRY_COMPARE(scalar(*watcher, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'advisory' "
                                                 "AND datname = current_database()")),
                 QStringLiteral("1"));
    QCOMPARE(changes(ChainServer::changesAfter(*watcher, 2, 100)), QStringList());
    first->commitTransaction();
    second.join();
    QCOMPARE(changes(ChainServer::changesAfter(*watcher, 2, 100)), (QStringList{"1:3", "2:4"}));
}

void TestPostgres::stationsOnlyReadEditorsChangeAndTheServerKeepsWhoDidWhat()
{
    REQUIRE_SERVER();
    TestServer server;
    createServerCatalogue(*server.connect());
    server.connect()->exec(QStringLiteral("INSERT INTO sp (药品编号, 售价) VALUES ('A', 1)"));
    const CatalogueRoles roles = catalogueRoles(server.name());

    PostgresDatabase station(server.account(roles.station, QStringLiteral("shop1")));
    const ServerCatalogue read = requireServerCatalogue(station);
    QVERIFY(!read.canEdit);
    QVERIFY(!read.id.isEmpty());
    QCOMPARE(changes(ChainServer::changesAfter(station, 0, 10)), QStringList{"1:1"});
    for (const char *forbidden : {"UPDATE sp SET 售价 = 0", "DELETE FROM sp", "INSERT INTO sp (药品编号) VALUES ('X')",
                                  "DROP TABLE sp", "CREATE DATABASE shop1_own", "SELECT * FROM sp_changes"})
        QVERIFY_THROWS_EXCEPTION(EngineError, station.exec(QString::fromUtf8(forbidden)));

    PostgresDatabase editor(server.account(roles.editor, QStringLiteral("office")));
    QVERIFY(requireServerCatalogue(editor).canEdit);
    CatalogueEdit edit;
    edit.updated << CatalogueEdit::Row{1, 1, {{QStringLiteral("售价"), 2.5}}};
    edit.inserted << CatalogueEdit::Row{0, 0, {{QStringLiteral("药品编号"), QStringLiteral("B")}}};
    QVector<CatalogueConflict> conflicts;
    QCOMPARE(ChainServer::write(editor, edit, QStringLiteral("李四"), &conflicts), QVector<qint64>{2});
    QVERIFY(conflicts.isEmpty());
    QCOMPARE(rowsOf(PostgresStatement(*server.connect(), QStringLiteral("SELECT change_no, 编号, 药品编号, 售价, action, account, "
                                                                       "left(application, 3), program_user FROM sp_changes ORDER BY 1"), 0),
                    plainText),
             (QStringList{"1|1|A|1|insert|bq|bq@|∅", "2|1|A|2.5|update|" + server.name() + "_office|bq@|李四",
                          "3|2|B|∅|insert|" + server.name() + "_office|bq@|李四"}));

    // Read at change 1, the row is 2 now: the edit writes nothing, and says what is there.
    edit.inserted.clear();
    edit.updated = {CatalogueEdit::Row{1, 1, {{QStringLiteral("售价"), 9.0}}}};
    edit.deleted << CatalogueEdit::Row{2, 3, {}};
    QCOMPARE(ChainServer::write(editor, edit, QStringLiteral("李四"), &conflicts), QVector<qint64>());
    QCOMPARE(conflicts.size(), 1);
    QCOMPARE(conflicts.first().number, 1);
    QCOMPARE(conflicts.first().version, 2);
    QCOMPARE(conflicts.first().now.value(7).toDouble(), 2.5);
    QCOMPARE(scalar(editor, QStringLiteral("SELECT count(*) FROM sp")), QStringLiteral("2"));

    // An account of no role of the chain does not even reach its database.
    server.connect()->exec(QStringLiteral("CREATE ROLE %1_stranger LOGIN").arg(server.name()));
    QVERIFY_THROWS_EXCEPTION(EngineError, PostgresDatabase(server.connectionInfo() + QStringLiteral(" user=%1_stranger").arg(server.name())));
}

void TestPostgres::aStationRefusesACatalogueOfAnotherLayout()
{
    REQUIRE_SERVER();
    TestServer server;
    auto db = server.connect();
    createServerCatalogue(*db);
    db->exec(QStringLiteral("UPDATE bq_catalogue SET layout = %1").arg(serverCatalogueLayout + 1));
    try {
        requireServerCatalogue(*db);
        QFAIL("a newer catalogue was taken");
    } catch (const CatalogueRefused &e) {
        QVERIFY2(e.text().contains(QStringLiteral("新版本")), qPrintable(e.text()));
    }
    db->exec(QStringLiteral("DROP TABLE bq_catalogue"));
    try {
        requireServerCatalogue(*db);
        QFAIL("an older catalogue was taken");
    } catch (const CatalogueRefused &e) {
        QVERIFY2(e.text().contains(QStringLiteral("bq-makedb --server-catalogue")), qPrintable(e.text()));
    }
}

QTEST_GUILESS_MAIN(TestPostgres)
#include "test_postgres.moc"
