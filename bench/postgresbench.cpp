// The goods catalogue on a PostgreSQL server (BQ_PG_CONNECTION, as scripts/start-postgres.sh
// prints it) at 1M goods: a scan and a keystroke of the pick list's search, each beside the
// same work on the station's own SQLite file in the same run. The server's catalogue is
// copied from the generated 1M file once and kept while it holds as many goods. The goods
// import into a catalogue on the server is measured first (importbench.cpp).
#include "benchgroups.h"
#include "benchsupport.h"
#include "cataloguegenerator.h"
#include "catalogueload.h"
#include "connection.h"
#include "goodssearch.h"
#include "jetdialect.h"
#include "picklist.h"
#include "postgres.h"
#include "scanrig.h"
#include "servercatalogue.h"
#include "servergoodssearch.h"
#include "sqlite.h"

#include <QElapsedTimer>
#include <QVariantMap>
#include <random>

namespace {

using namespace Bench;

const int firstScreenRows = 64;   // the pick list's first screen

// Runs a statement of the program on the server, its values bound by name; reads every row.
int runOnServer(PostgresDatabase &db, const QString &jetSql, const QVariantMap &values)
{
    const PostgresSql sql = translateJetSqlForPostgres(jetSql);
    PostgresStatement statement(db, sql.sql, int(sql.parameters.size()));
    for (int i = 0; i < sql.parameters.size(); ++i)
        statement.bind(i + 1, values.value(sql.parameters.at(i)));
    int rows = 0;
    while (statement.step())
        ++rows;
    return rows;
}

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

template <typename Run>
double timed(Run run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return msSince(timer);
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

// A keystroke of the pick list's search: its first screen of goods in code order, beside
// the program's own pick list on the file.
void benchServerSearch(PostgresDatabase &server, Connection &station, int goods)
{
    const QStringList texts = keystrokes(goods, 40, 11);
    PickList pickList(station);
    QVector<double> times, onFile;
    QString slowest;
    for (const QString &text : texts) {
        const ServerGoodsSearch onServer(text, printListSearchFields());
        const GoodsSearch &search = onServer.search();
        const QVariantMap values{{QStringLiteral("p"), search.likePattern()}, {QStringLiteral("r"), search.plainRun()},
                                 {QStringLiteral("walk"), onServer.walkedRowsForFirstScreen()},
                                 {QStringLiteral("n"), firstScreenRows}};
        times << timed([&] { runOnServer(server, onServer.firstScreenSql(), values); });
        if (times.last() >= maximum(times))
            slowest = text;
        onFile << timed([&] { pickList.search(text); });
    }
    out() << "slowest keystroke on the server: " << slowest << "\n";
    report(QStringLiteral("pg.search.keystroke.max.1m"), maximum(times), maximum(onFile), QStringLiteral("ms"));
    report(QStringLiteral("pg.search.keystroke.p95.1m"), percentile95(times), percentile95(onFile), QStringLiteral("ms"));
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
    benchServerSearch(db, *station, m1.goods);
    benchStations(server, catalogueFor(m1), m1.goods);
}
