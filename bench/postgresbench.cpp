// The goods catalogue on a PostgreSQL server (BQ_PG_CONNECTION, as scripts/start-postgres.sh
// prints it) at 1M goods: a scan and the keys typed into the pick list's search box, each
// beside the same work on the station's own SQLite file in the same run. The server's
// catalogue is copied from the generated 1M file once and kept while it holds as many goods.
// The goods import into a catalogue on the server is measured first (importbench.cpp).
#include "benchgroups.h"
#include "benchsupport.h"
#include "bqdy.h"
#include "cataloguegenerator.h"
#include "catalogueload.h"
#include "connection.h"
#include "postgres.h"
#include "scanrig.h"
#include "sp.h"
#include "servercatalogue.h"
#include "sqlite.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QVariantMap>
#include <random>

namespace {

using namespace Bench;

void copyCatalogue(PostgresDatabase &server, SqliteDatabase &file, int goods)
{
    createServerCatalogue(server);
    PostgresStatement count(server, QStringLiteral("SELECT count(*) FROM sp"), 0);
    count.step();
    if (count.column(0).toLongLong() == goods)
        return;
    out() << "copying " << goods << " goods to the server ...\n";
    out().flush();
    server.exec(QStringLiteral("TRUNCATE sp"));
    loadCatalogueOntoServer(file, server);
    server.exec(QStringLiteral("VACUUM ANALYZE sp"));
}

// A scan as the operator makes it, into a print list of 200 goods: a barcode the catalogue
// holds, and a text it does not, on a station pointed at the server beside one on its own
// file.
void benchServerScan(const QString &server, const QString &fileFolder, int goods)
{
    ScanRig onServer(serverStation(QStringLiteral("pg-scan-station"), server), goods);
    ScanRig onFile(fileFolder, goods);
    std::mt19937 random(7);
    CatalogueGenerator generator;
    QVector<double> found, foundOnFile, missing, missingOnFile;
    for (int i = 0; i < 300; ++i) {
        const QString barcode = generator.goods(int(random() % quint32(goods)) + 1).barcode;
        found << onServer.scan(barcode);
        foundOnFile << onFile.scan(barcode);
        onServer.dropNewest();
        onFile.dropNewest();
    }
    for (int i = 0; i < 50; ++i) {
        const QString text = QStringLiteral("68%1").arg(qulonglong(random()) * 1000 + i, 11, 10, QLatin1Char('0'));
        missing << onServer.scan(text);
        missingOnFile << onFile.scan(text);
    }
    report(QStringLiteral("pg.scan.p95.1m"), percentile95(found), percentile95(foundOnFile), QStringLiteral("ms"));
    report(QStringLiteral("pg.scan.notfound.p95.1m"), percentile95(missing), percentile95(missingOnFile), QStringLiteral("ms"));
}

// The main window's search box typed into key by key until the pick list has painted, as
// `bq-bench typing` does, on a station whose catalogue is the server's and on the station
// that keeps the same goods in its own file: the worst key and the 95th percentile.
void benchServerSearch(const QString &server, const QString &fileStation, int goods)
{
    const QString chainStation = serverStation(QStringLiteral("chain-station"), server);
    const QStringList typed = words(goods, 50, 23);
    const auto typeInto = [&](const QString &station) {
        TbqForm window(station);
        window.show();
        QTest::qWait(2000);   // the program settles while the operator comes to the box
        return typeWords(window.findChild<QLineEdit *>(QStringLiteral("sm")), window.findChild<QTableView *>(QStringLiteral("lgrid")),
                         typed, 60);
    };
    const QVector<double> onServer = typeInto(chainStation);
    const QVector<double> onFile = typeInto(fileStation);
    report(QStringLiteral("pg.search.keystroke.max.1m"), maximum(onServer), maximum(onFile), QStringLiteral("ms"));
    report(QStringLiteral("pg.search.keystroke.p95.1m"), percentile95(onServer), percentile95(onFile), QStringLiteral("ms"));
}

// The catalogue window's search box typed into key by key until its grid has painted, as
// `bq-bench typing` does, on a station whose catalogue is the server's and on the station
// that keeps the same goods in its own file.
void benchServerCatalogue(const QString &server, const QString &fileStation, int goods)
{
    const QString chainStation = serverStation(QStringLiteral("chain-catalogue-station"), server);
    const QStringList typed = words(goods, 12, 29);
    const auto typeInto = [&](const QString &station) {
        auto cnn = connect(station);
        TSpForm window(*cnn);
        window.show();
        return typeWords(window.findChild<QLineEdit *>(QStringLiteral("locedit")),
                         window.findChild<QTableView *>(QStringLiteral("spgrid")), typed, 60);
    };
    const QVector<double> onServer = typeInto(chainStation);
    const QVector<double> onFile = typeInto(fileStation);
    report(QStringLiteral("pg.catalogue.keystroke.max.1m"), maximum(onServer), maximum(onFile), QStringLiteral("ms"));
    report(QStringLiteral("pg.catalogue.keystroke.p95.1m"), percentile95(onServer), percentile95(onFile), QStringLiteral("ms"));
}

} // namespace

void benchPostgres()
{
    const QString server = qEnvironmentVariable("BQ_PG_CONNECTION");
    if (server.isEmpty()) {
        QTextStream(stderr) << "bq-bench postgresql: not measured: BQ_PG_CONNECTION names no server "
                               "(eval \"$(scripts/start-postgres.sh)\" starts one)\n";
        return;
    }
    benchServerImport(server);
    const Size m1{QStringLiteral("1m"), 1000000};
    auto station = connect(catalogueFor(m1));
    PostgresDatabase db(server);
    copyCatalogue(db, station->database(), m1.goods);
    benchServerScan(server, catalogueFor(m1), m1.goods);
    benchServerSearch(server, catalogueFor(m1), m1.goods);
    benchServerCatalogue(server, catalogueFor(m1), m1.goods);
    benchStations(server, catalogueFor(m1), m1.goods);
}
