// The goods import of a station whose catalogue is kept on a PostgreSQL server: the same
// workbooks imported into a station's own file and into a server catalogue add the same
// rows in the same order, skip the same rows, store the same values and fail with the
// same error at the same row. Skips loudly without a server.
#include "cataloguelocation.h"
#include "connection.h"
#include "engineerror.h"
#include "postgres.h"
#include "recordedprogress.h"
#include "servercatalogue.h"
#include "serverimport.h"
#include "sqlite.h"
#include "testdatabase.h"
#include "testserver.h"
#include "valuetexts.h"
#include "workbookconnection.h"
#include "workbookimport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A fixture by its name, or a workbook the test wrote by its full path.
QString workbook(const QString &name)
{
    if (QDir::isAbsolutePath(name))
        return name;
    return qEnvironmentVariable("BQ_FIXTURES") + QStringLiteral("/workbooks/") + name;
}

const QString everyRow = QStringLiteral("SELECT 编号, 药品编号, 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价, 份数 FROM sp ORDER BY 编号");

QStringList fileRows(Connection &cnn)
{
    return rowsOf(SqliteStatement(cnn.database(), everyRow));
}

QStringList serverRows(PostgresDatabase &db)
{
    return rowsOf(PostgresStatement(db, everyRow, 0));
}

QStringList codesOf(const QStringList &rows)
{
    QStringList codes;
    for (const QString &row : rows)
        codes << row.section(QLatin1Char('|'), 1, 1).mid(1).chopped(1);   // a text, without its quotes
    return codes;
}

// What an import showed the operator: its closing message or why it failed, and its
// progress. `update`: the answer to whether known goods are updated.
QString importOutcome(Connection &cnn, const QString &file, bool update = false, ImportTarget *target = nullptr)
{
    WorkbookConnection incnn;
    RecordedProgress recorded;
    QString result;
    try {
        result = importSummary(importWorkbook(cnn, incnn, goodsImport(), workbook(file), recorded, [update](int) { return update; }, target));
    } catch (const ProgramError &e) {
        result = QStringLiteral("错误：") + e.text();
    }
    return QStringLiteral("%1 (%2, %3 rows)").arg(result, recorded.steps.join(QLatin1Char(',')), QString::number(recorded.advanced));
}

// A fresh catalogue on its own database of the test server, and a station pointed at it.
struct ServerStation {
    TestServer server;
    std::unique_ptr<PostgresDatabase> catalogue;
    TestDatabase file;
    std::unique_ptr<Connection> cnn;

    std::unique_ptr<PostgresDatabase> importer;   // the station's session, as its link holds it
    std::unique_ptr<ServerImportTarget> target;

    ServerStation() : catalogue(server.connect())
    {
        createServerCatalogue(*catalogue);
        CatalogueLocation::write(file.connect()->database(), server.connectionInfo());
        cnn = file.connect();
        importer = server.connect();
        target = std::make_unique<ServerImportTarget>(*importer, goodsImport());
    }
};

} // namespace

class TestServerImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sameOutcomeOnFileAndServer_data();
    void sameOutcomeOnFileAndServer();
    void connectionLostMidImportKeepsNothing();

private:
    QTemporaryDir m_written;   // workbooks the fixtures' script writes for the tests
    QString m_large;           // of 20,000 goods
};

void TestServerImport::initTestCase()
{
    // More rows than the program sends to the server between two steps of its progress.
    m_large = m_written.filePath(QStringLiteral("大表.xls"));
    QProcess script;
    script.start(workbook("make-workbooks.py"), {"--rows", "20000", m_large});
    QVERIFY(script.waitForFinished(120000));
    QCOMPARE(script.exitCode(), 0);
}

void TestServerImport::sameOutcomeOnFileAndServer_data()
{
    QTest::addColumn<QStringList>("stored");   // codes in the catalogue before the imports
    QTest::addColumn<QStringList>("files");    // imported in turn
    QTest::addColumn<bool>("update");          // the known goods take the files' values
    QTest::addColumn<QStringList>("codes");    // of the catalogue at the end, in 编号 order

    const QStringList keysAdded = {"abc001", "1002", "Ａ1", "ａ1", "éA", "Éa", "007", "B-1", "C'1"};
    QTest::newRow("keys by case, repeated, present, empty; numbers as text")
        << QStringList{"YP-9", "Keep"} << QStringList{"键与数.xls", "键与数.xls"} << false << QStringList{"YP-9", "Keep"} + keysAdded;
    QTest::newRow("the same, updating the known goods")
        << QStringList{"YP-9", "Keep"} << QStringList{"键与数.xls", "键与数.xls"} << true << QStringList{"YP-9", "Keep"} + keysAdded;
    QTest::newRow("a price with its currency midway, then the first sheet")
        << QStringList{"YP-9", "Keep"} << QStringList{"键与数出错.xls", "键与数.xls"} << false
        << QStringList{"YP-9", "Keep", "abc001", "1002", "1003", "Ａ1", "ａ1", "éA", "Éa", "007", "B-1", "C'1"};
    QTest::newRow("letters in 份数 of the second row") << QStringList() << QStringList{"份数字母.xls"} << false
                                                        << QStringList{"3001", "3003"};
    QTest::newRow("a quoted code present, a code twice") << QStringList{"A'1"} << QStringList{"商品资料.xls"} << true
                                                         << QStringList{"A'1", "1001", "a'1x"};
    QTest::newRow("no key column, then a good sheet") << QStringList() << QStringList{"缺编号.xls", "商品资料.xls"} << false
                                                      << QStringList{"1001", "A'1", "a'1x"};
    QTest::newRow("a column missing, its rows new") << QStringList() << QStringList{"缺列.xls"} << false << QStringList{"1001"};
    QTest::newRow("a column missing, its rows present") << QStringList{"1001"} << QStringList{"缺列.xls"} << true
                                                        << QStringList{"1001"};
    QTest::newRow("only the header") << QStringList() << QStringList{"仅表头.xls"} << false << QStringList();
    QTest::newRow("LibreOffice's file, a formula's value") << QStringList() << QStringList{"药品目录.xls"} << false
                                                            << QStringList{"0001", "0002", "0003"};
    QStringList largeCodes;
    for (int i = 0; i < 20000; ++i)
        largeCodes << QStringLiteral("G%1").arg(i, 6, 10, QLatin1Char('0'));
    QTest::newRow("a sheet sent in pieces") << QStringList{"g019999"} << QStringList{m_large} << true
                                            << QStringList{"g019999"} + largeCodes.mid(0, 19999);
    QStringList shopCodes;
    for (int i = 1; i <= 1000; ++i)
        shopCodes << QStringLiteral("YP%1").arg(i, 6, 10, QLatin1Char('0'));
    QTest::newRow("a shop's list of Chinese and Latin text") << QStringList{"yp000500"} << QStringList{"商品清单1000.xls"} << false
                                                              << QStringList{"yp000500"} + (shopCodes.mid(0, 499) + shopCodes.mid(500));
}

void TestServerImport::sameOutcomeOnFileAndServer()
{
    REQUIRE_SERVER();
    QFETCH(QStringList, stored);
    QFETCH(QStringList, files);
    QFETCH(bool, update);
    QFETCH(QStringList, codes);
    ServerStation station;
    TestDatabase alone;
    auto own = alone.connect();
    for (const QString &code : stored) {
        SqliteStatement intoFile(own->database(), QStringLiteral("INSERT INTO sp (药品编号, 药品全名, 售价) VALUES (?1, '已有', 0.5)"));
        intoFile.bind(1, code);
        intoFile.step();
        PostgresStatement intoServer(*station.catalogue, QStringLiteral("INSERT INTO sp (药品编号, 药品全名, 售价) VALUES ($1, '已有', 0.5)"), 1);
        intoServer.bind(1, code);
        intoServer.step();
    }

    for (const QString &file : files) {
        QCOMPARE(importOutcome(*station.cnn, file, update, station.target.get()), importOutcome(*own, file, update));
        QCOMPARE(serverRows(*station.catalogue), fileRows(*own));
    }
    QCOMPARE(codesOf(fileRows(*own)), codes);
    // The station's own file took nothing: its catalogue is the server's.
    QCOMPARE(fileRows(*station.cnn), QStringList());
}

// The server's session ends while the rows are sent: the import fails naming the server,
// none of its rows are stored, and the next import connects again and stores them all.
void TestServerImport::connectionLostMidImportKeepsNothing()
{
    REQUIRE_SERVER();
    ServerStation station;
    PostgresStatement pid(*station.importer, QStringLiteral("SELECT pg_backend_pid()"), 0);
    pid.step();
    const QVariant session = pid.column(0);

    // Cuts the session off at the first row and waits until the server has ended it.
    class CuttingOff : public RecordedProgress {
    public:
        CuttingOff(PostgresDatabase &other, const QVariant &session) : m_other(other), m_session(session) {}
        void writing(int done, int total) override
        {
            RecordedProgress::writing(done, total);
            if (done == 0 || m_cut)
                return;
            m_cut = true;
            PostgresStatement kill(m_other, QStringLiteral("SELECT pg_terminate_backend($1)"), 1);
            kill.bind(1, m_session);
            kill.step();
            PostgresStatement alive(m_other, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = $1"), 1);
            alive.bind(1, m_session);
            QTRY_VERIFY([&] {
                alive.reset();
                alive.step();
                return alive.column(0).toLongLong() == 0;
            }());
        }

    private:
        PostgresDatabase &m_other;
        QVariant m_session;
        bool m_cut = false;
    } cuttingOff(*station.catalogue, session);

    WorkbookConnection incnn;
    try {
        importWorkbook(*station.cnn, incnn, goodsImport(), m_large, cuttingOff, {}, station.target.get());
        QFAIL("the import went on without its server");
    } catch (const EngineError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("连接断开")) && e.text().contains(station.catalogue->serverName()),
                 qPrintable(e.text()));
    }
    QVERIFY(cuttingOff.advanced > 0);
    QCOMPARE(serverRows(*station.catalogue), QStringList());

    TestDatabase alone;
    auto own = alone.connect();
    QCOMPARE(importOutcome(*station.cnn, m_large, false, station.target.get()), importOutcome(*own, m_large));
    QCOMPARE(serverRows(*station.catalogue), fileRows(*own));
}

QTEST_GUILESS_MAIN(TestServerImport)
#include "test_serverimport.moc"
