// 500 stations of a chain following one catalogue of 100,000 goods as shops run them: each
// reaches the server over TLS with a password, as an account of the station role (BQ_PG_TLS,
// as scripts/start-postgres.sh --tls prints it), 20 stations to an account as in a shop, and
// pulls as its link does (a session opened, the catalogue checked, the changes after its
// last number applied to its copy in its own file, the session closed) when its
// PullSchedule says, while an editor changes 100 prices a minute. Every change's time on each
// station, from its commit on the server to the copy holding it, is against its bound: the
// interval and one pull. Then head office's server goes away for 2 minutes
// (scripts/outage-postgres.sh), twice: with the stations retrying every 5 s and pulling every
// 30 s sharp, as the program did, and with their PullSchedule. Each time: the connections a
// second the stations make at the server once it is back, at their peak, and the time from
// its return until every station holds the change made as it went away. The server's share of the
// machine's processors before the outages is reported.
//
// Each station's file holds the state of its copy without its goods (500 copies of 100,000
// goods would take some 20 GB of disk): a change is written into a copy by its key either way.
#include "benchgroups.h"
#include "benchsupport.h"
#include "cataloguecopy.h"
#include "cataloguesync.h"
#include "chainserver.h"
#include "connection.h"
#include "engineerror.h"
#include "postgres.h"
#include "pullschedule.h"
#include "servercatalogue.h"
#include "sqlite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <random>
#include <unistd.h>

namespace {

using namespace Bench;

const int stationCount = 500;
const int stationsPerAccount = 20;
const int goods = 100000;
const int steadySeconds = 150;
const int outageSeconds = 120;
const int workers = 64;
const QString database = QStringLiteral("bq_bench_stations");
const QString password = QStringLiteral("bench-station");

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

// How a station's next pull is timed: as the program does now, or as it did (a pull every
// 30 s sharp, a retry every 5 s).
enum class Timing { Program, Fixed };

struct Station {
    QString file;
    QString connectionInfo;
    PullSchedule schedule;
    PullPace pace;
    double due = 0;       // s since the start
    qint64 held = 0;      // the change number its copy holds
};

// The stations, their pulls on a pool of threads, and what they saw.
class Chain {
public:
    Chain(QVector<Station> stations, QElapsedTimer &clock) : m_stations(std::move(stations)), m_clock(clock) {}

    void start()
    {
        for (int w = 0; w < workers; ++w) {
            m_threads.emplace_back(QThread::create([this] { work(); }));
            m_threads.back()->start();
        }
    }
    void stop()
    {
        m_over = true;
        for (auto &thread : m_threads)
            thread->wait();
    }

    void setTiming(Timing timing)
    {
        QMutexLocker locked(&m_lock);
        m_timing = timing;
        for (Station &station : m_stations)
            station.schedule = PullSchedule(quint32(&station - m_stations.data()));
    }
    void committed(qint64 change, double at)
    {
        QMutexLocker locked(&m_lock);
        m_committedAt.insert(change, at);
    }
    // The first moment every station held `change`; negative while one does not.
    double allHeld(qint64 change)
    {
        QMutexLocker locked(&m_lock);
        for (const Station &station : std::as_const(m_stations))
            if (station.held < change)
                return -1;
        return m_heldAt.value(change, -1);
    }
    // Connections the stations began in each second since the start.
    QVector<int> attempts()
    {
        QMutexLocker locked(&m_lock);
        return m_attempts;
    }
    // What the pulls saw so far: each change's time to each station, each pull's time (s),
    // and the errors, the first of them told.
    struct Seen {
        QVector<double> latencies, pulls;
        int errors = 0;
        QString firstError;
    };
    Seen seen()
    {
        QMutexLocker locked(&m_lock);
        return m_seen;
    }

private:
    double now() const { return msSince(m_clock) / 1000; }

    void work()
    {
        while (!m_over) {
            int due = -1;
            Timing timing;
            {
                QMutexLocker locked(&m_lock);
                timing = m_timing;
                for (int s = 0; s < m_stations.size(); ++s)
                    if (m_stations[s].due <= now() && (due < 0 || m_stations[s].due < m_stations[due].due))
                        due = s;
                if (due >= 0)
                    m_stations[due].due = std::numeric_limits<double>::max();   // its pull is under way
            }
            if (due < 0)
                QThread::msleep(10);
            else
                pull(m_stations[due], timing);
        }
    }

    void pull(Station &station, Timing timing)
    {
        const double began = now();
        {
            QMutexLocker locked(&m_lock);
            const int second = int(began);
            if (m_attempts.size() <= second)
                m_attempts.resize(second + 1);
            ++m_attempts[second];
        }
        try {
            PostgresDatabase db(station.connectionInfo);
            const ServerCatalogue catalogue = requireServerCatalogue(db);
            SqliteDatabase file(station.file, SqliteDatabase::Access::ReadWrite);
            CatalogueCopy copy(file);
            const qint64 before = copy.state()->pulledUpTo;
            syncCatalogueCopy(copy, db, catalogue, station.pace);
            const qint64 after = copy.state()->pulledUpTo;
            const double ended = now();
            QMutexLocker locked(&m_lock);
            for (auto it = m_committedAt.lowerBound(before + 1); it != m_committedAt.end() && it.key() <= after; ++it) {
                m_seen.latencies << ended - it.value();
                if (!m_heldAt.contains(it.key()) || m_heldAt.value(it.key()) < ended)
                    m_heldAt.insert(it.key(), ended);
            }
            m_seen.pulls << ended - began;
            station.held = after;
            station.due = ended + (timing == Timing::Program ? station.schedule.afterPull() : PullSchedule::pullEveryMs) / 1000.0;
        } catch (const EngineError &e) {
            QMutexLocker locked(&m_lock);
            if (m_seen.errors++ == 0)
                m_seen.firstError = e.text();
            station.due = now() + (timing == Timing::Program ? station.schedule.afterFailure() : PullSchedule::firstRetryMs) / 1000.0;
        }
    }

    QVector<Station> m_stations;
    QElapsedTimer &m_clock;
    QMutex m_lock;
    Timing m_timing = Timing::Program;
    QMap<qint64, double> m_committedAt;   // change number -> s since the start
    QHash<qint64, double> m_heldAt;       // ... -> when the last station took it
    QVector<int> m_attempts;
    Seen m_seen;
    std::atomic<bool> m_over = false;
    std::vector<std::unique_ptr<QThread>> m_threads;
};

// One price changed, numbered as it commits; returns its change number.
qint64 changePrice(PostgresDatabase &editor, qint64 goodsNumber)
{
    PostgresStatement price(editor, QStringLiteral("UPDATE sp SET 售价 = 售价 + 1 WHERE 编号 = $1 RETURNING change_no"), 1);
    price.bind(1, goodsNumber);
    price.step();
    return price.column(0).toLongLong();
}

struct Outage {
    int peak = 0;              // connections a second at the server once it was back
    double current = -1;       // s from its return until every station held a change made before
    int attemptsAway = 0;      // connections tried while it was away
};

// A change, and at once the server away for two minutes; then until every station holds
// the change: is as current as the server. (A change made once the server is back would
// miss the stations that pulled in the moment before it, until their next pull.)
Outage outage(Chain &chain, const QString &catalogue, QElapsedTimer &clock)
{
    Outage seen;
    qint64 change = 0;
    {
        PostgresDatabase editor(catalogue);
        change = changePrice(editor, 1);
        chain.committed(change, msSince(clock) / 1000);
    }
    const int away = int(msSince(clock) / 1000);
    QProcess server;
    server.start(QStringLiteral(BQ_OUTAGE_SCRIPT), {qEnvironmentVariable("BQ_PG_DIR"), QString::number(outageSeconds)});
    if (!server.waitForFinished((outageSeconds + 120) * 1000) || server.exitCode() != 0)
        throw EngineError(QStringLiteral("服务器没有重新启动：%1").arg(QString::fromUtf8(server.readAllStandardError())));
    const double back = msSince(clock) / 1000;
    QElapsedTimer waited;
    waited.start();
    while (chain.allHeld(change) < 0) {
        if (waited.elapsed() > 600000)
            throw EngineError(QStringLiteral("有门店十分钟后还没有取得修改"));
        QThread::msleep(200);
    }
    seen.current = chain.allHeld(change) - back;
    QThread::msleep(5000);   // the seconds after the last station, in the count
    const QVector<int> attempts = chain.attempts();
    for (int second = away; second < attempts.size(); ++second) {
        if (second < int(back))
            seen.attemptsAway += attempts.at(second);
        else
            seen.peak = qMax(seen.peak, attempts.at(second));
    }
    return seen;
}

// The station role's accounts, each with the password the stations' password file holds.
QStringList stationAccounts(PostgresDatabase &admin, const QString &role)
{
    QStringList accounts;
    for (int a = 0; a < stationCount / stationsPerAccount; ++a) {
        const QString account = QStringLiteral("bench_shop%1").arg(a, 2, 10, QLatin1Char('0'));
        admin.exec(QStringLiteral("DO $$ BEGIN CREATE ROLE %1 LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$;"
                                  "ALTER ROLE %1 PASSWORD '%2'; GRANT %3 TO %1")
                       .arg(account, password, role));
        accounts << account;
    }
    return accounts;
}

} // namespace

void benchStations(const QString &server, const QString &tls)
{
    const QString catalogue = serverDatabase(server, database, false);
    {
        auto file = connect(catalogueFor({QStringLiteral("100k"), goods}));
        loadServerCatalogue(catalogue, file->database(), goods);
    }
    PostgresDatabase editor(catalogue);
    const QStringList accounts = stationAccounts(editor, catalogueRoles(database).station);
    createServerCatalogue(editor);   // again: the accounts get their connection limit
    const ServerCatalogue held = requireServerCatalogue(editor);
    const qint64 latest = ChainServer::latestChange(editor);

    QTemporaryDir passwords;
    QFile passwordFile(passwords.filePath(QStringLiteral("pgpass")));
    if (!passwordFile.open(QIODevice::WriteOnly))
        throw EngineError(passwordFile.errorString());
    passwordFile.write(QStringLiteral("*:*:%1:*:%2\n").arg(database, password).toUtf8());
    passwordFile.close();
    passwordFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qputenv("PGPASSFILE", passwordFile.fileName().toUtf8());

    // One station's file holding the state of a copy, then its file for every station.
    const QString first = emptyDatabase(QStringLiteral("stations/0")) + QStringLiteral("trfp.mdb");
    {
        SqliteDatabase file(first, SqliteDatabase::Access::ReadWrite);
        CatalogueCopy copy(file);
        SqliteStatement state(file, QStringLiteral("INSERT INTO catalogue_copy (catalogue_id, pulled_up_to) VALUES (?1, ?2)"));
        state.bind(1, held.id);
        state.bind(2, latest);
        state.step();
        file.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QVector<Station> stations(stationCount);
    std::mt19937 random(11);
    for (int s = 0; s < stationCount; ++s) {
        Station &station = stations[s];
        station.file = first;
        if (s > 0) {
            station.file = emptyDatabase(QStringLiteral("stations/%1").arg(s)) + QStringLiteral("trfp.mdb");
            QFile::remove(station.file);
            QFile::copy(first, station.file);
        }
        station.connectionInfo = tls + QStringLiteral(" dbname=%1 user=%2").arg(database, accounts.at(s / stationsPerAccount));
        station.due = double(random() % 30000) / 1000;
        station.held = latest;
    }

    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = serverCpuSeconds();
    Chain chain(stations, clock);
    chain.start();
    // The editor: 100 prices a minute, one at a time, each numbered as it commits.
    while (msSince(clock) < (steadySeconds - 37) * 1000.0) {
        chain.committed(changePrice(editor, qint64(random() % goods) + 1), msSince(clock) / 1000);
        QThread::msleep(600);
    }
    QThread::msleep(37000);   // every station pulls once more after the last change
    const Chain::Seen steady = chain.seen();   // the server is away on purpose after this
    const double steadyWall = msSince(clock) / 1000;
    const double cpuAfter = serverCpuSeconds();   // a server started again counts anew
    const double cpu = cpuBefore < 0 || cpuAfter < 0 ? -1 : cpuAfter - cpuBefore;   // -1: the server's processes unknown
    const double bound = PullSchedule::pullEveryMs * 1.2 / 1000 + maximum(steady.pulls);

    chain.setTiming(Timing::Fixed);
    QThread::msleep(40000);   // the stations settle into the old timing
    const Outage before = outage(chain, catalogue, clock);
    chain.setTiming(Timing::Program);
    QThread::msleep(40000);
    const Outage now = outage(chain, catalogue, clock);
    chain.stop();

    out() << "stations: " << stationCount << " stations over TLS with passwords, " << accounts.size() << " accounts, " << goods
          << " goods, " << steady.latencies.size() << " arrivals, " << steady.pulls.size() << " pulls (p95 "
          << percentile95(steady.pulls) * 1000 << " ms), " << steady.errors << " errors before the outages"
          << (steady.firstError.isEmpty() ? QString() : QStringLiteral(" (") + steady.firstError + QLatin1Char(')'))
          << "; during the outages " << before.attemptsAway << " connections tried as the program did, " << now.attemptsAway
          << " as it does; server " << (cpu < 0 ? QStringLiteral("n/a") : QString::number(cpu, 'f', 1)) << " s of processor in the "
          << steadyWall << " s before them\n";
    report(QStringLiteral("chain.stations.500.p95"), percentile95(steady.latencies), bound, QStringLiteral("s"));
    report(QStringLiteral("chain.stations.500.max"), maximum(steady.latencies), bound, QStringLiteral("s"));
    report(QStringLiteral("chain.stations.500.storm.peak"), now.peak, before.peak, QStringLiteral("connections/s"));
    report(QStringLiteral("chain.stations.500.storm.current"), now.current, before.current, QStringLiteral("s"));
    if (cpu >= 0)
        report(QStringLiteral("chain.stations.500.server.cpu"), 100 * cpu / steadyWall / QThread::idealThreadCount(), 100,
               QStringLiteral("% of the processors"));
}
