// The goods catalogue on a PostgreSQL server: the program's statements as the server runs
// them, the server engine itself, and every catalogue statement the program runs giving
// the same rows in the same order on a station's own file and on the server; the pick
// list over a station whose catalogue is on the server.
#include "cataloguegenerator.h"
#include "cataloguelocation.h"
#include "connection.h"
#include "engineerror.h"
#include "goodssearch.h"
#include "jetdialect.h"
#include "picklist.h"
#include "postgres.h"
#include "servercatalogue.h"
#include "servergoodssearch.h"
#include "sqlite.h"
#include "testdatabase.h"
#include "tcprelay.h"
#include "testserver.h"
#include "valuetexts.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

namespace {

using Parameters = QList<QPair<QString, QVariant>>;   // by name; positional ones by number

QVariant parameterValue(const Parameters &parameters, const QString &name)
{
    for (const auto &[key, value] : parameters)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    throw EngineError(QStringLiteral("test gives no value for parameter %1").arg(name));
}

// The rows, each "name=value, ...". A column made by an expression is named by its place:
// each engine names those in its own way, and the program reads them by place.
template <typename Statement>
QStringList readAll(Statement &statement)
{
    static const QStringList tableColumns = {"编号", "药品编号", "药品全名", "供应商", "规格", "生产厂家", "条形码", "单位", "售价", "份数"};
    QStringList rows;
    while (statement.step()) {
        QStringList row;
        for (int c = 0; c < statement.columnCount(); ++c) {
            const QString name = statement.columnName(c);
            row << (tableColumns.contains(name) ? name : QStringLiteral("#%1").arg(c)) + QLatin1Char('=') +
                       describe(statement.column(c));
        }
        rows << row.join(QStringLiteral(", "));
    }
    return rows;
}

QStringList runOnSqlite(SqliteDatabase &db, const QString &jetSql, const Parameters &parameters)
{
    SqliteStatement statement(db, translateJetSql(jetSql));
    for (int i = 1; i <= statement.parameterCount(); ++i) {
        const QString name = statement.parameterName(i).mid(1);
        statement.bind(i, parameterValue(parameters, name.isEmpty() ? QString::number(i) : name));
    }
    return readAll(statement);
}

QStringList runOnServer(PostgresDatabase &db, const QString &jetSql, const Parameters &parameters)
{
    const PostgresSql translated = translateJetSqlForPostgres(jetSql);
    PostgresStatement statement(db, translated.sql, int(translated.parameters.size()));
    for (int i = 0; i < translated.parameters.size(); ++i)
        statement.bind(i + 1, parameterValue(parameters, translated.parameters.at(i)));
    return readAll(statement);
}

// Goods that tell the engines apart where they could differ: Latin letters in both cases
// (and full-width and accented ones, which neither folds), Null and empty codes, codes
// that sort differently as text and as numbers, LIKE's own characters and a backslash in
// the text, repeated codes, and prices with fractions.
const QList<QVariantList> goods = {
    {1, "A100", "阿莫西林胶囊", "供应商甲", "0.25g*24粒", "华北制药", "6901234567890", "盒", 12.5, QVariant()},
    {2, "a100", "阿莫西林胶囊(小)", "供应商乙", "0.125g", "华北制药", "6901234567891", "盒", 6.8, 2},
    {3, QVariant(), "无编号商品", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
    {4, "B2", "维生素C片", "", "100片", "ABC Pharma", "ABC123", "瓶", 3.0, 1},
    {5, "b10", "复方甘草片", "供应商甲", "100%纯", "abc pharma", "abc124", "瓶", 0.1, QVariant()},
    {6, "Ａ1", "全角编号", "", "50_片", "Éclair Labs", "éCLAIR", "袋", 0.001, 0},
    {7, "C\\1", "反斜杠\\名", "", "1\\2", "x", "C\\1", "支", 99.99, 3},
    {8, "z", "最后", "", "", "Z", "", "个", QVariant(), QVariant()},
    {9, "A100", "阿莫西林胶囊", "重复编号", "0.25g*24粒", "华北制药", "6901234567892", "盒", 12.5, 5},
    {10, "", "空编号", "", "", "", "", "", 1.0, 1},
    {11, "ａ1", "全角小写", "", "", "", "", "", 2.5, 1},
    {12, "10", "数字编号十", "", "", "", "10", "", 10.0, 1},
    {13, "9", "数字编号九", "", "", "", "9", "", 9.0, 1},
    {14, "B_2", "下划线编号", "", "", "abc_pharma", "", "", 4.0, 1},
};

const char *insertGoods = "INSERT INTO sp (编号, 药品编号, 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价, 份数) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

Parameters positional(const QVariantList &values)
{
    Parameters parameters;
    for (int i = 0; i < values.size(); ++i)
        parameters << qMakePair(QString::number(i + 1), values.at(i));
    return parameters;
}

const QString everyRow = QStringLiteral("select * from sp order by 编号");

// The catalogue window's search as the statement of its three lines, without the index.
const QString catalogueSearch = QStringLiteral(
    "select * from sp\nwhere 药品编号 like :bm or 药品全名 like :mc or 生产厂家 like :cj or 规格 like :gg or 单位 like :dw \n"
    "ORDER BY 编号");

Parameters catalogueParameters(const QString &text)
{
    const QString like = QLatin1Char('%') + text + QLatin1Char('%');
    return {{"bm", like}, {"mc", like}, {"cj", like}, {"gg", like}, {"dw", like}};
}

// Texts typed into the searches: case, wildcards typed as such, a backslash, letters
// neither engine folds, Chinese (alone, beside Latin letters, punctuation and digits, and
// the last character of a row's fields), nothing at all, and text no row holds.
const QStringList typedTexts = {"abc", "ABC", "a1", "A10", "B10", "100", "%", "_1", "\\", "Ａ", "é", "阿莫西林", "pharma", "100%纯",
                                "", "不存在的商品", "素c", "素c片", "胶囊(小", "华北制药", "g*24粒", "4粒", "个"};

} // namespace

class TestPostgres : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void translatesForTheServer_data();
    void translatesForTheServer();
    void refusesWhatItCannotCarryOver_data();
    void refusesWhatItCannotCarryOver();
    void unreachableServerIsNamed();
    void connectsThroughAServiceOfLibpqsOwnFile();
    void valuesTravelOnlyAsParameters();
    void catalogueRefusesADatabaseThatFoldsMoreThanLatinLetters();
    void connectionLostFailsTheBatchAndTheNextStatementReconnects();
    void aSilentLineFailsWithinTheLimitsAndTheNextStatementReconnects();
    void statementsGiveTheSameRowsOnBothEngines_data();
    void statementsGiveTheSameRowsOnBothEngines();
    void serverSearchesGiveTheRowsOfTheStationsStatements_data();
    void serverSearchesGiveTheRowsOfTheStationsStatements();
    void catalogueWindowSearchOnTheServer_data();
    void catalogueWindowSearchOnTheServer();
    void pickListOnTheServerListsTheStationsRows_data();
    void pickListOnTheServerListsTheStationsRows();
    void pickListKeepsItsRowsWhenTheServerGoesAwayWhileCounting();
    void pickListIsTheCatalogueAsTheTextChanged();

private:
    // Two stations with the same goods, generated and the special ones above: one keeps
    // them in its own file, the other's file records the server that keeps them.
    void fillTwoStations();
    TestDatabase m_ownStation;
    TestDatabase m_chainStation;
    std::unique_ptr<TestServer> m_chainServer;

    // One station's file and one server database with the same goods, filled afresh for
    // each statement.
    void fillBothWithTheSameGoods();
    TestDatabase m_file;
    std::unique_ptr<Connection> m_station;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<PostgresDatabase> m_remote;
};

void TestPostgres::initTestCase()
{
    m_station = m_file.connect();
    if (TestServer::givenServer().isEmpty())
        return;
    m_server = std::make_unique<TestServer>();
    m_remote = m_server->connect();
    createServerCatalogue(*m_remote);
}

void TestPostgres::fillBothWithTheSameGoods()
{
    SqliteDatabase &local = m_station->database();
    local.exec(QStringLiteral("DELETE FROM sp"));
    m_remote->exec(QStringLiteral("TRUNCATE sp"));
    for (const QVariantList &row : goods) {
        runOnSqlite(local, QString::fromUtf8(insertGoods), positional(row));
        runOnServer(*m_remote, QString::fromUtf8(insertGoods), positional(row));
    }
}

void TestPostgres::translatesForTheServer_data()
{
    QTest::addColumn<QString>("jet");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QStringList>("parameters");
    const QStringList none;

    QTest::newRow("delete star") << "delete * from sp" << "delete from sp" << none;
    QTest::newRow("top 1") << "SELECT top 1 * from bqdy  order by id desc"
                           << "SELECT * from bqdy  order by id desc LIMIT 1" << none;
    QTest::newRow("iif and qualified set")
        << "UPDATE bqdy SET bqdy.份数 =iif(bqdy.份数 is null,0,bqdy.份数)+1\n WHERE (bqdy.药品编号=:bh) "
        << "UPDATE bqdy SET \"份数\" =CASE WHEN \"份数\" is null THEN 0 ELSE \"份数\" END+1\n WHERE (\"药品编号\"=$1) "
        << QStringList{"bh"};
    QTest::newRow("nested iif") << "select iif(a, iif(b, 1, 2), f(c, d)) from t"
                                << "select CASE WHEN a THEN CASE WHEN b THEN 1 ELSE 2 END ELSE f(c, d) END from t" << none;
    QTest::newRow("like without case or escape, on the text")
        << "select 1 from sp where (sp.药品编号 like :P) or (规格 not like '1%') or 售价 like :p"
        << "select 1 from sp where (sp.\"药品编号\"::text ILIKE $1 ESCAPE '') or (\"规格\"::text NOT ILIKE '1%' ESCAPE '') or "
           "\"售价\"::text ILIKE $1 ESCAPE '' ORDER BY \"编号\""
        << QStringList{"p"};
    QTest::newRow("true and false compared are numbers")
        << "SELECT * from bqdy where 选择=true and x <> FALSE and true = y and 'true' = t.true and true"
        << "SELECT * from bqdy where \"选择\"=1 and x <> 0 and 1 = y and 'true' = t.true and true ORDER BY id" << none;
    QTest::newRow("Null first ascending, last descending, a key as its index has it")
        << "SELECT 编号 FROM sp WHERE 药品编号 <= :bound ORDER BY sp.药品编号, 售价 DESC, sp.编号 desc LIMIT 1 OFFSET :w"
        << "SELECT \"编号\" FROM sp WHERE \"药品编号\" <= $1 ORDER BY sp.\"药品编号\" NULLS FIRST, \"售价\" DESC NULLS LAST, "
           "sp.\"编号\" desc LIMIT 1 OFFSET $2"
        << QStringList{"bound", "w"};
    QTest::newRow("one table without an order comes in the order of entry")
        << "SELECT * FROM sp\nwhere (药品编号 like :bh) LIMIT 1"
        << "SELECT * FROM sp\nwhere (\"药品编号\"::text ILIKE $1 ESCAPE '') ORDER BY \"编号\" LIMIT 1" << QStringList{"bh"};
    QTest::newRow("ties of one table's own order in the order of entry")
        << "SELECT 药品编号 FROM sp WHERE 药品编号 IS NOT NULL ORDER BY 药品编号 LIMIT 1 OFFSET :w"
        << "SELECT \"药品编号\" FROM sp WHERE \"药品编号\" IS NOT NULL ORDER BY \"药品编号\" NULLS FIRST, \"编号\" LIMIT 1 OFFSET $1"
        << QStringList{"w"};
    QTest::newRow("a subquery's order is its own")
        << "select * from sp where 编号 in (select 编号 from sp order by 售价 limit 3)"
        << "select * from sp where \"编号\" in (select \"编号\" from sp order by \"售价\" NULLS FIRST limit 3) ORDER BY \"编号\"" << none;
    QTest::newRow("a summary keeps no order") << "SELECT coalesce(max(编号), 0) FROM sp"
                                              << "SELECT coalesce(max(\"编号\"), 0) FROM sp" << none;
    QTest::newRow("distinct keeps no order") << "SELECT distinct 用户 FROM usertable"
                                             << "SELECT distinct \"用户\" FROM usertable" << none;
    QTest::newRow("index hint goes") << "SELECT 编号 FROM sp INDEXED BY sp_药品编号 ORDER BY 药品编号, 编号"
                                     << "SELECT \"编号\" FROM sp ORDER BY \"药品编号\" NULLS FIRST, \"编号\"" << none;
    QTest::newRow("numbered parameters") << "select 1 from sp where 药品编号 = ?1 or 条形码 = ?1 limit 1"
                                         << "select 1 from sp where \"药品编号\" = $1 or \"条形码\" = $1 ORDER BY \"编号\" limit 1"
                                         << QStringList{"1"};
    QTest::newRow("bare parameters") << "SELECT a FROM t WHERE 编号 = ? AND b = ?"
                                     << "SELECT a FROM t WHERE \"编号\" = $1 AND b = $2" << QStringList{"1", "2"};
    QTest::newRow("quotes untouched")
        << "select * from sp where 药品编号= 'delete * from :X like true iif(' and [规 格]=:GG"
        << "select * from sp where \"药品编号\"= 'delete * from :X like true iif(' and \"规 格\"=$1 ORDER BY \"编号\""
        << QStringList{"gg"};
}

void TestPostgres::translatesForTheServer()
{
    QFETCH(QString, jet);
    QFETCH(QString, server);
    QFETCH(QStringList, parameters);
    const PostgresSql translated = translateJetSqlForPostgres(jet);
    QCOMPARE(translated.sql, server);
    QCOMPARE(translated.parameters, parameters);
}

void TestPostgres::refusesWhatItCannotCarryOver_data()
{
    QTest::addColumn<QString>("jet");
    QTest::newRow("iif of two") << "select iif(a, 1) from t";
    QTest::newRow("unclosed iif") << "select iif(a, 1, 2 from t";
    QTest::newRow("like on an expression") << "select 1 from t where (a || b) like :p";
    QTest::newRow("named and positional") << "select 1 from t where a = :a and b = ?";
    QTest::newRow("skipped number") << "select 1 from t where a = ?2";
}

void TestPostgres::refusesWhatItCannotCarryOver()
{
    QFETCH(QString, jet);
    QVERIFY_THROWS_EXCEPTION(EngineError, translateJetSqlForPostgres(jet));
}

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
    QVERIFY2(db.serverName().endsWith(server.connectionInfo().section(QStringLiteral("dbname="), -1)), qPrintable(db.serverName()));
    QCOMPARE(runOnServer(db, QStringLiteral("SELECT current_database()"), {}),
             QStringList{"#0='" + server.connectionInfo().section(QStringLiteral("dbname="), -1) + "'"});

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
    runOnServer(*db, QString::fromUtf8(insertGoods), positional({1, hostile, "名", "", "", "", "", "", 1.5, 1}));
    QCOMPARE(runOnServer(*db, QStringLiteral("select 药品编号, 售价, 份数 from sp where 药品编号 = :c"), {{"c", hostile}}),
             QStringList{"药品编号='" + hostile + "', 售价=real 1.5, 份数=int 1"});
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
    QCOMPARE(runOnServer(*db, QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'sp'"), {}), QStringList{"#0=int 0"});
}

void TestPostgres::connectionLostFailsTheBatchAndTheNextStatementReconnects()
{
    REQUIRE_SERVER();
    TestServer server;
    auto db = server.connect();
    createServerCatalogue(*db);
    auto other = server.connect();
    const auto pid = [](PostgresDatabase &on) {
        PostgresStatement statement(on, QStringLiteral("SELECT pg_backend_pid()"), 0);
        statement.step();
        return statement.column(0);
    };
    // Ends the session of `db` on the server, as a server restart would, and waits until it is gone.
    const auto cutOff = [&] {
        const QVariant session = pid(*db);
        PostgresStatement kill(*other, QStringLiteral("SELECT pg_terminate_backend($1)"), 1);
        kill.bind(1, session);
        kill.step();
        PostgresStatement alive(*other, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = $1"), 1);
        alive.bind(1, session);
        QTRY_VERIFY([&] {
            alive.reset();
            alive.step();
            return alive.column(0).toLongLong() == 0;
        }());
    };
    const QString insert = QStringLiteral("INSERT INTO sp (药品编号) VALUES (:c)");

    try {
        PostgresTransaction batch(*db);
        runOnServer(*db, insert, {{"c", "first of the batch"}});
        cutOff();
        runOnServer(*db, insert, {{"c", "second of the batch"}});
        QFAIL("a statement ran on a connection that was cut off");
    } catch (const EngineError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("连接断开")), qPrintable(e.text()));
        QVERIFY2(e.text().contains(db->serverName()), qPrintable(e.text()));
    }
    // Nothing of the batch was stored, and the next statement reconnects.
    QCOMPARE(runOnServer(*db, QStringLiteral("select count(*) as n from sp"), {}), QStringList{"#0=int 0"});

    // Cut off between statements: the next one reconnects and runs.
    cutOff();
    runOnServer(*db, insert, {{"c", "after"}});
    QCOMPARE(runOnServer(*other, QStringLiteral("select 药品编号 from sp"), {}), QStringList{"药品编号='after'"});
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
    PostgresStatement named(db, QStringLiteral("SELECT application_name FROM pg_stat_activity WHERE pid = pg_backend_pid()"), 0);
    QVERIFY(named.step());
    QVERIFY2(named.column(0).toString().startsWith(QStringLiteral("bq@")), qPrintable(named.column(0).toString()));
    relay.setMode(TcpRelay::Mode::Stall);
    try {
        db.exec(QStringLiteral("SELECT 1"));
        QFAIL("a statement was answered through a line that passes nothing");
    } catch (const EngineError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("没有回答")) && e.text().contains(db.serverName()), qPrintable(e.text()));
    }
    relay.setMode(TcpRelay::Mode::Pass);
    db.exec(QStringLiteral("SELECT 2"));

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

void TestPostgres::statementsGiveTheSameRowsOnBothEngines_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<Parameters>("parameters");
    QTest::addColumn<QString>("sqliteForm");   // the program's own SQLite statement for the same rows, if any
    QTest::addColumn<QString>("before");       // run on both first, if any

    const QStringList searchFields = printListSearchFields();
    for (const QString &text : typedTexts) {
        const GoodsSearch search(text, searchFields);
        const Parameters like{{"p", search.likePattern()}};
        const QString tag = QStringLiteral("「%1」").arg(text);
        QTest::newRow(qPrintable("five-field lookup " + tag))
            << QStringLiteral("SELECT * FROM sp WHERE %1 LIMIT 1").arg(search.likeCondition()) << like << QString() << QString();
        QTest::newRow(qPrintable("pick list in code order " + tag)) << search.orderedWalkSql() << like << QString() << QString();
        QTest::newRow(qPrintable("pick list, codeless rows " + tag)) << search.nullCodeWalkSql() << like << QString() << QString();
        QTest::newRow(qPrintable("pick list up to a code " + tag))
            << search.boundedWalkSql() << Parameters{{"p", search.likePattern()}, {"bound", "B2"}} << QString() << QString();
        QTest::newRow(qPrintable("pick list rowids in a range " + tag))
            << QStringLiteral("SELECT 编号 FROM sp WHERE 编号 > :after AND 编号 <= :upto AND (%1)").arg(search.likeCondition())
            << Parameters{{"p", search.likePattern()}, {"after", 2}, {"upto", 11}} << search.matchingRowidsSql() << QString();
        QTest::newRow(qPrintable("pick list row test " + tag))
            << search.rowMatchesSql() << Parameters{{"p", search.likePattern()}, {"id", 5}} << QString() << QString();
        QTest::newRow(qPrintable("catalogue search " + tag)) << catalogueSearch << catalogueParameters(text) << "catalogue" << QString();
        if (search.canUseIndex())
            QTest::newRow(qPrintable("pick list by the index " + tag))
                << search.orderedWalkSql() << like << search.orderedCandidatesSql() << QString();
    }
    for (const char *code : {"A100", "a100", "abc123", "Ａ1", "ａ1", "B_2", "C\\1", "", "10", "不存在"}) {
        const QString tag = QStringLiteral("「%1」").arg(QString::fromUtf8(code));
        QTest::newRow(qPrintable("code lookup " + tag)) << GoodsSearch::exactMatchSql() << Parameters{{"t", code}} << QString() << QString();
        QTest::newRow(qPrintable("pick list adds by code " + tag))
            << "SELECT * FROM sp\nwhere (药品编号 like :bh) " << Parameters{{"bh", code}} << QString() << QString();
        QTest::newRow(qPrintable("goods import key test " + tag))
            << "select 1 from sp where 药品编号 = ?1 limit 1" << positional({code}) << QString() << QString();
        QTest::newRow(qPrintable("delete by code " + tag))
            << "delete * from sp where 药品编号 = :bh" << Parameters{{"bh", code}} << QString() << QString();
    }
    for (int offset : {0, 1, 5, 11, 20})
        QTest::newRow(qPrintable(QStringLiteral("pick list walk bound %1").arg(offset)))
            << GoodsSearch::walkBoundSql() << Parameters{{"w", offset}} << QString() << QString();
    QTest::newRow("pick list last rowid") << "SELECT coalesce(max(编号), 0) FROM sp" << Parameters() << QString() << QString();
    QTest::newRow("pick list row fields")
        << "SELECT 药品编号,药品全名,规格,生产厂家,售价 FROM sp WHERE 编号 = ?" << positional({6}) << QString() << QString();
    QTest::newRow("pick list code order") << "SELECT 编号 FROM sp INDEXED BY sp_药品编号 ORDER BY 药品编号, 编号"
                                          << Parameters() << QString() << QString();
    QTest::newRow("catalogue view and export") << "select * from sp" << Parameters() << QString() << QString();
    // An edited row stays where it was entered, though the server stores it anew.
    QTest::newRow("catalogue view after an edit")
        << "select * from sp" << Parameters() << QString() << "UPDATE sp SET 售价 = 售价 + 1 WHERE 编号 <= 3";
    QTest::newRow("five-field lookup after an edit")
        << QStringLiteral("SELECT * FROM sp WHERE %1 LIMIT 1").arg(GoodsSearch(QStringLiteral("阿莫西林"), searchFields).likeCondition())
        << Parameters{{"p", "%阿莫西林%"}} << QString() << "UPDATE sp SET 份数 = 7 WHERE 编号 = 1";
    QTest::newRow("catalogue delete all") << "delete * from sp" << Parameters() << QString() << QString();
    QTest::newRow("held edit of a price")
        << "UPDATE sp SET sp.份数 = iif(sp.份数 is null, 0, sp.份数) + 1, sp.售价 = :price WHERE (sp.药品编号 like :bh) and true"
        << Parameters{{"bh", "a100"}, {"price", 13.75}} << QString() << QString();
}

void TestPostgres::statementsGiveTheSameRowsOnBothEngines()
{
    REQUIRE_SERVER();
    QFETCH(QString, statement);
    QFETCH(Parameters, parameters);
    QFETCH(QString, sqliteForm);
    QFETCH(QString, before);

    fillBothWithTheSameGoods();
    SqliteDatabase &local = m_station->database();
    PostgresDatabase &remote = *m_remote;
    if (!before.isEmpty()) {
        runOnSqlite(local, before, {});
        runOnServer(remote, before, {});
    }

    const QStringList onFile = runOnSqlite(local, statement, parameters);
    QCOMPARE(runOnServer(remote, statement, parameters), onFile);
    // What a statement left behind is the same too.
    QCOMPARE(runOnServer(remote, everyRow, {}), runOnSqlite(local, everyRow, {}));

    // The program's own quicker SQLite statement for the same rows agrees with both.
    if (sqliteForm == QLatin1String("catalogue")) {
        QString match;
        const QStringList lines = catalogueSearchSql(local, parameters.first().second.toString().mid(1).chopped(1), &match);
        Parameters withMatch = parameters;
        withMatch << qMakePair(QStringLiteral("m"), QVariant(match));
        QCOMPARE(runOnSqlite(local, lines.join(QLatin1Char('\n')), withMatch), onFile);
    } else if (!sqliteForm.isEmpty()) {
        GoodsSearch search(parameters.first().second.toString().mid(1).chopped(1), printListSearchFields());
        Parameters withMatch = parameters;
        withMatch << qMakePair(QStringLiteral("m"), QVariant(search.matchExpression()));
        QCOMPARE(runOnSqlite(local, sqliteForm, withMatch), onFile);
    }
}

// The server's own ways to the first rows and the whole list of the print list's searches,
// each beside the station's plain statement for the same rows. Walking one row takes the way
// through the indexes wherever the text allows it; walking many, the way along the order.
void TestPostgres::serverSearchesGiveTheRowsOfTheStationsStatements_data()
{
    QTest::addColumn<QString>("onServer");
    QTest::addColumn<QString>("onFile");
    QTest::addColumn<Parameters>("parameters");

    for (const QString &text : typedTexts) {
        const ServerGoodsSearch server(text, printListSearchFields());
        const GoodsSearch &search = server.search();
        for (int walk : {1, 2048}) {
            const auto parameters = [&](int rows) {
                return Parameters{{"p", search.likePattern()}, {"r", search.plainRun()}, {"walk", walk}, {"n", rows}};
            };
            const QString shape = QStringLiteral("walking %1 for %2 「%3」").arg(walk);
            for (int rows : {1, 3})
                QTest::newRow(qPrintable("first matches " + shape.arg(rows).arg(text)))
                    << server.firstMatchesSql()
                    << QStringLiteral("SELECT * FROM sp WHERE %1 ORDER BY 编号 LIMIT :n").arg(search.likeCondition())
                    << parameters(rows);
            for (int rows : {3, 64})
                QTest::newRow(qPrintable("first screen " + shape.arg(rows).arg(text)))
                    << server.firstScreenSql() << search.orderedWalkSql() + QStringLiteral(" LIMIT :n") << parameters(rows);
        }
        QTest::newRow(qPrintable(QStringLiteral("whole list 「%1」").arg(text)))
            << server.allMatchesSql() << QStringLiteral("SELECT group_concat(编号, ',') FROM (%1)").arg(search.orderedWalkSql())
            << Parameters{{"p", search.likePattern()}, {"r", search.plainRun()}};
    }
}

void TestPostgres::serverSearchesGiveTheRowsOfTheStationsStatements()
{
    REQUIRE_SERVER();
    QFETCH(QString, onServer);
    QFETCH(QString, onFile);
    QFETCH(Parameters, parameters);
    fillBothWithTheSameGoods();
    const QStringList rows = runOnSqlite(m_station->database(), onFile, parameters);
    QCOMPARE(runOnServer(*m_remote, onServer, parameters), rows);
}

// The catalogue window's search as the window runs it on a server, beside its plain
// three lines on a station's file with the same goods: the same rows in the same order,
// whether the server walks its order for them (a text whose matches lie densely at its
// head) or gathers them (one with few), a Chinese text held only by a unit (盒) too.
void TestPostgres::catalogueWindowSearchOnTheServer_data()
{
    QTest::addColumn<QString>("text");
    for (const QString &text : typedTexts + QStringList{"盒", "瓶", "片", "胶囊(", "z", "Z", "1", "YP0002999"})
        QTest::newRow(qPrintable(QStringLiteral("「%1」").arg(text))) << text;
}

void TestPostgres::catalogueWindowSearchOnTheServer()
{
    REQUIRE_SERVER();
    QFETCH(QString, text);
    fillTwoStations();
    const QStringList onFile = runOnSqlite(m_ownStation.connect()->database(), catalogueSearch, catalogueParameters(text));
    QString match;
    Planning planning = Planning::AllRows;
    auto chain = m_chainStation.connect();
    const QStringList lines = serverCatalogueSearchSql(*chain, text, &match, &planning);
    QVERIFY(onFile.size() < catalogueHeadRows);   // the whole catalogue is the head of its order
    if (onFile.size() >= catalogueHeadMatches)   // else walked only where no index narrows the text
        QCOMPARE(planning, Planning::FirstRows);
    Parameters parameters = catalogueParameters(text);
    if (!match.isEmpty())
        parameters << qMakePair(QStringLiteral("m"), QVariant(match));
    QCOMPARE(runOnServer(*m_chainServer->connect(), lines.join(QLatin1Char('\n')), parameters), onFile);
}

namespace {

// Each row of the list as the grid shows it, after the code it adds by.
QStringList listedRows(PickList &pick)
{
    QStringList rows;
    for (int row = 0; row < pick.rowCount(); ++row) {
        QStringList cells{describe(pick.codeAt(row))};
        for (int column = 0; column < pick.columnCount(); ++column)
            cells << pick.data(pick.index(row, column), Qt::DisplayRole).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

const int generatedGoods = 3000;

} // namespace

void TestPostgres::fillTwoStations()
{
    if (m_chainServer)
        return;
    m_chainServer = std::make_unique<TestServer>();
    auto server = m_chainServer->connect();
    createServerCatalogue(*server);
    auto own = m_ownStation.connect();
    CatalogueGenerator().fill(own->database(), 1, generatedGoods);
    for (const QVariantList &row : goods) {
        QVariantList entered = row;
        entered.first() = QVariant();   // after the generated ones, in the same order of entry
        runOnSqlite(own->database(), QString::fromUtf8(insertGoods), positional(entered));
    }
    const QString columns = QStringLiteral("编号, 药品编号, 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价, 份数");
    SqliteStatement read(own->database(), QStringLiteral("SELECT %1 FROM sp ORDER BY 编号").arg(columns));
    PostgresTransaction copy(*server);
    const PostgresSql insert = translateJetSqlForPostgres(QString::fromUtf8(insertGoods));
    PostgresStatement write(*server, insert.sql, 10);
    while (read.step()) {
        for (int c = 0; c < 10; ++c)
            write.bind(c + 1, read.column(c));
        write.step();
        write.reset();
    }
    server->exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('sp', '编号'), max(编号)) FROM sp"));
    copy.commit();
    CatalogueLocation::write(m_chainStation.connect()->database(), m_chainServer->connectionInfo());
}

void TestPostgres::pickListOnTheServerListsTheStationsRows_data()
{
    QTest::addColumn<QString>("text");
    // Many rows, rare ones, none; short Latin texts, Chinese, barcode digits, letter case,
    // wildcards, codes that are Null or repeated.
    for (const char *text : {"1", "片", "盒", "YP0002999", "yp00029", "不存在的商品", "a1", "B", "胶囊", "华北制药", "阿莫西林",
                             "690", "6901234567891", "pharma", "PHARMA", "%", "_1", "阿_西", "Ａ", "A100", "编号"})
        QTest::newRow(text) << QString::fromUtf8(text);
}

// The pick list of a station whose catalogue is on the server lists the rows that the
// pick list of a station with the same goods in its file lists, in the same order: its
// first screen at once, the rest once counted while the program waits.
void TestPostgres::pickListOnTheServerListsTheStationsRows()
{
    REQUIRE_SERVER();
    QFETCH(QString, text);
    fillTwoStations();
    auto own = m_ownStation.connect();
    PickList onFile(*own);
    onFile.search(text);
    onFile.finishCounting();
    const QStringList expected = listedRows(onFile);

    auto chain = m_chainStation.connect();
    PickList onServer(*chain);
    QSignalSpy failures(&onServer, &PickList::readFailed);
    onServer.search(text);
    const int screen = int(qMin<qsizetype>(expected.size(), 64));
    QCOMPARE(onServer.rowCount(), screen);
    QCOMPARE(listedRows(onServer), expected.mid(0, screen));
    QCOMPARE(onServer.isCounted(), expected.size() < 64);
    QCOMPARE(onServer.canFetchMore({}), expected.size() >= 64);
    QTRY_VERIFY(onServer.isCounted());
    QCOMPARE(listedRows(onServer), expected);
    QCOMPARE(failures.count(), 0);
    QCOMPARE(onServer.codeAt(-1), QVariant());
    QCOMPARE(onServer.codeAt(onServer.rowCount()), QVariant());
}

// The rest of a search is counted on a connection of its own; the server ends that
// session while the count waits behind a lock another session asks for. The failure is
// reported, the rows of the first screen stay, and the next search reconnects.
void TestPostgres::pickListKeepsItsRowsWhenTheServerGoesAwayWhileCounting()
{
    REQUIRE_SERVER();
    fillTwoStations();
    const QString text = QStringLiteral("1");
    auto own = m_ownStation.connect();
    PickList onFile(*own);
    onFile.search(text);
    onFile.finishCounting();
    const QStringList expected = listedRows(onFile);
    QVERIFY(expected.size() > 64);

    auto chain = m_chainStation.connect();
    PickList onServer(*chain);
    QSignalSpy failures(&onServer, &PickList::readFailed);
    onServer.search(text);
    const QStringList firstScreen = listedRows(onServer);
    QCOMPARE(firstScreen, expected.mid(0, 64));

    auto watcher = m_chainServer->connect();
    const auto waitingForSp = [&](const char *mode) {
        PostgresStatement waiting(*watcher, QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT granted AND "
                                                           "relation = 'sp'::regclass AND mode = $1"), 1);
        waiting.bind(1, QString::fromLatin1(mode));
        waiting.step();
        return waiting.column(0).toLongLong();
    };
    // The lock waits for the list's snapshot, which holds the table, and the count for the lock.
    auto locker = m_chainServer->connect();
    locker->exec(QStringLiteral("BEGIN"));
    PostgresStatement lock(*locker, QStringLiteral("LOCK TABLE sp IN ACCESS EXCLUSIVE MODE"), 0);
    lock.start();
    // Waited for without handling events, in which the list would begin counting.
    const QDeadlineTimer patience(30000);
    while (waitingForSp("AccessExclusiveLock") == 0 && !patience.hasExpired()) {
    }
    QCOMPARE(waitingForSp("AccessExclusiveLock"), 1);
    QTRY_COMPARE(waitingForSp("AccessShareLock"), 1);
    QVERIFY(!onServer.isCounted());
    PostgresStatement cutOff(*watcher, QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_locks WHERE NOT granted AND "
                                                      "relation = 'sp'::regclass AND mode = 'AccessShareLock'"), 0);
    QVERIFY(cutOff.step());

    QTRY_COMPARE(failures.count(), 1);
    const QString error = failures.first().first().toString();
    QVERIFY2(error.contains(QStringLiteral("连接断开")) && error.contains(watcher->serverName()), qPrintable(error));
    QVERIFY(onServer.isCounted());
    QVERIFY(!onServer.canFetchMore({}));
    QCOMPARE(listedRows(onServer), firstScreen);
    lock.reset();
    locker->exec(QStringLiteral("ROLLBACK"));

    onServer.search(text);
    onServer.finishCounting();
    QCOMPARE(listedRows(onServer), expected);
    QCOMPARE(failures.count(), 1);
}

// Goods entered on another station while the list counts are not in it, wherever they
// sort; the next search lists them.
void TestPostgres::pickListIsTheCatalogueAsTheTextChanged()
{
    REQUIRE_SERVER();
    fillTwoStations();
    const QString text = QStringLiteral("1");
    auto own = m_ownStation.connect();
    PickList onFile(*own);
    onFile.search(text);
    onFile.finishCounting();
    const QStringList expected = listedRows(onFile);

    auto chain = m_chainStation.connect();
    PickList onServer(*chain);
    onServer.search(text);
    QVERIFY(!onServer.isCounted());
    const QString newGoods = QStringLiteral("INSERT INTO sp (药品编号, 药品全名) VALUES ('0', '新药1'), ('ZZZ', '新药1')");
    const QString removeNewGoods = QStringLiteral("DELETE FROM sp WHERE 药品全名 = '新药1'");
    auto otherStation = m_chainServer->connect();
    runOnServer(*otherStation, newGoods, {});
    runOnSqlite(own->database(), newGoods, {});
    const auto removeThem = qScopeGuard([&] {
        runOnServer(*otherStation, removeNewGoods, {});
        runOnSqlite(own->database(), removeNewGoods, {});
    });
    QTRY_VERIFY(onServer.isCounted());
    QCOMPARE(listedRows(onServer), expected);

    onFile.search(text);
    onFile.finishCounting();
    QCOMPARE(onFile.rowCount(), expected.size() + 2);
    onServer.search(text);
    onServer.finishCounting();
    QCOMPARE(listedRows(onServer), listedRows(onFile));
}

QTEST_GUILESS_MAIN(TestPostgres)
#include "test_postgres.moc"
