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

// The catalogue made in the server's database, with goods of these codes and prices.
void fillCatalogue(const TestServer &server, const QString &codesAndPrices)
{
    auto owner = server.connect();
    createServerCatalogue(*owner);
    owner->exec(QStringLiteral("INSERT INTO sp (药品编号, 售价) VALUES ") + codesAndPrices);
}

// An editor's save of a new price for goods read at `version`; whether it was written.
bool savedPrice(PostgresDatabase &editor, qint64 goods, qint64 version, double price)
{
    CatalogueEdit edit;
    edit.updated << CatalogueEdit::Row{goods, version, {{QStringLiteral("售价"), price}}};
    QVector<CatalogueConflict> conflicts;
    ChainServer::write(editor, edit, QStringLiteral("李四"), &conflicts);
    return conflicts.isEmpty();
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
    void noStationAccountCanHoldTheWritersUp();
    void onlyTheOwnerRenumbersGoodsAndTheOldNumberLeavesATombstone();
    void aLineCutMidTransactionHoldsTheWritersUpForSecondsOnly();
    void editorsDeleteGoodsOneByOneAndTheOwnerBringsDeletedGoodsBack();
    void sessionsOfTheCatalogueEndWhenIdleAndFindDeadLines();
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
    // Emptied only when it holds as many goods as the operator was told.
    QVERIFY_THROWS_EXCEPTION(EngineError, ChainServer::deleteAll(*db, QStringLiteral("张三"), 2));
    QCOMPARE(ChainServer::goodsCount(*db), 3);
    QCOMPARE(ChainServer::deleteAll(*db, QStringLiteral("张三"), 3), 3);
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
    QTRY_COMPARE(scalar(*watcher, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                                 "AND datname = current_database()")),
                 QStringLiteral("1"));
    QCOMPARE(changes(ChainServer::changesAfter(*watcher, 2, 100)), QStringList());
    first->commitTransaction();
    second.join();
    QCOMPARE(changes(ChainServer::changesAfter(*watcher, 2, 100)), (QStringList{"1:3", "2:4"}));
}

// The writers' order is kept by a row only the catalogue's functions can lock: a station's
// account, which every shop's computer keeps, can take no lock a writer waits for.
void TestPostgres::noStationAccountCanHoldTheWritersUp()
{
    REQUIRE_SERVER();
    TestServer server;
    fillCatalogue(server, QStringLiteral("('A', 1)"));
    const CatalogueRoles roles = catalogueRoles(server.name());
    PostgresDatabase station(server.account(roles.station, QStringLiteral("shop1")));
    PostgresDatabase editor(server.account(roles.editor, QStringLiteral("office")), ServerLimits{5000, 3000});

    scalar(station, QStringLiteral("SELECT pg_advisory_lock(2026121401)"));
    station.beginTransaction();
    scalar(station, QStringLiteral("SELECT count(*) FROM sp"));
    for (const char *refused : {"SELECT * FROM sp FOR UPDATE", "SELECT * FROM sp FOR KEY SHARE", "LOCK TABLE sp IN SHARE MODE",
                                "LOCK TABLE sp_deleted IN EXCLUSIVE MODE", "SELECT * FROM sp_numbering FOR UPDATE"}) {
        PostgresTransaction attempt(station);
        QVERIFY_THROWS_EXCEPTION(EngineError, station.exec(QString::fromUtf8(refused)));
    }

    QVERIFY(savedPrice(editor, 1, 1, 2.0));
    QCOMPARE(scalar(*server.connect(), QStringLiteral("SELECT 售价 FROM sp")), QStringLiteral("2"));
}

// Every copy knows a goods row by its 编号: no editor changes it, nor the change number;
// the owner may renumber, and the old number then goes from every copy.
void TestPostgres::onlyTheOwnerRenumbersGoodsAndTheOldNumberLeavesATombstone()
{
    REQUIRE_SERVER();
    TestServer server;
    fillCatalogue(server, QStringLiteral("('A', 1), ('B', 2)"));
    auto owner = server.connect();
    PostgresDatabase editor(server.account(catalogueRoles(server.name()).editor, QStringLiteral("office")));
    for (const char *refused : {"UPDATE sp SET 编号 = 99 WHERE 编号 = 1", "UPDATE sp SET change_no = 0 WHERE 编号 = 1",
                                "INSERT INTO sp (编号, 药品编号) VALUES (50, 'C')"})
        QVERIFY_THROWS_EXCEPTION(EngineError, editor.exec(QString::fromUtf8(refused)));
    QCOMPARE(changes(ChainServer::changesAfter(*owner, 2, 100)), QStringList());

    owner->exec(QStringLiteral("UPDATE sp SET 编号 = 99 WHERE 编号 = 1"));
    QCOMPARE(changes(ChainServer::changesAfter(*owner, 2, 100)), (QStringList{"-1:3", "99:4"}));
}

// An import whose line goes silent after it began to write leaves its session idle in its
// transaction: the server ends it within seconds, and another editor's save goes through.
void TestPostgres::aLineCutMidTransactionHoldsTheWritersUpForSecondsOnly()
{
    REQUIRE_SERVER();
    TestServer server;
    fillCatalogue(server, QStringLiteral("('A', 1), ('B', 2)"));
    const QString editors = server.account(catalogueRoles(server.name()).editor, QStringLiteral("office"));
    TcpRelay relay(editors);
    PostgresDatabase cut(relay.connectionInfo(editors));
    cut.beginTransaction();
    cut.exec(QStringLiteral("SELECT sp_hold_writers(); UPDATE sp SET 售价 = 5 WHERE 编号 = 1"));
    relay.setMode(TcpRelay::Mode::Stall);

    PostgresDatabase other(editors);
    QVERIFY(savedPrice(other, 2, 2, 3.0));
    QCOMPARE(rowsOf(PostgresStatement(other, QStringLiteral("SELECT 售价 FROM sp ORDER BY 编号"), 0), plainText), (QStringList{"1", "3"}));
}

// An editor's account deletes goods one at a time, as it read them; only the owner empties
// the catalogue. Every deleted row is kept whole in the record of changes, and the owner
// brings back those deleted since a time whose number and code are free.
void TestPostgres::editorsDeleteGoodsOneByOneAndTheOwnerBringsDeletedGoodsBack()
{
    REQUIRE_SERVER();
    TestServer server;
    auto owner = server.connect();
    createServerCatalogue(*owner);
    owner->exec(QStringLiteral("INSERT INTO sp (药品编号, 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价, 份数) VALUES "
                               "('A', '阿莫西林胶囊', '甲', '0.25g*24粒', '华北制药', '6901234567892', '盒', 12.5, 2),"
                               "('B', '板蓝根颗粒', NULL, '10g*20袋', '白云山', NULL, '袋', 8.8, 1), ('C', '维生素C片', '', '', '', '', '', 3, 1)"));
    const QString goods = QStringLiteral("SELECT 编号, 药品编号, 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价, 份数 FROM sp ORDER BY 编号");
    const QStringList before = rowsOf(PostgresStatement(*owner, goods, 0));
    PostgresDatabase editor(server.account(catalogueRoles(server.name()).editor, QStringLiteral("office")));
    QVERIFY(!requireServerCatalogue(editor).canDeleteAll);
    QVERIFY(requireServerCatalogue(*owner).canDeleteAll);
    QVERIFY_THROWS_EXCEPTION(EngineError, editor.exec(QStringLiteral("DELETE FROM sp")));
    QVERIFY_THROWS_EXCEPTION(EngineError, editor.exec(QStringLiteral("DELETE FROM sp WHERE 编号 = 1")));
    QVERIFY_THROWS_EXCEPTION(EngineError, ChainServer::deleteAll(editor, QStringLiteral("李四"), 3));
    CatalogueEdit edit;
    edit.deleted << CatalogueEdit::Row{3, 3, {}};
    QVector<CatalogueConflict> conflicts;
    ChainServer::write(editor, edit, QStringLiteral("李四"), &conflicts);
    QVERIFY(conflicts.isEmpty());
    QCOMPARE(ChainServer::goodsCount(*owner), 2);

    const QString since = scalar(*owner, QStringLiteral("SELECT now()::text"));
    QCOMPARE(ChainServer::deleteAll(*owner, QStringLiteral("张三"), 2), 2);
    owner->exec(QStringLiteral("INSERT INTO sp (药品编号) VALUES ('B')"));   // B is back already, under a new number
    const QStringList done = restoreDeletedGoods(*owner, since);
    QVERIFY2(done.join(QString()).contains(QStringLiteral("恢复了")), qPrintable(done.join(QString())));
    QCOMPARE(rowsOf(PostgresStatement(*owner, goods + QStringLiteral(" LIMIT 1"), 0)), before.mid(0, 1));
    // C was deleted before the time given: it stays deleted.
    QCOMPARE(rowsOf(PostgresStatement(*owner, QStringLiteral("SELECT 药品编号 FROM sp ORDER BY 编号"), 0), plainText), (QStringList{"A", "B"}));
    QCOMPARE(rowsOf(PostgresStatement(*owner, QStringLiteral("SELECT action, account FROM sp_changes WHERE 编号 = 1 ORDER BY change_no"), 0),
                    plainText),
             (QStringList{"insert|bq", "delete|bq", "insert|bq"}));
}

// The catalogue's database sets what its sessions may idle, for every account, whatever the
// program connecting is, and how a dead line is found (on TCP, as the shops connect: a
// Unix socket reads them as none).
void TestPostgres::sessionsOfTheCatalogueEndWhenIdleAndFindDeadLines()
{
    REQUIRE_SERVER();
    TestServer server;
    createServerCatalogue(*server.connect());
    PostgresDatabase station(server.account(catalogueRoles(server.name()).station, QStringLiteral("shop1")));
    QCOMPARE(scalar(station, QStringLiteral("SELECT current_setting('idle_in_transaction_session_timeout') || ' ' "
                                            "|| current_setting('idle_session_timeout')")),
             QStringLiteral("5s 10min"));
    QCOMPARE(scalar(station, QStringLiteral("SELECT array_to_string(setconfig, ' ') FROM pg_db_role_setting WHERE setrole = 0 "
                                            "AND setdatabase = (SELECT oid FROM pg_database WHERE datname = current_database())")),
             QStringLiteral("idle_in_transaction_session_timeout=5s idle_session_timeout=10min tcp_keepalives_idle=20 "
                            "tcp_keepalives_interval=5 tcp_keepalives_count=4"));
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
                                  "DROP TABLE sp", "CREATE DATABASE shop1_own", "SELECT * FROM sp_changes", "SELECT sp_delete_goods(1, 1)",
                                  "SELECT * FROM sp_numbering", "CREATE TEMP TABLE mine (n int)"})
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
