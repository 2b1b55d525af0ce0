// A chain's stations, each working from a copy of the catalogue that a PostgreSQL server
// keeps (BQ_PG_CONNECTION, as scripts/start-postgres.sh prints it), at 1M goods: a scan and
// the keys of the pick list's search on a station with its copy, beside the station of its
// own; the first copy of the catalogue with its peak memory, beside reading the catalogue
// whole; 1,000 changes reaching a copy, beside fetching and writing them one by one; the
// goods import into the server until the copy holds the goods, beside the station's own
// file. The server's catalogue is loaded from the generated 1M file once and kept while it
// holds as many goods. A station over a slow line (slowlinebench.cpp) and 500 stations
// following one editor (stationsbench.cpp) are groups of their own.
#include "benchgroups.h"
#include "benchsupport.h"
#include "mainwindow.h"
#include "cataloguecopy.h"
#include "cataloguegenerator.h"
#include "cataloguesync.h"
#include "chainlink.h"
#include "connection.h"
#include "postgres.h"
#include "scanrig.h"
#include "servercatalogue.h"
#include "sqlite.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTest>
#include <random>

namespace {

using namespace Bench;

const QString chainDatabase = QStringLiteral("bq_bench_chain");

void sync(const QString &folder, const QString &catalogue)
{
    SqliteDatabase file(folder + QStringLiteral("trfp.mdb"), SqliteDatabase::Access::ReadWrite);
    CatalogueCopy copy(file);
    PostgresDatabase server(catalogue);
    PullPace pace;
    syncCatalogueCopy(copy, server, requireServerCatalogue(server), pace);
}

// The first copy in a process of its own, for its peak memory: "seconds MiB".
QStringList copyProbe(const QString &folder, const QString &catalogue, bool plain)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--chain-copy-probe"), folder, catalogue, plain ? QStringLiteral("plain") : QStringLiteral("program")});
    child.waitForFinished(-1);
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
}

void benchFirstCopy(const QString &catalogue, const QString &station)
{
    const QStringList program = copyProbe(station, catalogue, false);
    const QStringList plain = copyProbe(emptyDatabase(QStringLiteral("chain-copy-plain")), catalogue, true);
    report(QStringLiteral("chain.copy.first.1m"), program.value(0).toDouble(), plain.value(0).toDouble(), QStringLiteral("s"));
    report(QStringLiteral("chain.copy.first.memory.1m"), program.value(1).toDouble(), plain.value(1).toDouble(), QStringLiteral("MiB"));
}

// A scan into a print list of 200 goods, on the station with its copy (its link running, as
// in the program) beside the station of its own: a barcode the catalogue holds.
void benchChainScan(const QString &station, const QString &fileStation, int goods)
{
    ScanRig onCopy(station, goods);
    ChainLink link(onCopy.cnn->databasePath(), onCopy.cnn->catalogueServerInfo());
    ScanRig onFile(fileStation, goods);
    std::mt19937 random(7);
    CatalogueGenerator generator;
    QVector<double> copy, file;
    for (int i = 0; i < 300; ++i) {
        const QString barcode = generator.goods(int(random() % quint32(goods)) + 1).barcode;
        copy << onCopy.scan(barcode);
        file << onFile.scan(barcode);
        onCopy.dropNewest();
        onFile.dropNewest();
        QCoreApplication::processEvents();
    }
    report(QStringLiteral("chain.scan.p95.1m"), percentile95(copy), percentile95(file), QStringLiteral("ms"));
}

// The main window's search box typed into key by key until the pick list has painted, as
// `bq-bench typing` does, on the station with its copy and on the station of its own.
void benchChainSearch(const QString &station, const QString &fileStation, int goods)
{
    const QStringList typed = words(goods, 50, 23);
    const auto typeInto = [&](const QString &folder) {
        MainWindow window(folder);
        window.show();
        QTest::qWait(2000);   // the program settles while the operator comes to the box
        return typeWords(window.findChild<QLineEdit *>(QStringLiteral("sm")), window.findChild<QTableView *>(QStringLiteral("lgrid")),
                         typed, 60);
    };
    const QVector<double> copy = typeInto(station);
    const QVector<double> file = typeInto(fileStation);
    report(QStringLiteral("chain.search.keystroke.max.1m"), maximum(copy), maximum(file), QStringLiteral("ms"));
    report(QStringLiteral("chain.search.keystroke.p95.1m"), percentile95(copy), percentile95(file), QStringLiteral("ms"));
}

// 1,000 prices changed at once on the server, until the copy holds them; beside it the
// same changes fetched and written goods by goods, each in a transaction of its own.
void benchChanges(const QString &catalogue, const QString &station)
{
    PostgresDatabase server(catalogue);
    const auto change = [&](int round) {
        server.exec(QStringLiteral("UPDATE sp SET 售价 = 售价 + 1 WHERE 编号 IN (SELECT 编号 FROM sp ORDER BY 编号 OFFSET %1 LIMIT 1000)")
                        .arg(round * 7919));
    };
    change(1);
    QElapsedTimer timer;
    timer.start();
    sync(station, catalogue);
    const double batched = msSince(timer);

    change(2);
    SqliteDatabase file(station + QStringLiteral("trfp.mdb"), SqliteDatabase::Access::ReadWrite);
    CatalogueCopy copy(file);
    timer.restart();
    const qint64 from = copy.state()->pulledUpTo;
    PostgresStatement numbers(server, QStringLiteral("SELECT 编号 FROM sp WHERE change_no > $1 ORDER BY change_no"), 1);
    numbers.bind(1, from);
    QVector<qint64> goods;
    while (numbers.step())
        goods << numbers.column(0).toLongLong();
    for (const qint64 number : std::as_const(goods)) {
        const QVector<CatalogueRow> row = ChainServer::goodsAfter(server, number - 1, 1);
        copy.apply(row, row.first().change);
    }
    const double oneByOne = msSince(timer);
    report(QStringLiteral("chain.copy.changes.1000"), batched, oneByOne, QStringLiteral("ms"));
}

} // namespace

int chainCopyProbe(const QString &folder, const QString &catalogue, bool plain)
{
    QElapsedTimer timer;
    timer.start();
    if (plain) {
        PostgresDatabase server(catalogue, ServerLimits{5000, 600000});
        SqliteDatabase file(folder + QStringLiteral("trfp.mdb"), SqliteDatabase::Access::ReadWrite);
        PostgresStatement all(server, QStringLiteral("SELECT 编号, 药品编号, 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价, 份数 FROM sp"), 0);
        SqliteTransaction transaction(file);
        file.exec(QStringLiteral("DELETE FROM sp"));
        SqliteStatement insert(file, QStringLiteral("INSERT INTO sp (编号, 药品编号, 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价, 份数) "
                                                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"));
        while (all.step()) {
            insert.reset();
            for (int c = 0; c < 10; ++c)
                insert.bind(c + 1, all.column(c));
            insert.step();
        }
        transaction.commit();
    } else {
        sync(folder, catalogue);
    }
    QTextStream(stdout) << msSince(timer) / 1000 << ' ' << peakMiB() << '\n';
    return 0;
}

void benchChain()
{
    const QString server = givenServer(QStringLiteral("chain"), "BQ_PG_CONNECTION");
    if (server.isEmpty())
        return;
    benchServerImport(server);
    const Size m1{QStringLiteral("1m"), 1000000};
    const QString fileStation = catalogueFor(m1);
    const QString catalogue = serverDatabase(server, chainDatabase, false);
    {
        auto station = connect(fileStation);
        loadServerCatalogue(catalogue, station->database(), m1.goods);
    }
    const QString station = serverStation(QStringLiteral("chain-station"), catalogue);
    benchFirstCopy(catalogue, station);
    benchChainScan(station, fileStation, m1.goods);
    benchChainSearch(station, fileStation, m1.goods);
    benchChanges(catalogue, station);
}
