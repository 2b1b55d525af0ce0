// Stations of a chain at work together: each scans goods into its own print list and types
// into the pick list's search, for a minute, all at once. Beside it the same stations sharing
// one database file, as shops share a catalogue without a server.
#include "benchgroups.h"
#include "benchsupport.h"
#include "cataloguegenerator.h"
#include "connection.h"
#include "engineerror.h"
#include "picklist.h"
#include "printlist.h"
#include "query.h"
#include "scanrig.h"
#include "sqlite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <random>

namespace {

using namespace Bench;

struct Tally {
    QVector<double> times;   // of every scan and keystroke
    int scans = 0;           // that reached the print list
    int errors = 0;
    QString firstError;
    int listed = -1;         // copies in the print list at the end
};

// One station's work until `end`: a scan, then a keystroke of the search, in turn.
Tally work(const QString &folder, int goods, quint32 seed, const QElapsedTimer &clock, qint64 endMs)
{
    Tally tally;
    try {
        auto cnn = connect(folder);
        Query bqqry(*cnn), wzdqry(*cnn);
        bqqry.setSql(printListViewSql());
        wzdqry.setSql(notFoundViewSql());
        bqqry.open();
        wzdqry.open();
        BenchWindow window;
        PrintList list(*cnn, bqqry, wzdqry, window);
        PickList pickList(*cnn);
        CatalogueGenerator generator;
        std::mt19937 random(seed);
        const QStringList typed = keystrokes(goods, 20, seed);
        for (int i = 0; clock.elapsed() < endMs; ++i) {
            QElapsedTimer timer;
            timer.start();
            try {
                if (i % 2 == 0) {
                    window.lcp = generator.goods(int(random() % quint32(goods)) + 1).barcode;
                    list.AddFromScanBox();
                    ++tally.scans;
                } else {
                    pickList.search(typed.at((i / 2) % typed.size()));
                }
            } catch (const EngineError &e) {
                if (tally.errors++ == 0)
                    tally.firstError = e.text();
            }
            tally.times << msSince(timer);
        }
        Query copies(*cnn);
        copies.setSql(QStringLiteral("select sum(份数) as n from bqdy"));
        copies.open();
        tally.listed = copies.value(QStringLiteral("n")).toInt();
    } catch (const EngineError &e) {
        ++tally.errors;
        tally.firstError = e.text();
    }
    return tally;
}

// Runs the stations on their folders together; prints what went wrong. Returns the p95 of
// every scan and keystroke.
double runStations(const QString &label, const QStringList &folders, int goods, int seconds, bool oneList)
{
    QVector<Tally> tallies(folders.size());
    QElapsedTimer clock;
    clock.start();
    // Threads of Qt's: the stations' queries and pick lists keep timers.
    std::vector<std::unique_ptr<QThread>> stations;
    for (int s = 0; s < folders.size(); ++s) {
        stations.emplace_back(QThread::create([&, s] { tallies[s] = work(folders.at(s), goods, quint32(100 + s), clock, seconds * 1000LL); }));
        stations.back()->start();
    }
    for (auto &station : stations)
        station->wait();

    QVector<double> times;
    int scans = 0, errors = 0, listed = 0;
    for (const Tally &tally : std::as_const(tallies)) {
        times += tally.times;
        scans += tally.scans;
        errors += tally.errors;
        if (!tally.firstError.isEmpty())
            out() << label << ": " << tally.firstError << "\n";
        listed = oneList ? qMax(listed, tally.listed) : listed + tally.listed;
    }
    out() << label << ": " << times.size() << " scans and keystrokes, " << errors << " errors, "
          << scans - listed << " scans not in the print lists\n";
    return percentile95(times);
}

} // namespace

void benchStations(const QString &serverInfo, const QString &catalogueFolder, int goods)
{
    const int stations = 20;
    const int seconds = 60;
    QStringList onServer;
    for (int s = 0; s < stations; ++s)
        onServer << serverStation(QStringLiteral("station-%1").arg(s + 1), serverInfo);
    const QString shared = emptyDatabase(QStringLiteral("stations-shared"));
    SqliteDatabase(catalogueFolder + QStringLiteral("trfp.mdb"), SqliteDatabase::Access::ReadWrite)
        .exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));   // the whole catalogue in the file copied
    QFile::remove(shared + QStringLiteral("trfp.mdb"));
    if (!QFile::copy(catalogueFolder + QStringLiteral("trfp.mdb"), shared + QStringLiteral("trfp.mdb")))
        throw EngineError(QStringLiteral("cannot copy the catalogue for the shared file"));
    // Its print list starts empty, as every station's on the server does.
    SqliteDatabase(shared + QStringLiteral("trfp.mdb"), SqliteDatabase::Access::ReadWrite)
        .exec(QStringLiteral("DELETE FROM bqdy; DELETE FROM wzdsp"));

    const double server = runStations(QStringLiteral("server"), onServer, goods, seconds, false);
    const double file = runStations(QStringLiteral("one shared file"), QStringList(stations, shared), goods, seconds, true);
    report(QStringLiteral("pg.stations.20.p95"), server, file, QStringLiteral("ms"));
}
