// Stations of a chain whose files point at one goods catalogue on a PostgreSQL server:
// each station's print list stays in its own file, the catalogue is read and written on
// the server, and a station never overwrites what another changed.
#include "cataloguelocation.h"
#include "connection.h"
#include "engineerror.h"
#include "fakeprintlistwindow.h"
#include "postgres.h"
#include "printlist.h"
#include "query.h"
#include "servercatalogue.h"
#include "servergoodssearch.h"
#include "sqlite.h"
#include "testdatabase.h"
#include "testserver.h"

#include <QTest>

namespace {

// A station: its own file, recording where the catalogue lives, and its print list.
struct Station {
    TestDatabase file;
    std::unique_ptr<Connection> cnn;
    Query bqqry, wzdqry;
    FakeWindow window;
    PrintList list;

    explicit Station(const QString &catalogueServer)
        : cnn(pointed(file, catalogueServer)), bqqry(*cnn), wzdqry(*cnn), list(*cnn, bqqry, wzdqry, window)
    {
        bqqry.setSql(printListViewSql());
        wzdqry.setSql(notFoundViewSql());
        bqqry.open();
        wzdqry.open();
    }

    static std::unique_ptr<Connection> pointed(const TestDatabase &file, const QString &catalogueServer)
    {
        CatalogueLocation::write(file.connect()->database(), catalogueServer);
        return file.connect();
    }

    void scan(const QString &text)
    {
        window.lcp = text;
        list.AddFromScanBox();
    }

    // The catalogue window's view, as it reads it.
    std::unique_ptr<Query> catalogueView() const
    {
        auto view = std::make_unique<Query>(*cnn, Query::UpdateMode::HoldUntilCommit);
        view->setReading(Query::Reading::Paged);
        view->setSql(QStringLiteral("select * from sp"));
        view->open();
        return view;
    }
};

void moveTo(Query &view, const QString &code)
{
    for (view.first(); !view.eof(); view.next())
        if (view.text(QStringLiteral("药品编号")) == code)
            return;
    QFAIL(qPrintable(QStringLiteral("no row %1 in the view").arg(code)));
}

void setPrice(Query &view, const QString &code, double price)
{
    moveTo(view, code);
    view.edit();
    view.setValue(QStringLiteral("售价"), price);
    view.post();
}

// Rows of a table in the station's own file, whatever its connection points at.
int rowsInFile(const TestDatabase &file, const QString &table)
{
    SqliteDatabase db(file.path(), SqliteDatabase::Access::ReadWrite);
    SqliteStatement count(db, QStringLiteral("SELECT count(*) FROM ") + table);
    count.step();
    return count.column(0).toInt();
}

QString scalar(PostgresDatabase &server, const QString &sql)
{
    PostgresStatement statement(server, sql, 0);
    return statement.step() ? statement.column(0).toString() : QStringLiteral("∅");
}

} // namespace

class TestChain : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void aPriceChangedAtOneStationIsOnTheOthersNextLabel();
    void aRowChangedOrDeletedElsewhereIsNeverOverwritten_data();
    void aRowChangedOrDeletedElsewhereIsNeverOverwritten();
    void aSearchedViewWritesBackOnTheServer_data();
    void aSearchedViewWritesBackOnTheServer();
    void aLongViewComesInBatchesAndLetsGoOfTheServer();
    void aScanWhileTheServerIsAwayStoresNothing();
    void aStatementOverBothPlacesIsRefused();

private:
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<PostgresDatabase> m_remote;
};

void TestChain::init()
{
    REQUIRE_SERVER();
    m_server = std::make_unique<TestServer>();
    m_remote = m_server->connect();
    createServerCatalogue(*m_remote);
    m_remote->exec(QStringLiteral(
        "INSERT INTO sp (药品编号, 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价, 份数) VALUES "
        "('YP001', '阿莫西林胶囊', '供应商甲', '0.25g*24粒', '华北制药', '6901234567892', '盒', 12.5, 1),"
        "('YP002', '板蓝根颗粒', '供应商乙', '10g*20袋', '白云山', '6902345678901', '袋', 8.8, 1),"
        "('YP003', '维生素C片', '供应商甲', '100片', 'ABC Pharma', 'ABC123', '瓶', 3, 1)"));
}

void TestChain::cleanup()
{
    m_remote.reset();
    m_server.reset();
}

void TestChain::aPriceChangedAtOneStationIsOnTheOthersNextLabel()
{
    Station office(m_server->connectionInfo()), shop(m_server->connectionInfo());
    shop.scan(QStringLiteral("6902345678901"));
    QCOMPARE(shop.bqqry.value(QStringLiteral("售价")).toDouble(), 8.8);

    auto view = office.catalogueView();
    QCOMPARE(view->recordCount(), 3);
    setPrice(*view, QStringLiteral("YP002"), 9.5);
    view->commit();
    QCOMPARE(scalar(*m_remote, QStringLiteral("SELECT 售价 FROM sp WHERE 药品编号 = 'YP002'")), QStringLiteral("9.5"));

    shop.window.answers << true;
    shop.list.DeleteAllRows();
    shop.scan(QStringLiteral("YP002"));
    shop.bqqry.first();
    QCOMPARE(shop.bqqry.value(QStringLiteral("售价")).toDouble(), 9.5);
    QCOMPARE(shop.window.details[int(PrintListWindow::DetailBox::Price)], QStringLiteral("9.5"));
    // The print list is the station's own; its file's catalogue stays empty.
    QCOMPARE(rowsInFile(shop.file, QStringLiteral("sp")), 0);
    QCOMPARE(rowsInFile(office.file, QStringLiteral("bqdy")), 0);

    // A row the catalogue window adds is numbered by the server and can be changed again.
    view->append();
    view->setValue(QStringLiteral("药品编号"), QStringLiteral("YP004"));
    view->setValue(QStringLiteral("售价"), 1.5);
    view->commit();
    setPrice(*view, QStringLiteral("YP004"), 2.5);
    view->commit();
    QCOMPARE(scalar(*m_remote, QStringLiteral("SELECT 编号 || ':' || 售价 FROM sp WHERE 药品编号 = 'YP004'")),
             QStringLiteral("4:2.5"));
}

void TestChain::aRowChangedOrDeletedElsewhereIsNeverOverwritten_data()
{
    QTest::addColumn<QString>("elsewhere");   // what the other station did to YP001
    QTest::addColumn<bool>("deleteHere");     // this station deletes YP001 instead of changing its price
    QTest::addColumn<QString>("leftOnServer");
    QTest::newRow("changed there, changed here") << "change" << false << "YP001:20|YP002:8.8";
    QTest::newRow("deleted there, changed here") << "delete" << false << "YP002:8.8";
    QTest::newRow("changed there, deleted here") << "change" << true << "YP001:20|YP002:8.8";
    QTest::newRow("deleted there, deleted here") << "delete" << true << "YP002:8.8";
}

void TestChain::aRowChangedOrDeletedElsewhereIsNeverOverwritten()
{
    QFETCH(QString, elsewhere);
    QFETCH(bool, deleteHere);
    QFETCH(QString, leftOnServer);
    Station here(m_server->connectionInfo()), there(m_server->connectionInfo());
    auto mine = here.catalogueView();
    mine->recordCount();

    auto theirs = there.catalogueView();
    if (elsewhere == QLatin1String("change")) {
        setPrice(*theirs, QStringLiteral("YP001"), 20);
    } else {
        moveTo(*theirs, QStringLiteral("YP001"));
        theirs->deleteRow();
    }
    theirs->commit();

    // One batch: a change that could be written and one that must not be.
    setPrice(*mine, QStringLiteral("YP002"), 7.7);
    if (deleteHere) {
        moveTo(*mine, QStringLiteral("YP001"));
        mine->deleteRow();
    } else {
        setPrice(*mine, QStringLiteral("YP001"), 30);
    }
    try {
        mine->commit();
        QFAIL("a row changed elsewhere was written over");
    } catch (const EngineError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("另一台电脑")), qPrintable(e.text()));
    }
    QVERIFY(mine->hasHeldChanges());   // to be looked at again, not lost
    QCOMPARE(scalar(*m_remote, QStringLiteral("SELECT string_agg(药品编号 || ':' || 售价, '|' ORDER BY 编号) FROM sp "
                                              "WHERE 药品编号 IN ('YP001', 'YP002')")),
             leftOnServer);
}

// The catalogue window's search, with the statement it runs on the server, holds edits and
// writes them back like the whole view: a Chinese text's statement too, which narrows its
// rows through the catalogue's character pairs, and those that walk the order: for many
// matches, and for a text too short for an index.
void TestChain::aSearchedViewWritesBackOnTheServer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("moreGoodsHoldingIt");
    QTest::addColumn<bool>("walked");
    QTest::addColumn<int>("rows");
    QTest::newRow("Latin") << "YP00" << 0 << false << 3;
    QTest::newRow("Chinese") << "阿莫西林" << 0 << false << 1;
    QTest::newRow("Latin, too short for an index") << "P0" << 0 << true << 3;
    QTest::newRow("Chinese, common") << "阿莫西林" << catalogueHeadMatches << true << 1 + catalogueHeadMatches;
}

void TestChain::aSearchedViewWritesBackOnTheServer()
{
    QFETCH(QString, text);
    QFETCH(int, moreGoodsHoldingIt);
    QFETCH(bool, walked);
    QFETCH(int, rows);
    PostgresStatement add(*m_remote, QStringLiteral("INSERT INTO sp (药品编号, 药品全名) SELECT 'M' || n, $1 FROM generate_series(1, $2) n"), 2);
    add.bind(1, QStringLiteral("复方") + text);
    add.bind(2, moreGoodsHoldingIt);
    add.step();
    Station office(m_server->connectionInfo());
    Query view(*office.cnn, Query::UpdateMode::HoldUntilCommit);
    QString match;
    Planning planning = Planning::AllRows;
    for (const QString &line : serverCatalogueSearchSql(*office.cnn, text, &match, &planning))
        view.addSql(line);
    QCOMPARE(planning == Planning::FirstRows, walked);
    for (const char *name : {"bm", "mc", "CJ", "GG", "dw"})
        view.setParameter(QString::fromLatin1(name), QLatin1Char('%') + text + QLatin1Char('%'));
    if (!match.isEmpty())
        view.setParameter(QStringLiteral("m"), match);
    view.setReading(Query::Reading::Paged);
    view.setPlanning(planning);
    view.open();
    QCOMPARE(view.recordCount(), rows);
    setPrice(view, QStringLiteral("YP001"), 13.5);
    view.commit();
    QCOMPARE(scalar(*m_remote, QStringLiteral("SELECT 售价 FROM sp WHERE 药品编号 = 'YP001'")), QStringLiteral("13.5"));
}

// The catalogue window's view of a large catalogue reads its rows through a cursor, batch
// by batch: every row comes, in order, and a view that stops reading ends its transaction.
void TestChain::aLongViewComesInBatchesAndLetsGoOfTheServer()
{
    m_remote->exec(QStringLiteral("INSERT INTO sp (药品编号, 售价) SELECT 'X' || lpad(n::text, 5, '0'), n FROM generate_series(1, 9000) n"));
    Station office(m_server->connectionInfo());
    auto view = office.catalogueView();
    QCOMPARE(view->recordCount(), 9003);
    QStringList codes;
    for (view->first(); !view->eof(); view->next())
        codes << view->text(QStringLiteral("药品编号"));
    QCOMPARE(codes.mid(0, 4), (QStringList{"YP001", "YP002", "YP003", "X00001"}));
    QCOMPARE(codes.last(), QStringLiteral("X09000"));

    const QString waiting = QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                           "AND state LIKE 'idle in transaction%'");
    auto other = office.catalogueView();
    QCOMPARE(scalar(*m_remote, waiting), QStringLiteral("1"));   // its cursor, still being read
    other->stopReading();
    QCOMPARE(scalar(*m_remote, waiting), QStringLiteral("0"));
}

void TestChain::aScanWhileTheServerIsAwayStoresNothing()
{
    Station shop(m_server->connectionInfo());
    shop.scan(QStringLiteral("YP001"));
    QCOMPARE(rowsInFile(shop.file, QStringLiteral("bqdy")), 1);

    // The catalogue's database goes away for every station; the server's own stays.
    const QString database = scalar(*m_remote, QStringLiteral("SELECT current_database()"));
    m_remote.reset();
    PostgresDatabase admin(TestServer::givenServer());
    admin.exec(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS false").arg(database));
    admin.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1'").arg(database));
    for (const QString &text : {QStringLiteral("YP002"), QStringLiteral("没有这种商品")}) {
        try {
            shop.scan(text);
            QFAIL("a scan without the server succeeded");
        } catch (const EngineError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("数据库服务器")), qPrintable(e.text()));
        }
        QCOMPARE(shop.window.lcp, QString());   // emptied for the next scan, which stands alone
    }
    QCOMPARE(rowsInFile(shop.file, QStringLiteral("bqdy")), 1);
    QCOMPARE(rowsInFile(shop.file, QStringLiteral("wzdsp")), 0);
    // What is listed can still be printed: the list is read from the station's own file.
    shop.list.ReloadPrintList();
    QCOMPARE(shop.bqqry.text(QStringLiteral("药品编号")), QStringLiteral("YP001"));

    admin.exec(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS true").arg(database));
    shop.window.lcp = QStringLiteral("YP002");
    shop.list.AddFromScanBox();   // the next scan reconnects
    QCOMPARE(rowsInFile(shop.file, QStringLiteral("bqdy")), 2);
}

void TestChain::aStatementOverBothPlacesIsRefused()
{
    Station shop(m_server->connectionInfo());
    Query copy(*shop.cnn);
    copy.setSql(QStringLiteral("insert into bqdy (药品编号) select 药品编号 from sp"));
    QVERIFY_THROWS_EXCEPTION(EngineError, copy.execSql());
    QCOMPARE(rowsInFile(shop.file, QStringLiteral("bqdy")), 0);
}

QTEST_GUILESS_MAIN(TestChain)
#include "test_chain.moc"
