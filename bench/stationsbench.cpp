// 500 stations of a chain following one catalogue on the server while an editor changes 100
// prices a minute: each station pulls as its link does (a session opened, the catalogue
// checked, the changes after its last number applied to its copy in its own file, the
// session closed) every 30 s, the stations spread over the interval. Every change's time on
// each station, from its commit on the server to the copy holding it, is against its bound:
// the interval and one pull. The server's share of the machine's processors is reported.
#include "benchgroups.h"
#include "benchsupport.h"
#include "cataloguecopy.h"
#include "cataloguesync.h"
#include "pullschedule.h"
#include "engineerror.h"
#include "postgres.h"
#include "servercatalogue.h"
#include "sqlite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThread>
#include <atomic>
#include <random>
#include <unistd.h>

namespace {

using namespace Bench;

const int stationCount = 500;
const int goods = 2000;
const int seconds = 150;
const int workers = 16;

// Processor seconds of the server: the postmaster, its live sessions and those it reaped.
double serverCpuSeconds()
{
    QFile pidFile(qEnvironmentVariable("BQ_PG_DIR") + QStringLiteral("/data/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray postmaster = pidFile.readLine().trimmed();
    const double tick = double(sysconf(_SC_CLK_TCK));
    const auto fields = [](const QString &pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return QList<QByteArray>();
        const QByteArray text = stat.readAll();
        return text.mid(text.lastIndexOf(')') + 2).split(' ');   // from the state on
    };
    double total = 0;
    const QList<QByteArray> own = fields(QString::fromLatin1(postmaster));
    if (own.size() > 14)
        total += (own.at(11).toDouble() + own.at(12).toDouble() + own.at(13).toDouble() + own.at(14).toDouble()) / tick;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QList<QByteArray> child = fields(pid);
        if (child.size() > 12 && child.at(1) == postmaster)
            total += (child.at(11).toDouble() + child.at(12).toDouble()) / tick;
    }
    return total;
}

struct Results {
    QMutex lock;
    QVector<double> latencies;   // s, of every change on every station
    QVector<double> pulls;       // s
    int errors = 0;
    QString firstError;
};

} // namespace

void benchStations(const QString &server)
{
    const QString catalogue = Bench::serverDatabase(server, QStringLiteral("bq_bench_stations"), true);
    PostgresDatabase editor(catalogue);
    createServerCatalogue(editor);
    editor.exec(QStringLiteral("INSERT INTO sp (药品编号, 药品全名, 售价) SELECT 'S' || n, '商品' || n, n FROM generate_series(1, %1) n").arg(goods));
    const QString catalogueId = requireServerCatalogue(editor).id;

    // One station copied, then its file for every station.
    const QString first = serverStation(QStringLiteral("stations/0"), catalogue);
    {
        SqliteDatabase file(first + QStringLiteral("trfp.mdb"), SqliteDatabase::Access::ReadWrite);
        CatalogueCopy copy(file);
        PullPace pace;
        syncCatalogueCopy(copy, editor, requireServerCatalogue(editor), pace);
        file.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QStringList files{first + QStringLiteral("trfp.mdb")};
    for (int s = 1; s < stationCount; ++s) {
        const QString folder = emptyDatabase(QStringLiteral("stations/%1").arg(s));
        QFile::remove(folder + QStringLiteral("trfp.mdb"));
        QFile::copy(files.first(), folder + QStringLiteral("trfp.mdb"));
        files << folder + QStringLiteral("trfp.mdb");
    }

    QElapsedTimer clock;
    clock.start();
    QMutex committedLock;
    QHash<qint64, double> committedAt;   // change number -> s since the start
    Results results;
    QVector<double> nextPull(stationCount);
    std::mt19937 random(11);
    for (double &due : nextPull)
        due = double(random() % 30000) / 1000;
    QMutex queue;
    std::atomic<bool> over = false;
    const double cpuBefore = serverCpuSeconds();

    const auto station = [&](int s) {
        QElapsedTimer pull;
        pull.start();
        try {
            PostgresDatabase db(catalogue);
            requireServerCatalogue(db);
            SqliteDatabase file(files.at(s), SqliteDatabase::Access::ReadWrite);
            CatalogueCopy copy(file);
            QVector<qint64> numbers;
            for (qint64 after = copy.state()->pulledUpTo;;) {
                const QVector<CatalogueRow> batch = ChainServer::changesAfter(db, after, 2000);
                if (batch.isEmpty())
                    break;
                after = batch.last().change;
                copy.apply(batch, after);
                for (const CatalogueRow &row : batch)
                    numbers << row.change;
                if (batch.size() < 2000)
                    break;
            }
            const double now = msSince(clock) / 1000;
            QMutexLocker committed(&committedLock);
            QMutexLocker locked(&results.lock);
            for (const qint64 number : std::as_const(numbers))
                if (committedAt.contains(number))
                    results.latencies << now - committedAt.value(number);
            results.pulls << msSince(pull) / 1000;
        } catch (const EngineError &e) {
            QMutexLocker locked(&results.lock);
            if (results.errors++ == 0)
                results.firstError = e.text();
        }
    };
    std::vector<std::unique_ptr<QThread>> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back(QThread::create([&] {
            while (!over) {
                int due = -1;
                {
                    QMutexLocker locked(&queue);
                    const double now = msSince(clock) / 1000;
                    for (int s = 0; s < stationCount; ++s)
                        if (nextPull[s] <= now && (due < 0 || nextPull[s] < nextPull[due]))
                            due = s;
                    if (due >= 0)
                        nextPull[due] += PullSchedule::pullEveryMs / 1000.0;
                }
                if (due < 0)
                    QThread::msleep(20);
                else
                    station(due);
            }
        }));
        threads.back()->start();
    }
    // The editor: 100 prices a minute, one at a time, each numbered as it commits.
    for (int change = 0; msSince(clock) < (seconds - 31) * 1000.0; ++change) {
        PostgresStatement price(editor, QStringLiteral("UPDATE sp SET 售价 = 售价 + 1 WHERE 编号 = $1 RETURNING change_no"), 1);
        price.bind(1, qint64(random() % goods) + 1);
        price.step();
        QMutexLocker committed(&committedLock);
        committedAt.insert(price.column(0).toLongLong(), msSince(clock) / 1000);
        committed.unlock();
        QThread::msleep(600);
    }
    QThread::msleep(31000);   // every station pulls once more after the last change
    over = true;
    for (auto &thread : threads)
        thread->wait();
    const double wall = msSince(clock) / 1000;
    const double cpuAfter = serverCpuSeconds();
    const double cpu = cpuBefore < 0 || cpuAfter < 0 ? -1 : cpuAfter - cpuBefore;   // -1: the server's processes unknown

    // Every copy ends as the server's catalogue.
    PostgresStatement sum(editor, QStringLiteral("SELECT sum(售价) FROM sp"), 0);
    sum.step();
    int behind = 0;
    for (const QString &file : std::as_const(files)) {
        SqliteDatabase copy(file, SqliteDatabase::Access::ReadOnly);
        SqliteStatement copySum(copy, QStringLiteral("SELECT sum(售价) FROM sp"));
        copySum.step();
        behind += copySum.column(0).toDouble() != sum.column(0).toDouble();
    }
    const double bound = PullSchedule::pullEveryMs / 1000.0 + maximum(results.pulls);
    out() << "stations: " << stationCount << " stations, " << committedAt.size() << " changes, " << results.latencies.size()
          << " arrivals, " << results.pulls.size() << " pulls (p95 " << percentile95(results.pulls) * 1000 << " ms), "
          << results.errors << " errors" << (results.firstError.isEmpty() ? QString() : QStringLiteral(" (") + results.firstError + QLatin1Char(')'))
          << ", " << behind << " copies behind at the end, server " << (cpu < 0 ? QStringLiteral("n/a") : QString::number(cpu, 'f', 1))
          << " s of processor in " << wall << " s\n";
    report(QStringLiteral("chain.stations.500.p95"), percentile95(results.latencies), bound, QStringLiteral("s"));
    report(QStringLiteral("chain.stations.500.max"), maximum(results.latencies), bound, QStringLiteral("s"));
    if (cpu >= 0)
        report(QStringLiteral("chain.stations.500.server.cpu"), 100 * cpu / wall / QThread::idealThreadCount(), 100,
               QStringLiteral("% of the processors"));
}
