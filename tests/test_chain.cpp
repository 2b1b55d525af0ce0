// Stations of a chain whose files point at one goods catalogue on a PostgreSQL server: each
// works from a copy of it in its own file, which follows the server's changes and never
// holds half of a batch, whatever stops the station or the server meanwhile.
#include "mainwindow.h"
#include "cataloguecopy.h"
#include "cataloguelocation.h"
#include "cataloguesync.h"
#include "chainlink.h"
#include "connection.h"
#include "engineerror.h"
#include "fakeprintlistwindow.h"
#include "labelprices.h"
#include "linklog.h"
#include "loginwindow.h"
#include "postgres.h"
#include "printlist.h"
#include "modal.h"
#include "query.h"
#include "scriptedfiledialogs.h"
#include "scriptedprompts.h"
#include "cataloguewindow.h"
#include "servercatalogue.h"
#include "sqlite.h"
#include "tcprelay.h"
#include "testdatabase.h"
#include "testserver.h"
#include "valuetexts.h"
#include "windowset.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString goodsColumns = QStringLiteral("编号, 药品编号, 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价, 份数");

QStringList fileGoods(const TestDatabase &file)
{
    SqliteDatabase db(file.path(), SqliteDatabase::Access::ReadWrite);
    return rowsOf(SqliteStatement(db, QStringLiteral("SELECT %1 FROM sp ORDER BY 编号").arg(goodsColumns)));
}

QStringList serverGoods(PostgresDatabase &server)
{
    return rowsOf(PostgresStatement(server, QStringLiteral("SELECT %1 FROM sp ORDER BY 编号").arg(goodsColumns), 0));
}

QString fileScalar(const TestDatabase &file, const QString &sql)
{
    SqliteDatabase db(file.path(), SqliteDatabase::Access::ReadWrite);
    SqliteStatement statement(db, sql);
    return statement.step() ? plainText(statement.column(0)) : QStringLiteral("∅");
}

// Brings the station's copy up to the server, as its link does on its own thread.
void sync(const TestDatabase &file, PostgresDatabase &server, const std::function<void(qint64, qint64)> &progress = {},
          PullPace pace = {})
{
    SqliteDatabase db(file.path(), SqliteDatabase::Access::ReadWrite);
    CatalogueCopy copy(db);
    SyncEvents events;
    if (progress)
        events.copying = [&](qint64 copied, qint64 goods, bool) { progress(copied, goods); };
    syncCatalogueCopy(copy, server, requireServerCatalogue(server), pace, events);
}

// A station: its own file, pointed at the catalogue, and its print list.
struct Station {
    TestDatabase file;
    std::unique_ptr<Connection> cnn;
    std::unique_ptr<Query> bqqry, wzdqry;
    FakeWindow window;
    std::unique_ptr<PrintList> list;

    explicit Station(const QString &server)
    {
        CatalogueLocation::write(file.connect()->database(), server);
        cnn = file.connect();
        bqqry = std::make_unique<Query>(*cnn);
        wzdqry = std::make_unique<Query>(*cnn);
        bqqry->setSql(printListViewSql());
        wzdqry->setSql(notFoundViewSql());
        bqqry->open();
        wzdqry->open();
        list = std::make_unique<PrintList>(*cnn, *bqqry, *wzdqry, window);
    }

    void scan(const QString &text)
    {
        window.lcp = text;
        list->addFromScanBox();
    }
};

// Runs `work` in a child process of its own, and kills it (SIGKILL) once `due` holds.
bool killedWhen(const std::function<void()> &work, const std::function<bool()> &due)
{
    const pid_t child = fork();
    if (child == 0) {
        try {
            work();
        } catch (...) {
        }
        _exit(0);
    }
    bool killed = false;
    for (int i = 0; i < 60000 && waitpid(child, nullptr, WNOHANG) == 0; ++i) {
        if (due()) {
            kill(child, SIGKILL);
            killed = true;
            break;
        }
        usleep(1000);
    }
    waitpid(child, nullptr, 0);
    return killed;
}

// The program of a station pointed at the chain's catalogue as `account`, logged in as Admin.
struct Program {
    TestDatabase db;
    ScriptedPrompts prompts;
    std::unique_ptr<WindowSet> windows;

    explicit Program(const QString &account)
    {
        CatalogueLocation::write(db.connect()->database(), account);
        windows = std::make_unique<WindowSet>(db.folder());
    }
    // Runs `body` in the catalogue window once the station's copy is current, and `after`
    // in the main window once it closed.
    void inCatalogue(const std::function<void(CatalogueWindow &)> &body, const std::function<void()> &after = {})
    {
        windows->login().show();
        QVERIFY(whileModal(windows->main(), [&] { windows->login().findChild<QPushButton *>(QStringLiteral("dlbtn"))->click(); }, [&] {
            QTRY_COMPARE(windows->main().chain()->status().state, ChainStatus::State::Online);
            CatalogueWindow &window = windows->catalogue();
            QVERIFY(whileModal(window, [&] { windows->main().popupMenu()->findChild<QAction *>(QStringLiteral("N9"))->trigger(); },
                               [&] { body(window); }));
            if (after)
                after();
        }));
    }
};

void setCell(CatalogueWindow &window, const QString &code, int column, const QString &text)
{
    auto *grid = window.findChild<QTableView *>(QStringLiteral("spgrid"));
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        if (grid->model()->index(row, 0).data().toString() == code) {
            grid->setCurrentIndex(grid->model()->index(row, column));
            window.spqry().edit();
            grid->model()->setData(grid->model()->index(row, column), text, Qt::EditRole);
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no row %1 in the catalogue window").arg(code)));
}

void click(CatalogueWindow &window, const char *button)
{
    window.findChild<QPushButton *>(QString::fromLatin1(button))->click();
}

} // namespace

class TestChain : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void theFirstCopyTakesThePlaceOfTheStationsCatalogue();
    void aFirstCopyCutShortGoesOnWhereItStopped();
    void changesReachTheCopyInOrder();
    void aStationKilledMidwayKeepsAWholeCatalogue_data();
    void aStationKilledMidwayKeepsAWholeCatalogue();
    void withTheServerAwayTheStationScansFromItsCopy();
    void theLinkSaysHowCurrentTheCopyIs();
    void aStationAwayLongerThanTheServerKeepsTombstonesTakesAFreshCopy();
    void aLargeChangeArrivesOverASlowLine();
    void theCopyIsWrittenOnlyByTheServersChanges();
    void aGoodsAddedAgainOnTheServerIsTheSameGoods_data();
    void aGoodsAddedAgainOnTheServerIsTheSameGoods();
    void aSaveInTheCatalogueWindowGoesToTheServerAndComesBack();
    void aConflictIsShownAndTheWindowClosesAsTheOperatorChooses_data();
    void aConflictIsShownAndTheWindowClosesAsTheOperatorChooses();
    void anOpenCatalogueWindowShowsOtherStationsChanges();
    void aSearchWithChangesHeldSavesThemOnTheServerFirst_data();
    void aSearchWithChangesHeldSavesThemOnTheServerFirst();
    void aReaderStationOpensTheCatalogueReadOnly();
    void onlyTheOwnerEmptiesTheCatalogueOnceTheNumberOfGoodsIsTyped();
    void anImportGoesToTheServerAndTheCopyHoldsItWhenItEnds();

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
        "('YP003', '维生素C片', '供应商甲', '100片', 'ABC Pharma', 'ABC123', '瓶', 3, 1);"
        "DELETE FROM sp WHERE 药品编号 = 'YP002'"));
}

void TestChain::cleanup()
{
    m_remote.reset();
    m_server.reset();
}

void TestChain::theFirstCopyTakesThePlaceOfTheStationsCatalogue()
{
    TestDatabase file;
    file.exec(QStringLiteral("INSERT INTO sp (药品编号, 药品全名) VALUES ('OWN1', '本店商品'), ('OWN2', '本店商品二')"));
    file.exec(QStringLiteral("INSERT INTO bqdy (选择, 药品编号, 份数, 售价) VALUES (1, 'OWN1', 2, NULL), (1, 'YP001', 1, 9.9)"));
    CatalogueLocation::write(file.connect()->database(), m_server->connectionInfo());
    QList<qint64> progress;
    sync(file, *m_remote, [&](qint64 copied, qint64 goods) { progress << copied << goods; });
    QCOMPARE(progress, (QList<qint64>{0, 2, 2, 2}));

    // The server's goods under their own numbers, searchable, and the print list as it was.
    QCOMPARE(fileGoods(file), serverGoods(*m_remote));
    QCOMPARE(fileScalar(file, QStringLiteral("SELECT group_concat(编号 || ':' || change_no) FROM sp_version")), QStringLiteral("1:1,3:3"));
    QCOMPARE(fileScalar(file, QStringLiteral("SELECT count(*) FROM sp_search WHERE sp_search MATCH '阿莫西林'")), QStringLiteral("1"));
    // The print list's goods take the copy's values in the same step.
    QCOMPARE(fileScalar(file, QStringLiteral("SELECT group_concat(药品编号 || ':' || 份数 || ':' || ifnull(售价, '-')) FROM bqdy")),
             QStringLiteral("OWN1:2:-,YP001:1:12.5"));
    QCOMPARE(fileScalar(file, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name IN ('sp_old', 'sp_next', 'sp_search_old')")),
             QStringLiteral("0"));
    // The catalogue's indexes and triggers are the copy's now, as a station's own file has them.
    const QString own = QStringLiteral("SELECT group_concat(name) FROM (SELECT name FROM sqlite_schema WHERE tbl_name = 'sp' "
                                       "AND type IN ('index', 'trigger') ORDER BY name)");
    QCOMPARE(fileScalar(file, own), fileScalar(TestDatabase(), own));

    // Before its first copy a station finds its own goods; afterwards the chain's.
    Station shop(m_server->connectionInfo());
    shop.scan(QStringLiteral("6901234567892"));
    QCOMPARE(fileScalar(shop.file, QStringLiteral("SELECT group_concat(条码) FROM wzdsp")), QStringLiteral("6901234567892"));
    sync(shop.file, *m_remote);
    shop.scan(QStringLiteral("6901234567892"));
    QCOMPARE(shop.bqqry->text(QStringLiteral("售价")), QStringLiteral("12.5"));
}

void TestChain::aFirstCopyCutShortGoesOnWhereItStopped()
{
    const int pageRows = 10000;
    const PullPace pace{BatchSize(1, 1, 2000), BatchSize(pageRows, pageRows, pageRows)};
    m_remote->exec(QStringLiteral("INSERT INTO sp (药品编号, 药品全名) SELECT 'X' || n, '批量' || n FROM generate_series(1, %1) n")
                       .arg(2 * pageRows + 5));
    TestDatabase file;
    file.exec(QStringLiteral("INSERT INTO sp (药品编号) VALUES ('OWN1')"));
    CatalogueLocation::write(file.connect()->database(), m_server->connectionInfo());
    // The line goes after the first page: the station keeps its catalogue meanwhile.
    try {
        sync(file, *m_remote, [&](qint64 copied, qint64) {
            if (copied >= pageRows)
                throw EngineError(QStringLiteral("the line went"));
        }, pace);
        QFAIL("the copy went on without its line");
    } catch (const EngineError &) {
    }
    QCOMPARE(fileScalar(file, QStringLiteral("SELECT group_concat(药品编号) FROM sp")), QStringLiteral("OWN1"));
    QCOMPARE(fileScalar(file, QStringLiteral("SELECT fetched FROM catalogue_first_copy")), QString::number(pageRows));

    // Meanwhile the server changes: a page fetched is changed again, goods are deleted.
    m_remote->exec(QStringLiteral("UPDATE sp SET 售价 = 7 WHERE 药品编号 = 'X1'; DELETE FROM sp WHERE 药品编号 IN ('X2', 'X20003')"));
    QList<qint64> resumedAt;
    sync(file, *m_remote, [&](qint64 copied, qint64) { resumedAt << copied; });
    QCOMPARE(resumedAt.first(), pageRows);
    QCOMPARE(fileGoods(file), serverGoods(*m_remote));
}

void TestChain::changesReachTheCopyInOrder()
{
    TestDatabase file;
    CatalogueLocation::write(file.connect()->database(), m_server->connectionInfo());
    sync(file, *m_remote);
    m_remote->exec(QStringLiteral("UPDATE sp SET 售价 = 13.5, 规格 = '0.25g*36粒' WHERE 药品编号 = 'YP001';"
                                  "INSERT INTO sp (药品编号, 药品全名, 条形码) VALUES ('YP004', '布洛芬缓释胶囊', '6903333333333');"
                                  "DELETE FROM sp WHERE 药品编号 = 'YP003';"
                                  "INSERT INTO sp (药品编号, 药品全名) SELECT 'M' || n, '多' FROM generate_series(1, 4500) n"));
    sync(file, *m_remote);
    QCOMPARE(fileGoods(file), serverGoods(*m_remote));
    // Goods the owner renumbered are under their new number alone.
    m_remote->exec(QStringLiteral("UPDATE sp SET 编号 = 9999 WHERE 药品编号 = 'M7'"));
    sync(file, *m_remote);
    QCOMPARE(fileGoods(file), serverGoods(*m_remote));
    QCOMPARE(fileScalar(file, QStringLiteral("SELECT pulled_up_to FROM catalogue_copy")),
             QString::number(ChainServer::latestChange(*m_remote)));
    // What changed is searched as it is now.
    QCOMPARE(fileScalar(file, QStringLiteral("SELECT group_concat(rowid) FROM sp_search WHERE sp_search MATCH '\"36粒\" OR 布洛芬 OR 维生素'")),
             QStringLiteral("1,4"));
}

// Killed while a batch or the first copy's swap is being written, the station has the
// catalogue before or after it, never a part; its next start goes on from there.
void TestChain::aStationKilledMidwayKeepsAWholeCatalogue_data()
{
    QTest::addColumn<bool>("whileSwapping");
    QTest::newRow("mid-apply") << false;
    QTest::newRow("mid-swap") << true;
}

void TestChain::aStationKilledMidwayKeepsAWholeCatalogue()
{
    QFETCH(bool, whileSwapping);
    m_remote->exec(QStringLiteral("INSERT INTO sp (药品编号, 药品全名) SELECT 'X' || n, '批量' || n FROM generate_series(1, 30000) n"));
    TestDatabase file;
    file.exec(QStringLiteral("INSERT INTO sp (药品编号) VALUES ('OWN1')"));
    CatalogueLocation::write(file.connect()->database(), m_server->connectionInfo());
    const QString info = m_server->connectionInfo();
    const QString path = file.path();
    qint64 before = 0;
    if (!whileSwapping) {
        sync(file, *m_remote);
        before = ChainServer::latestChange(*m_remote);
        m_remote->exec(QStringLiteral("UPDATE sp SET 售价 = 编号 % 97, 规格 = '新规格' || 编号"));
    }
    const auto work = [&] {
        PostgresDatabase server(info);
        sync(file, server);
    };
    // Due once the pages are all in (or a batch was applied) and a transaction writes the file.
    SqliteDatabase watcher(path, SqliteDatabase::Access::ReadWrite);
    watcher.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
    const auto due = [&] {
        const QString sql = whileSwapping ? QStringLiteral("SELECT fetched = goods FROM catalogue_first_copy")
                                          : QStringLiteral("SELECT pulled_up_to > %1 FROM catalogue_copy").arg(before);
        try {
            SqliteStatement check(watcher, sql);
            if (!check.step() || check.column(0).toLongLong() != 1)
                return false;
        } catch (const EngineError &) {
            return false;
        }
        try {
            watcher.exec(QStringLiteral("BEGIN IMMEDIATE; ROLLBACK"));
            return false;
        } catch (const EngineError &) {
            return true;   // the station is writing
        }
    };
    QVERIFY2(killedWhen(work, due), "the station finished before it was killed");

    // Whole: the station's own goods or the copy, and every row as of one change number.
    const QString goods = fileScalar(file, QStringLiteral("SELECT count(*) FROM sp"));
    QVERIFY2(goods == QLatin1String("1") || goods == QLatin1String("30002"), qPrintable(goods));
    QCOMPARE(fileScalar(file, QStringLiteral("SELECT count(*) FROM sp_version WHERE change_no > (SELECT pulled_up_to FROM catalogue_copy)")),
             QStringLiteral("0"));
    QCOMPARE(fileScalar(file, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    sync(file, *m_remote);
    QCOMPARE(fileGoods(file), serverGoods(*m_remote));
    QCOMPARE(fileScalar(file, QStringLiteral("SELECT count(*) FROM sp_search WHERE sp_search MATCH '批量29999'")), QStringLiteral("1"));
}

// The line gone, a station scans, finds, records what it does not find and prints from its copy.
void TestChain::withTheServerAwayTheStationScansFromItsCopy()
{
    Station shop(m_server->connectionInfo());
    sync(shop.file, *m_remote);
    const QString database = m_server->name();
    m_remote.reset();
    PostgresDatabase admin(TestServer::givenServer());
    admin.exec(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS false").arg(database));
    admin.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1'").arg(database));
    shop.scan(QStringLiteral("YP001"));
    shop.scan(QStringLiteral("没有这种商品"));
    QCOMPARE(shop.window.lcp, QString());
    QCOMPARE(fileScalar(shop.file, QStringLiteral("SELECT group_concat(药品编号) FROM bqdy")), QStringLiteral("YP001"));
    QCOMPARE(fileScalar(shop.file, QStringLiteral("SELECT group_concat(条码) FROM wzdsp")), QStringLiteral("没有这种商品"));
    admin.exec(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS true").arg(database));
}

// The link on its thread: a first copy, then every change within a pull, and the state of
// the copy as the status bar tells it, through a line that goes silent and comes back.
void TestChain::theLinkSaysHowCurrentTheCopyIs()
{
    TcpRelay relay(m_server->connectionInfo());
    Station shop(relay.connectionInfo(m_server->connectionInfo()));
    ChainLink link(shop.file.path(), shop.cnn->catalogueServerInfo());
    QSignalSpy changed(&link, &ChainLink::catalogueChanged);
    QTRY_COMPARE(link.status().state, ChainStatus::State::Online);
    QVERIFY(link.status().copyReady);
    QVERIFY(link.canEdit());
    QVERIFY(chainStatusText(link.status()).endsWith(QStringLiteral("已同步")));
    QCOMPARE(fileGoods(shop.file), serverGoods(*m_remote));

    shop.scan(QStringLiteral("YP001"));
    m_remote->exec(QStringLiteral("UPDATE sp SET 售价 = 19.9 WHERE 药品编号 = 'YP001'"));
    changed.clear();
    link.syncNow();
    QTRY_VERIFY(!changed.isEmpty());
    QCOMPARE(changed.last().at(0).toBool(), true);   // goods of the print list changed
    QCOMPARE(fileScalar(shop.file, QStringLiteral("SELECT 售价 FROM sp WHERE 药品编号 = 'YP001'")), QStringLiteral("19.9"));
    QCOMPARE(fileScalar(shop.file, QStringLiteral("SELECT 售价 FROM bqdy WHERE 药品编号 = 'YP001'")), QStringLiteral("19.9"));

    relay.setMode(TcpRelay::Mode::Stall);
    link.syncNow();
    QTRY_COMPARE_WITH_TIMEOUT(link.status().state, ChainStatus::State::Offline, 30000);
    QVERIFY(chainStatusText(link.status()).startsWith(QStringLiteral("总部服务器未连接，使用 ")));
    QVERIFY(!link.whyReadOnly().isEmpty());
    shop.scan(QStringLiteral("YP003"));   // meanwhile the station works on
    m_remote->exec(QStringLiteral("UPDATE sp SET 售价 = 4 WHERE 药品编号 = 'YP003'"));
    relay.setMode(TcpRelay::Mode::Pass);
    QTRY_COMPARE_WITH_TIMEOUT(link.status().state, ChainStatus::State::Online, 30000);
    QCOMPARE(fileGoods(shop.file), serverGoods(*m_remote));

    // The shop's technician reads what the link did beside the station's database.
    QFile log(LinkLog::besideDatabase(shop.file.path()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString told = QString::fromUtf8(log.readAll());
    for (const QString &line : {QStringLiteral("连接数据库服务器“127.0.0.1:"), QStringLiteral("取得商品资料 2 行"),
                                QStringLiteral("取得修改 1 行"), QStringLiteral("同步完成"), QStringLiteral("没有连上"),
                                QStringLiteral("秒后再试")})
        QVERIFY2(told.contains(line), qPrintable(line + QStringLiteral(" not in:\n") + told));
}

// Over a line of 128 kbit/s, 2,000 changed prices (some 300 kB, more than the line brings
// within the time a statement may take) arrive in batches the line brings in seconds, each
// applied as it comes; meanwhile the status says the line is slow, never that the server is away.
void TestChain::aLargeChangeArrivesOverASlowLine()
{
    m_remote->exec(QStringLiteral("INSERT INTO sp (药品编号, 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价, 份数) "
                                  "SELECT 'YP' || lpad(n::text, 7, '0'), '复方甘草片（批量商品）' || n, '国药控股', '0.25g*24粒', "
                                  "'华北制药股份有限公司', '69' || lpad(n::text, 11, '0'), '盒', 10, 1 FROM generate_series(1, 2000) n"));
    TcpRelay relay(m_server->connectionInfo());
    Station shop(relay.connectionInfo(m_server->connectionInfo()));
    ChainLink link(shop.file.path(), shop.cnn->catalogueServerInfo());
    QTRY_COMPARE_WITH_TIMEOUT(link.status().state, ChainStatus::State::Online, 30000);
    QStringList told;
    connect(&link, &ChainLink::statusChanged, this, [&] { told << chainStatusText(link.status()); });
    relay.setRate(128000 / 8);
    m_remote->exec(QStringLiteral("UPDATE sp SET 售价 = 售价 + 0.5"));
    link.syncNow();
    QTRY_VERIFY_WITH_TIMEOUT(fileScalar(shop.file, QStringLiteral("SELECT count(*) FROM sp WHERE 售价 = 10.5")) == QLatin1String("2000"), 90000);
    QTRY_COMPARE(link.status().state, ChainStatus::State::Online);
    QCOMPARE(fileGoods(shop.file), serverGoods(*m_remote));
    QVERIFY2(told.filter(QStringLiteral("正在同步（慢速线路）")).size() > 0, qPrintable(told.join(QLatin1Char('\n'))));
    QVERIFY2(told.filter(QStringLiteral("未连接")).isEmpty(), qPrintable(told.join(QLatin1Char('\n'))));
}

// The server prunes tombstones older than it keeps them: a station that did not sync since
// one was made could keep deleted goods for ever, so it takes a fresh copy by itself, and
// says so; a station that holds every change goes on pulling.
void TestChain::aStationAwayLongerThanTheServerKeepsTombstonesTakesAFreshCopy()
{
    TestDatabase away, current;
    for (const TestDatabase *file : {&away, &current}) {
        CatalogueLocation::write(file->connect()->database(), m_server->connectionInfo());
        sync(*file, *m_remote);
    }
    m_remote->exec(QStringLiteral("DELETE FROM sp WHERE 药品编号 = 'YP001';"
                                  "UPDATE sp_deleted SET deleted_at = now() - interval '40 days';"
                                  "UPDATE sp_changes SET changed_at = now() - interval '40 days'"));
    sync(current, *m_remote);
    pruneServerCatalogue(*m_remote, 30);
    for (const TestDatabase *file : {&away, &current}) {
        QList<bool> afresh;
        SqliteDatabase db(file->path(), SqliteDatabase::Access::ReadWrite);
        CatalogueCopy copy(db);
        PullPace pace;
        SyncEvents events;
        events.copying = [&](qint64, qint64, bool again) { afresh << again; };
        syncCatalogueCopy(copy, *m_remote, requireServerCatalogue(*m_remote), pace, events);
        QCOMPARE(afresh.isEmpty(), file == &current);
        QVERIFY(afresh.isEmpty() || afresh.first());
        QCOMPARE(fileGoods(*file), serverGoods(*m_remote));
    }
    ChainStatus refreshing;
    refreshing.state = ChainStatus::State::Copying;
    refreshing.afresh = true;
    QVERIFY(chainStatusText(refreshing).startsWith(QStringLiteral("本站的商品资料太久没有同步")));
}

void TestChain::theCopyIsWrittenOnlyByTheServersChanges()
{
    Station shop(m_server->connectionInfo());
    sync(shop.file, *m_remote);
    for (const char *statement : {"delete * from sp", "UPDATE sp SET 售价 = 0", "insert into sp (药品编号) values ('X')"}) {
        Query write(*shop.cnn);
        write.setSql(QString::fromUtf8(statement));
        QVERIFY_THROWS_EXCEPTION(EngineError, write.execSql());
    }
    QCOMPARE(fileGoods(shop.file), serverGoods(*m_remote));
    // Reading it to write the station's own tables is reading.
    Query copy(*shop.cnn);
    copy.setSql(QStringLiteral("insert into bqdy (药品编号) select 药品编号 from sp"));
    copy.execSql();
    QCOMPARE(fileScalar(shop.file, QStringLiteral("SELECT count(*) FROM bqdy")), QStringLiteral("2"));
}

void TestChain::aGoodsAddedAgainOnTheServerIsTheSameGoods_data()
{
    QTest::addColumn<bool>("firstCopy");
    QTest::newRow("pulled into the copy") << false;
    QTest::newRow("held by the station's first copy") << true;
}

// The editor deleted YP001 and added it again at a new price, after a station printed its
// label at the old one. Whether the station pulls the change or its first copy holds the goods
// as they are now, its print list shows the new price, and 调价标签 ticks the goods at it.
void TestChain::aGoodsAddedAgainOnTheServerIsTheSameGoods()
{
    QFETCH(bool, firstCopy);
    Station shop(m_server->connectionInfo());
    const auto exec = [&](const QString &sql) {
        SqliteDatabase db(shop.file.path(), SqliteDatabase::Access::ReadWrite);
        db.exec(sql);
    };
    if (firstCopy)   // the station's own goods, before it joined the chain
        exec(QStringLiteral("INSERT INTO sp (药品编号, 条形码, 售价) VALUES ('YP001', '6901234567892', 12.5)"));
    else
        sync(shop.file, *m_remote);
    shop.scan(QStringLiteral("6901234567892"));
    exec(QStringLiteral("UPDATE bqdy SET 选择 = 0; INSERT INTO lastlabel (药品编号, 售价, 份数) VALUES ('YP001', 12.5, 2)"));
    m_remote->exec(QStringLiteral("DELETE FROM sp WHERE 药品编号 = 'YP001';"
                                  "INSERT INTO sp (药品编号, 药品全名, 条形码, 售价) VALUES ('YP001', '阿莫西林胶囊', '6901234567892', 18.8)"));
    sync(shop.file, *m_remote);
    const QString listed = QStringLiteral("SELECT group_concat(药品编号 || ':' || 售价 || ':' || 份数 || ':' || 选择) FROM bqdy");
    QCOMPARE(fileScalar(shop.file, listed), QStringLiteral("YP001:18.8:1:0"));
    {
        SqliteDatabase db(shop.file.path(), SqliteDatabase::Access::ReadWrite);
        QCOMPARE(LabelPrices::addRepriced(db), 1);
    }
    QCOMPARE(fileScalar(shop.file, listed), QStringLiteral("YP001:18.8:2:1"));
}

void TestChain::aSaveInTheCatalogueWindowGoesToTheServerAndComesBack()
{
    Program office(m_server->account(catalogueRoles(m_server->name()).editor, QStringLiteral("office")));
    office.db.exec(QStringLiteral("insert into bqdy (选择, 药品编号, 售价, 份数) values (1, 'YP001', 12.5, 1)"));
    office.inCatalogue([&](CatalogueWindow &window) {
        office.windows->main().findChild<QTableView *>(QStringLiteral("bqgrid"))->setFocus();   // its row in editing
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("whyReadOnly"))->text(), QString());
        click(window, "BitBtn2");   // 修改
        setCell(window, QStringLiteral("YP001"), 7, QStringLiteral("19.9"));
        click(window, "BitBtn1");   // 增加
        setCell(window, QString(), 0, QStringLiteral("YP009"));
        click(window, "BitBtn3");   // 保存
        QVERIFY(window.isSaving());
        QTRY_COMPARE(office.prompts.texts(), QStringList{"资料已保存!"});
        QCOMPARE(window.spqry().hasHeldChanges(), false);
    }, [&] {
        // The print list shows the price the catalogue now holds.
        QAbstractItemModel *grid = office.windows->main().findChild<QTableView *>(QStringLiteral("bqgrid"))->model();
        QTRY_COMPARE(grid->index(0, 9).data().toString(), QStringLiteral("19.90"));
    });
    QCOMPARE(fileGoods(office.db), serverGoods(*m_remote));
    QCOMPARE(rowsOf(PostgresStatement(*m_remote, QStringLiteral("SELECT 药品编号, 售价, account, program_user FROM sp_changes "
                                                                "WHERE action <> 'delete' AND change_no > 3 ORDER BY change_no"), 0),
                    plainText),
             (QStringList{"YP001|19.9|" + m_server->name() + "_office|Admin", "YP009|∅|" + m_server->name() + "_office|Admin"}));
}

void TestChain::aConflictIsShownAndTheWindowClosesAsTheOperatorChooses_data()
{
    QTest::addColumn<bool>("discard");
    QTest::newRow("discarded") << true;
    QTest::newRow("kept, then saved over") << false;
}

// The other station's price is there when this one saves: nothing is written, the window
// says what the server holds, and closing it lets the operator drop the change or keep it.
void TestChain::aConflictIsShownAndTheWindowClosesAsTheOperatorChooses()
{
    QFETCH(bool, discard);
    Program office(m_server->connectionInfo());
    office.inCatalogue([&](CatalogueWindow &window) {
        click(window, "BitBtn2");
        setCell(window, QStringLiteral("YP001"), 7, QStringLiteral("30"));
        m_remote->exec(QStringLiteral("UPDATE sp SET 售价 = 20 WHERE 药品编号 = 'YP001'"));   // another station
        office.prompts.chooseNext(Prompts::Choice::Save);
        office.prompts.answerNext(discard);
        window.close();
        QTRY_COMPARE(office.prompts.shown.size(), 2);
        const QString said = office.prompts.shown.last().text;
        QVERIFY2(said.contains(QStringLiteral("另一台电脑")) && said.contains(QStringLiteral("总部现在售价 20")), qPrintable(said));
        QVERIFY(office.prompts.shown.last().preselected == Prompts::Answer::No);
        if (discard) {
            QTRY_VERIFY(!window.isVisible());
            return;
        }
        QVERIFY(window.isVisible());
        QVERIFY(window.spqry().hasHeldChanges());
        click(window, "BitBtn3");   // saved knowingly over the other station's price
        QTRY_COMPARE(office.prompts.shown.last().text, QStringLiteral("资料已保存!"));
    });
    QCOMPARE(rowsOf(PostgresStatement(*m_remote, QStringLiteral("SELECT 售价 FROM sp WHERE 药品编号 = 'YP001'"), 0), plainText),
             QStringList{discard ? "20" : "30"});
    QCOMPARE(fileGoods(office.db), serverGoods(*m_remote));
}

// Another station's change shows in an open catalogue window at the next sync, the operator
// left on the cell they were on; while the operator holds changes of their own, the window
// keeps them and is not read anew.
void TestChain::anOpenCatalogueWindowShowsOtherStationsChanges()
{
    Program office(m_server->connectionInfo());
    office.inCatalogue([&](CatalogueWindow &window) {
        auto *grid = window.findChild<QTableView *>(QStringLiteral("spgrid"));
        const auto price = [&](int row) { return grid->model()->index(row, 7).data().toString(); };
        ChainLink &link = *office.windows->main().chain();
        grid->setCurrentIndex(grid->model()->index(1, 7));
        m_remote->exec(QStringLiteral("UPDATE sp SET 售价 = 20 WHERE 药品编号 = 'YP001'"));   // another station
        link.syncNow();
        QTRY_COMPARE(price(0), QStringLiteral("20.00"));
        QCOMPARE(grid->currentIndex(), grid->model()->index(1, 7));

        click(window, "BitBtn2");   // 修改
        setCell(window, QStringLiteral("YP003"), 7, QStringLiteral("4.5"));
        QSignalSpy synced(&link, &ChainLink::catalogueChanged);
        m_remote->exec(QStringLiteral("UPDATE sp SET 售价 = 21 WHERE 药品编号 = 'YP001'"));
        link.syncNow();
        QTRY_COMPARE(synced.size(), 1);
        QCOMPARE(price(1), QStringLiteral("4.5"));
        QCOMPARE(price(0), QStringLiteral("20.00"));
        click(window, "BitBtn3");   // 保存
        QTRY_COMPARE(office.prompts.texts(), QStringList{"资料已保存!"});
    });
    QCOMPARE(fileGoods(office.db), serverGoods(*m_remote));
}

void TestChain::aSearchWithChangesHeldSavesThemOnTheServerFirst_data()
{
    QTest::addColumn<bool>("conflict");
    QTest::newRow("written") << false;
    QTest::newRow("another station changed the goods") << true;
}

// A search typed with a price held, answered 保存: the search waits for the server. Written,
// the search runs; refused for a conflict, the operator is where they were: the change held,
// the search box as before.
void TestChain::aSearchWithChangesHeldSavesThemOnTheServerFirst()
{
    QFETCH(bool, conflict);
    Program office(m_server->connectionInfo());
    office.inCatalogue([&](CatalogueWindow &window) {
        auto *locedit = window.findChild<QLineEdit *>(QStringLiteral("locedit"));
        click(window, "BitBtn2");
        setCell(window, QStringLiteral("YP001"), 7, QStringLiteral("30"));
        if (conflict)
            m_remote->exec(QStringLiteral("UPDATE sp SET 售价 = 20 WHERE 药品编号 = 'YP001'"));   // another station
        office.prompts.chooseNext(Prompts::Choice::Save);
        locedit->setText(QStringLiteral("维生素"));
        QVERIFY(window.isSaving());
        QVERIFY(locedit->isReadOnly());
        QTRY_VERIFY(!window.isSaving());
        QVERIFY(!locedit->isReadOnly());
        QStringList codes;
        for (int row = 0; row < window.spqry().recordCount(); ++row)
            codes << window.spqry().valueAt(row, window.spqry().columnIndex(QStringLiteral("药品编号"))).toString();
        if (!conflict) {
            QCOMPARE(office.prompts.shown.size(), 1);
            QCOMPARE(locedit->text(), QStringLiteral("维生素"));
            QCOMPARE(codes, QStringList{"YP003"});
            return;
        }
        QCOMPARE(office.prompts.shown.size(), 2);
        QVERIFY2(office.prompts.shown.last().text.contains(QStringLiteral("总部现在售价 20")), qPrintable(office.prompts.shown.last().text));
        QCOMPARE(locedit->text(), QString());
        QCOMPARE(codes, (QStringList{"YP001", "YP003"}));
        QVERIFY(window.spqry().hasHeldChanges());
        window.spqry().close();   // the test's end: the change dropped
    });
    QCOMPARE(rowsOf(PostgresStatement(*m_remote, QStringLiteral("SELECT 售价 FROM sp WHERE 药品编号 = 'YP001'"), 0), plainText),
             QStringList{conflict ? "20" : "30"});
}

void TestChain::aReaderStationOpensTheCatalogueReadOnly()
{
    Program shop(m_server->account(catalogueRoles(m_server->name()).station, QStringLiteral("shop1")));
    shop.inCatalogue([&](CatalogueWindow &window) {
        QVERIFY2(window.findChild<QLabel *>(QStringLiteral("whyReadOnly"))->text().contains(QStringLiteral("只能读")),
                 qPrintable(window.findChild<QLabel *>(QStringLiteral("whyReadOnly"))->text()));
        for (const char *button : {"BitBtn1", "BitBtn2", "BitBtn4", "BitBtn6", "BitBtn11"})
            QVERIFY2(!window.findChild<QPushButton *>(QString::fromLatin1(button))->isEnabled(), button);
        QCOMPARE(window.findChild<QTableView *>(QStringLiteral("spgrid"))->editTriggers(), QAbstractItemView::NoEditTriggers);
    });
    QCOMPARE(fileGoods(shop.db), serverGoods(*m_remote));
}

// On a chain, 全部删除 empties every shop's catalogue: an editor's station is told to delete
// goods one at a time; the owner's asks for the number of goods typed in, and Cancel or
// another number deletes nothing.
void TestChain::onlyTheOwnerEmptiesTheCatalogueOnceTheNumberOfGoodsIsTyped()
{
    Program office(m_server->account(catalogueRoles(m_server->name()).editor, QStringLiteral("office")));
    office.inCatalogue([&](CatalogueWindow &window) {
        click(window, "BitBtn11");
        QCOMPARE(office.prompts.shown.size(), 1);
        QVERIFY2(office.prompts.shown.first().text.contains(QStringLiteral("只有商品资料的所有者")), qPrintable(office.prompts.shown.first().text));
        QVERIFY(!window.isSaving());
    });
    QCOMPARE(serverGoods(*m_remote).size(), 2);

    Program owner(m_server->connectionInfo());
    owner.inCatalogue([&](CatalogueWindow &window) {
        owner.prompts.typeNext(std::nullopt);
        click(window, "BitBtn11");
        const QString asked = owner.prompts.shown.first().text;
        QVERIFY2(asked.contains(QStringLiteral("全部 2 种商品")) && asked.contains(QStringLiteral("bq-makedb --restore-deleted")), qPrintable(asked));
        owner.prompts.typeNext(QStringLiteral("3"));
        click(window, "BitBtn11");
        QVERIFY2(owner.prompts.shown.last().text.contains(QStringLiteral("一种商品也没有删除")), qPrintable(owner.prompts.shown.last().text));
        QVERIFY(!window.isSaving());
        QCOMPARE(window.spqry().recordCount(), 2);

        // The server holds another number of goods by now: it deletes none, and a price the
        // owner has not saved yet is still there to save.
        click(window, "BitBtn2");
        setCell(window, QStringLiteral("YP001"), 7, QStringLiteral("30"));
        m_remote->exec(QStringLiteral("INSERT INTO sp (药品编号, 药品全名) VALUES ('YP009', '另一站加的商品')"));
        owner.prompts.typeNext(QStringLiteral("2"));
        click(window, "BitBtn11");
        QTRY_VERIFY(!window.isSaving());
        QCOMPARE(owner.prompts.shown.last().icon, Prompts::Icon::Error);
        QCOMPARE(window.spqry().recordCount(), 2);
        QCOMPARE(window.spqry().valueAt(0, window.spqry().columnIndex(QStringLiteral("售价"))).toString(), QStringLiteral("30"));
        window.spqry().close();   // the change dropped

        sync(owner.db, *m_remote);   // the station's copy holds the third goods too
        owner.prompts.typeNext(QStringLiteral(" 3 "));
        click(window, "BitBtn11");
        QTRY_VERIFY(!window.isSaving());
        QCOMPARE(window.spqry().recordCount(), 0);
    });
    QCOMPARE(serverGoods(*m_remote), QStringList());
    QCOMPARE(fileGoods(owner.db), QStringList());
}

// The goods of a workbook go to the server in one transaction, off the window's thread, and
// are in the station's copy when the import's message tells how many came in; known goods
// take the file's prices when the operator says so.
void TestChain::anImportGoesToTheServerAndTheCopyHoldsItWhenItEnds()
{
    Program office(m_server->account(catalogueRoles(m_server->name()).editor, QStringLiteral("office")));
    ScriptedFileDialogs files;
    files.picks = QStringList{qEnvironmentVariable("BQ_FIXTURES") + QStringLiteral("/workbooks/商品资料.xls")};
    office.inCatalogue([&](CatalogueWindow &window) {
        click(window, "BitBtn6");   // 导入商品
        QCOMPARE(office.prompts.shown.size(), 1);
        QVERIFY2(office.prompts.shown.first().caption == QStringLiteral("操作提示"), qPrintable(office.prompts.shown.first().text));
        QVERIFY(!window.isSaving());
        QCOMPARE(window.spqry().recordCount(), int(serverGoods(*m_remote).size()));
    });
    QVERIFY(serverGoods(*m_remote).size() > 2);
    QCOMPARE(fileGoods(office.db), serverGoods(*m_remote));
    QCOMPARE(rowsOf(PostgresStatement(*m_remote, QStringLiteral("SELECT DISTINCT program_user FROM sp_changes WHERE change_no > 4"), 0), plainText),
             QStringList{"Admin"});
}

QTEST_MAIN(TestChain)
#include "test_chain.moc"
