// A chain of shops on one goods catalogue, set up with the delivered tool itself: the
// catalogue made and loaded on a PostgreSQL server, a station's file pointed at it and back,
// and what the tool refuses, with its exit codes.
#include "cataloguelocation.h"
#include "connection.h"
#include "engineerror.h"
#include "postgres.h"
#include "servercatalogue.h"
#include "sqlite.h"
#include "testdatabase.h"
#include "testserver.h"
#include "valuetexts.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun makedb(const QStringList &arguments)
{
    QProcess tool;
    tool.start(qEnvironmentVariable("BQ_MAKEDB"), arguments);
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit)
        return {};
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}

QString locationOf(const TestDatabase &station)
{
    return CatalogueLocation::read(station.connect()->database());
}

const QString allGoods = QStringLiteral("SELECT %1 FROM sp ORDER BY 编号").arg(catalogueColumns().join(QStringLiteral(", ")));

// A station whose catalogue holds goods numbered 2 and 5; it gave 7 to goods it deleted since.
void fillStationCatalogue(const TestDatabase &station)
{
    station.connect()->database().exec(QStringLiteral(
        "INSERT INTO sp (编号, 药品编号, 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价, 份数) VALUES "
        "(2, 'YP0002', '阿莫西林胶囊', '华东医药', '0.25g*24粒', '联邦制药', '6901234567892', '盒', 12.5, 1),"
        "(5, 'yp0005', '板蓝根颗粒', NULL, '10g*20袋', '白云山', NULL, '袋', 9.8, NULL),"
        "(7, 'YP0007', '已删除', '', '', '', '', '', 1, 1);"
        "DELETE FROM sp WHERE 编号 = 7"));
}

} // namespace

class TestChainSetup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pointsAStationAtTheServerCatalogueAndBack();
    void refusesToPointAStation_data();
    void refusesToPointAStation();
    void setUpCreatesTheDatabaseAndLoadsAStationsCatalogue_data();
    void setUpCreatesTheDatabaseAndLoadsAStationsCatalogue();
    void refusesToLoadIntoACatalogueThatHoldsGoods();
    void bringsACatalogueOfTheEarlierVersionUpToDate();
    void everyAccountOfTheChainGetsAConnectionLimit();
    void prunesOldRecordsAndBringsDeletedGoodsBack();
    void wrongCommandLinesAreUsageErrors_data();
    void wrongCommandLinesAreUsageErrors();
};

void TestChainSetup::pointsAStationAtTheServerCatalogueAndBack()
{
    REQUIRE_SERVER();
    TestServer server;
    createServerCatalogue(*server.connect());
    TestDatabase station;

    const ToolRun pointed = makedb({QStringLiteral("--catalogue"), server.connectionInfo(), station.folder()});
    QVERIFY2(pointed.exitCode == 0, qPrintable(pointed.err));
    QCOMPARE(locationOf(station), server.connectionInfo());
    auto connection = station.connect();
    QCOMPARE(connection->catalogueServerInfo(), server.connectionInfo());
    connection.reset();

    const ToolRun back = makedb({QStringLiteral("--catalogue"), QString(), station.folder()});
    QVERIFY2(back.exitCode == 0, qPrintable(back.err));
    QCOMPARE(locationOf(station), QString());
    QCOMPARE(station.connect()->catalogueServerInfo(), QString());
}

void TestChainSetup::refusesToPointAStation_data()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("password in the text") << "password";
    QTest::newRow("password in a URI's user") << "uri user";
    QTest::newRow("password as a URI's parameter, percent-encoded") << "uri parameter";
    QTest::newRow("an account that cannot read the catalogue") << "no rights";
    QTest::newRow("catalogue of a later version") << "later";
    QTest::newRow("server not reached") << "unreachable";
    QTest::newRow("no catalogue there") << "empty";
    QTest::newRow("another program's sp") << "foreign";
    QTest::newRow("catalogue of an earlier version") << "earlier";
}

void TestChainSetup::refusesToPointAStation()
{
    REQUIRE_SERVER();
    QFETCH(QString, server);
    // The station already uses a catalogue: a refused change leaves it there.
    TestServer chain;
    createServerCatalogue(*chain.connect());
    TestDatabase station;
    CatalogueLocation::write(station.connect()->database(), chain.connectionInfo());

    TestServer other;
    const QTemporaryDir nobodyListens;
    QString connectionInfo, message;
    if (server == QLatin1String("password")) {
        connectionInfo = chain.connectionInfo() + QStringLiteral(" password=secret");
        message = QStringLiteral(".pgpass");
    } else if (server == QLatin1String("uri user")) {
        connectionInfo = QStringLiteral("postgresql://bq:secret@localhost/%1").arg(chain.name());
        message = QStringLiteral(".pgpass");
    } else if (server == QLatin1String("uri parameter")) {
        connectionInfo = QStringLiteral("postgresql:///%1?host=/tmp&%70assw%6Frd=secret").arg(chain.name());
        message = QStringLiteral(".pgpass");
    } else if (server == QLatin1String("no rights")) {
        createServerCatalogue(*other.connect());
        other.connect()->exec(QStringLiteral("CREATE ROLE %1_reader LOGIN; GRANT CONNECT ON DATABASE %1 TO %1_reader").arg(other.name()));
        connectionInfo = other.connectionInfo() + QStringLiteral(" user=%1_reader").arg(other.name());
        message = QStringLiteral("不能读商品资料");
    } else if (server == QLatin1String("later")) {
        createServerCatalogue(*other.connect());
        other.connect()->exec(QStringLiteral("UPDATE bq_catalogue SET layout = layout + 1"));
        connectionInfo = other.connectionInfo();
        message = QStringLiteral("新版本");
    } else if (server == QLatin1String("unreachable")) {
        connectionInfo = QStringLiteral("host=%1 port=5999 dbname=chain user=bq").arg(nobodyListens.path());
        message = QStringLiteral("不能连接数据库服务器“%1:5999/chain”").arg(nobodyListens.path());
    } else if (server == QLatin1String("earlier")) {
        createServerCatalogue(*other.connect());
        other.connect()->exec(QStringLiteral("DROP TABLE bq_catalogue"));
        connectionInfo = other.connectionInfo();
        message = QStringLiteral("bq-makedb --server-catalogue");
    } else {
        if (server == QLatin1String("foreign"))
            other.connect()->exec(QStringLiteral("CREATE TABLE sp (编号 bigint, 名称 text)"));
        connectionInfo = other.connectionInfo();
        message = QStringLiteral("数据库服务器“%1”上没有本程序建立的商品资料").arg(other.connect()->serverName());
    }

    const ToolRun refused = makedb({QStringLiteral("--catalogue"), connectionInfo, station.folder()});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(message), qPrintable(refused.err));
    QCOMPARE(locationOf(station), chain.connectionInfo());
}

void TestChainSetup::setUpCreatesTheDatabaseAndLoadsAStationsCatalogue_data()
{
    QTest::addColumn<bool>("throughService");
    QTest::newRow("connection string") << false;
    // The database to make is then named only in libpq's service file.
    QTest::newRow("service of libpq's file") << true;
}

void TestChainSetup::setUpCreatesTheDatabaseAndLoadsAStationsCatalogue()
{
    REQUIRE_SERVER();
    QFETCH(bool, throughService);
    TestDatabase station;
    fillStationCatalogue(station);
    const QString database = QStringLiteral("bqchain_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    PostgresDatabase maintenance(TestServer::givenServer());
    const auto dropDatabase = qScopeGuard([&] {
        maintenance.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
    });
    const QString connectionInfo = TestServer::givenServer() + QStringLiteral(" dbname=") + database;
    QString toolConnection = connectionInfo;
    const QTemporaryDir serviceFolder;
    const QByteArray services = qgetenv("PGSERVICEFILE");
    const auto restoreServices = qScopeGuard([&] { qputenv("PGSERVICEFILE", services); });
    if (throughService) {
        QFile file(serviceFolder.filePath(QStringLiteral("pg_service.conf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QMap<QString, QString> settings;   // the last of a keyword given twice counts
        for (const QString &setting : connectionInfo.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            settings.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        file.write("[chain]\n");
        for (auto it = settings.cbegin(); it != settings.cend(); ++it)
            file.write((it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n')).toUtf8());
        file.close();
        qputenv("PGSERVICEFILE", file.fileName().toUtf8());
        toolConnection = QStringLiteral("service=chain");
    }
    const auto databaseSettings = [&] {
        PostgresStatement settings(maintenance, QStringLiteral("SELECT datcollate, datctype, pg_encoding_to_char(encoding) "
                                                               "FROM pg_database WHERE datname = $1"), 1);
        settings.bind(1, database);
        return rowsOf(settings, plainText);
    };

    // A station file that is not there is reported before anything is made on the server.
    const QTemporaryDir empty;
    const ToolRun missing = makedb({QStringLiteral("--server-catalogue"), toolConnection, QStringLiteral("--load"),
                                    empty.filePath(QStringLiteral("trfp.mdb"))});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.err.contains(empty.filePath(QStringLiteral("trfp.mdb"))), qPrintable(missing.err));
    QCOMPARE(databaseSettings(), QStringList());

    const ToolRun setUp = makedb({QStringLiteral("--server-catalogue"), toolConnection, QStringLiteral("--load"), station.path()});
    QVERIFY2(setUp.exitCode == 0, qPrintable(setUp.err));
    QCOMPARE(databaseSettings(), QStringList{"C|C|UTF8"});

    // Every row as the station held it, under its own number.
    PostgresDatabase catalogue(connectionInfo);
    const QStringList loaded = rowsOf(PostgresStatement(catalogue, allGoods, 0));
    QCOMPARE(loaded, rowsOf(SqliteStatement(station.connect()->database(), allGoods)));
    QCOMPARE(loaded.size(), 2);
    // New goods are numbered after every number the station gave.
    QCOMPARE(rowsOf(PostgresStatement(catalogue, QStringLiteral("INSERT INTO sp (药品编号) VALUES ('YP0008') RETURNING 编号"), 0), plainText),
             QStringList{"8"});

    // With the indexes the searches need, as a catalogue made without goods has them.
    const QString indexes = QStringLiteral("SELECT pg_get_indexdef(indexrelid) FROM pg_index WHERE indrelid = 'sp'::regclass ORDER BY 1");
    TestServer fresh;
    auto freshCatalogue = fresh.connect();
    createServerCatalogue(*freshCatalogue);
    QCOMPARE(rowsOf(PostgresStatement(catalogue, indexes, 0)), rowsOf(PostgresStatement(*freshCatalogue, indexes, 0)));

    // The catalogue made is one a station can be pointed at.
    TestDatabase other;
    const ToolRun pointed = makedb({QStringLiteral("--catalogue"), toolConnection, other.folder()});
    QVERIFY2(pointed.exitCode == 0, qPrintable(pointed.err));
    QCOMPARE(locationOf(other), toolConnection);
}

void TestChainSetup::refusesToLoadIntoACatalogueThatHoldsGoods()
{
    REQUIRE_SERVER();
    TestServer server;
    auto catalogue = server.connect();
    createServerCatalogue(*catalogue);
    catalogue->exec(QStringLiteral("INSERT INTO sp (药品编号, 药品全名) VALUES ('HQ001', '总部的商品')"));
    TestDatabase station;
    fillStationCatalogue(station);

    const ToolRun refused = makedb({QStringLiteral("--server-catalogue"), server.connectionInfo(), QStringLiteral("--load"), station.path()});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("已有 1 种商品")), qPrintable(refused.err));
    QCOMPARE(rowsOf(PostgresStatement(*catalogue, QStringLiteral("SELECT 药品编号 FROM sp"), 0), plainText), QStringList{"HQ001"});

    // Without a file to load, setting up again leaves the goods there.
    const ToolRun again = makedb({QStringLiteral("--server-catalogue"), server.connectionInfo()});
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QCOMPARE(rowsOf(PostgresStatement(*catalogue, QStringLiteral("SELECT 药品编号 FROM sp"), 0), plainText), QStringList{"HQ001"});
}

// A catalogue the stations searched on the server: its goods are numbered once and its
// search indexes go, and stations can then be pointed at it.
void TestChainSetup::bringsACatalogueOfTheEarlierVersionUpToDate()
{
    REQUIRE_SERVER();
    TestServer server;
    auto catalogue = server.connect();
    catalogue->exec(QStringLiteral(
        "CREATE EXTENSION citext; CREATE EXTENSION pg_trgm;"
        "CREATE TABLE sp (编号 bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, 药品编号 citext COLLATE \"C\", 药品全名 citext COLLATE \"C\", "
        "供应商 citext COLLATE \"C\", 规格 citext COLLATE \"C\", 生产厂家 citext COLLATE \"C\", 条形码 citext COLLATE \"C\", "
        "单位 citext COLLATE \"C\", 售价 double precision, 份数 bigint);"
        "CREATE INDEX sp_药品全名_trgm ON sp USING gin ((药品全名::text) gin_trgm_ops);"
        "INSERT INTO sp (药品编号, 药品全名, 售价) VALUES ('YP1', '阿莫西林胶囊', 12.5), ('YP2', '板蓝根颗粒', 8)"));
    // Its editors could write every column, 编号 too, and delete at will.
    const CatalogueRoles roles = catalogueRoles(server.name());
    catalogue->exec(QStringLiteral("CREATE ROLE %1 NOLOGIN; CREATE ROLE %2 NOLOGIN; GRANT %1 TO %2; GRANT SELECT ON sp TO %1; "
                                   "GRANT INSERT, UPDATE, DELETE ON sp TO %2")
                        .arg(roles.station, roles.editor));
    const QString office = server.account(roles.editor, QStringLiteral("office"));
    TestDatabase station;
    QCOMPARE(makedb({QStringLiteral("--catalogue"), server.connectionInfo(), station.folder()}).exitCode, 1);

    const ToolRun upgraded = makedb({QStringLiteral("--server-catalogue"), server.connectionInfo()});
    QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.err));
    QCOMPARE(rowsOf(PostgresStatement(*catalogue, QStringLiteral("SELECT 药品编号, change_no > 0 FROM sp ORDER BY 编号"), 0), plainText),
             (QStringList{"YP1|1", "YP2|1"}));
    QCOMPARE(rowsOf(PostgresStatement(*catalogue, QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname LIKE '%trgm%'"), 0), plainText),
             QStringList{"0"});
    const ToolRun pointed = makedb({QStringLiteral("--catalogue"), server.connectionInfo(), station.folder()});
    QVERIFY2(pointed.exitCode == 0 && pointed.out.contains(QStringLiteral("可以修改商品资料")), qPrintable(pointed.err + pointed.out));
    PostgresDatabase editor(office);
    QVERIFY(requireServerCatalogue(editor).canEdit);
    for (const char *refused : {"UPDATE sp SET 编号 = 9 WHERE 编号 = 1", "DELETE FROM sp"})
        QVERIFY_THROWS_EXCEPTION(EngineError, editor.exec(QString::fromUtf8(refused)));
}

// No account of a shop can take every connection of the server: those made before the
// catalogue was set up again get a limit too.
void TestChainSetup::everyAccountOfTheChainGetsAConnectionLimit()
{
    REQUIRE_SERVER();
    TestServer server;
    createServerCatalogue(*server.connect());
    const QString shop = server.account(catalogueRoles(server.name()).station, QStringLiteral("shop12"));
    const ToolRun again = makedb({QStringLiteral("--server-catalogue"), server.connectionInfo()});
    QVERIFY2(again.exitCode == 0 && again.out.contains(server.name() + QStringLiteral("_shop12")), qPrintable(again.err + again.out));
    std::vector<std::unique_ptr<PostgresDatabase>> sessions;
    for (int i = 0; i < accountConnectionLimit; ++i)
        sessions.push_back(std::make_unique<PostgresDatabase>(shop));
    try {
        PostgresDatabase oneTooMany(shop);
        QFAIL("the account opened more sessions than its limit");
    } catch (const EngineError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("too many connections")), qPrintable(e.text()));
    }
}

// Run from cron, the tool removes what is older than the days given, and tells the
// stations' horizon; the owner brings deleted goods back, whole, from a time on.
void TestChainSetup::prunesOldRecordsAndBringsDeletedGoodsBack()
{
    REQUIRE_SERVER();
    TestServer server;
    auto catalogue = server.connect();
    createServerCatalogue(*catalogue);
    TestDatabase station;
    fillStationCatalogue(station);
    QCOMPARE(makedb({QStringLiteral("--server-catalogue"), server.connectionInfo(), QStringLiteral("--load"), station.path()}).exitCode, 0);
    const QStringList loaded = rowsOf(PostgresStatement(*catalogue, allGoods, 0));
    const QString since = rowsOf(PostgresStatement(*catalogue, QStringLiteral("SELECT now()::text"), 0), plainText).first();
    catalogue->exec(QStringLiteral("DELETE FROM sp"));

    const ToolRun restored = makedb({QStringLiteral("--restore-deleted"), since, server.connectionInfo()});
    QVERIFY2(restored.exitCode == 0 && restored.out.contains(QStringLiteral("恢复了")), qPrintable(restored.err + restored.out));
    QCOMPARE(rowsOf(PostgresStatement(*catalogue, allGoods, 0)), loaded);

    catalogue->exec(QStringLiteral("DELETE FROM sp WHERE 编号 = 2;"
                                   "UPDATE sp_changes SET changed_at = changed_at - interval '100 days';"
                                   "UPDATE sp_deleted SET deleted_at = deleted_at - interval '100 days'"));
    const ToolRun pruned = makedb({QStringLiteral("--prune"), QStringLiteral("90"), server.connectionInfo()});
    QVERIFY2(pruned.exitCode == 0, qPrintable(pruned.err));
    QCOMPARE(rowsOf(PostgresStatement(*catalogue, QStringLiteral("SELECT (SELECT count(*) FROM sp_changes) + (SELECT count(*) FROM sp_deleted), "
                                                                 "pruned_up_to > 0 FROM bq_catalogue"), 0),
                    plainText),
             QStringList{"0|1"});
    // Nothing deleted is left to bring back.
    const ToolRun nothing = makedb({QStringLiteral("--restore-deleted"), since, server.connectionInfo()});
    QVERIFY2(nothing.exitCode == 0 && nothing.out.contains(QStringLiteral("恢复了 ")), qPrintable(nothing.err + nothing.out));
    QCOMPARE(rowsOf(PostgresStatement(*catalogue, QStringLiteral("SELECT count(*) FROM sp"), 0), plainText), QStringList{"1"});
}

void TestChainSetup::wrongCommandLinesAreUsageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("two folders") << QStringList{"a", "b"};
    QTest::newRow("unknown option") << QStringList{"--bogus"};
    QTest::newRow("catalogue without a folder") << QStringList{"--catalogue", "service=chain"};
    QTest::newRow("catalogue alone") << QStringList{"--catalogue"};
    QTest::newRow("server catalogue alone") << QStringList{"--server-catalogue"};
    QTest::newRow("load without a file") << QStringList{"--server-catalogue", "service=chain", "--load"};
    QTest::newRow("unknown option after the server") << QStringList{"--server-catalogue", "service=chain", "--from", "x"};
    QTest::newRow("prune without days") << QStringList{"--prune", "service=chain"};
    QTest::newRow("prune by no number") << QStringList{"--prune", "month", "service=chain"};
    QTest::newRow("restore without a server") << QStringList{"--restore-deleted", "2026-12-14"};
}

void TestChainSetup::wrongCommandLinesAreUsageErrors()
{
    QFETCH(QStringList, arguments);
    const ToolRun run = makedb(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(QStringLiteral("用法：bq-makedb")), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestChainSetup)
#include "test_chainsetup.moc"
