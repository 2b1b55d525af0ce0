/*
 * Shared helpers for the bq-bench groups: they print figure lines on a flushed stdout stream,
 * measure wall time, processor time and peak memory, build or reuse catalogue folders under
 * ./bench-data and PostgreSQL databases, and drive a search box and a grid as an operator's keys
 * would. Catalogue folders and workbooks are made once and then reused while their file exists,
 * while emptyDatabase wipes its folder on every call. words and keystrokes draw goods from
 * CatalogueGenerator with a given seed, so one seed yields the same texts each run. typeWords
 * feeds its key times to the percentile helpers, threadCpuMs and longestPauseMs.
 */
#include "benchsupport.h"

#include "catalogueload.h"
#include "cataloguelocation.h"

#include "cataloguegenerator.h"
#include "connection.h"
#include "connectionstring.h"
#include "deliveredfiles.h"
#include "chainserver.h"
#include "engineerror.h"
#include "postgres.h"
#include "servercatalogue.h"
#include "sqlite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMultiMap>
#include <QProcess>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <random>
#include <sys/resource.h>
#include <time.h>

namespace Bench {

QTextStream &out()
{
    // Made on the first call and shared by every caller, so report and the groups write to one
    // stream in one order.
    static QTextStream stream(stdout);
    return stream;
}

void report(const QString &name, double value, double baseline, const QString &unit)
{
    // Memory is shown in whole MiB and other units to two places. The ratio is baseline over
    // value: a value of 4 ms against a baseline of 12 ms prints x3.0, and a value of 0 prints x0.0
    // without dividing by it.
    const int decimals = unit == QLatin1String("MiB") ? 0 : 2;
    out() << name << ": " << QString::number(value, 'f', decimals) << ' ' << unit << " (baseline "
          << QString::number(baseline, 'f', decimals) << ' ' << unit << ", x"
          << QString::number(value > 0 ? baseline / value : 0, 'f', 1) << ")\n";
    // Flushed at once so each figure line is out before anything the benchmark writes to stderr
    // next.
    out().flush();
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double percentile95(QVector<double> values)
{
    // The parameter taken by value is what gets sorted, so the caller's vector keeps its order. An
    // empty vector gives 0.
    std::sort(values.begin(), values.end());
    // The index is int(n*0.95), capped at n-1. With 100 values it is 95, the 96th smallest; with
    // 10 values it is int(9.5)=9, the largest.
    return values.isEmpty() ? 0 : values.at(qMin(int(values.size()) - 1, int(values.size() * 0.95)));
}

double percentile99(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    // With fewer than 100 values, int(n*0.99) lands on n-1, so this gives the maximum: 50 values
    // give index 49.
    return values.isEmpty() ? 0 : values.at(qMin(int(values.size()) - 1, int(values.size() * 0.99)));
}

double maximum(const QVector<double> &values)
{
    // An empty vector gives 0, as the percentiles do.
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

namespace {

double cpuMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Measures processor time on the chosen clock across job, not wall time, so a job that sleeps or
// waits adds little.
double workMs(clockid_t clock, const std::function<void()> &job)
{
    const double before = cpuMs(clock);
    job();
    return cpuMs(clock) - before;
}

} // namespace

double threadCpuMs()
{
    return cpuMs(CLOCK_THREAD_CPUTIME_ID);
}

double longestPauseMs(int ms)
{
    QElapsedTimer timer;
    timer.start();
    qint64 last = 0, longest = 0;
    // Spins until ms have passed, reading the timer on each turn. The gap between two consecutive
    // readings is time the loop did not run, and the largest gap is kept; the first gap is
    // measured from 0, just after start.
    for (qint64 now = 0; now < qint64(ms) * 1000000; now = timer.nsecsElapsed()) {
        longest = qMax(longest, now - last);
        last = now;
    }
    return longest / 1e6;
}

double peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The VmHWM line reads like "VmHWM:   204800 kB". The text after the label, trimmed and cut at
    // its first space, is the kB figure, so 204800 / 1024 gives 200 MiB. With no readable file or
    // no such line the result is 0.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

double childrenPeakMiB()
{
    rusage usage{};
    // RUSAGE_CHILDREN covers only children already waited for, and ru_maxrss is the largest of
    // their peaks, in kilobytes on Linux, hence the division by 1024.
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024.0;
}

QString fillCatalogue(const QString &folder, int goods)
{
    // The folder and the delivered files are made first so the connection below has a database to
    // open.
    QDir().mkpath(folder);
    DeliveredFiles::createMissing(folder);
    const QString programDir = QDir(folder).absolutePath() + QLatin1Char('/');
    Connection connection;
    connection.setConnectionString(mainConnectionString(programDir));
    connection.open();
    // New goods are numbered after the rows sp already holds: with 1,000 rows, the first new goods
    // is number 1001. The inner scope ends the count statement before the inserts begin.
    int first = 1;
    {
        SqliteStatement count(connection.database(), QStringLiteral("SELECT count(*) FROM sp"));
        count.step();
        first += count.column(0).toInt();
    }
    CatalogueGenerator generator;
    // Goods go in chunks of at most 50,000, each chunk its own transaction in fill. For example,
    // 120,000 goods starting at 1 go in as 1–50,000, 50,001–100,000 and 100,001–120,000.
    for (int n = first; n < first + goods; n += 50000)
        generator.fill(connection.database(), n, qMin(50000, first + goods - n));
    // A TRUNCATE checkpoint moves the write-ahead log into the database file and empties the log,
    // so the database file holds every row once this returns.
    connection.database().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return programDir;
}

QString catalogueFor(const Size &size)
{
    const QString folder = QDir::current().filePath(QStringLiteral("bench-data/") + size.name);
    // Only the existence of trfp.mdb decides reuse. A folder already generated is returned as it
    // stands, and its goods count is not checked.
    if (QFile::exists(QDir(folder).filePath(QStringLiteral("trfp.mdb"))))
        return QDir(folder).absolutePath() + QLatin1Char('/');
    QTextStream(stderr) << "generating a catalogue of " << size.goods << " goods in " << folder << " ...\n";
    return fillCatalogue(folder, size.goods);
}

QString emptyDatabase(const QString &name)
{
    QDir folder(QDir::current().filePath(QStringLiteral("bench-data/") + name));
    // The folder is wiped before being made again, so each call starts from the delivered files
    // alone.
    folder.removeRecursively();
    QDir().mkpath(folder.path());
    DeliveredFiles::createMissing(folder.path());
    return folder.absolutePath() + QLatin1Char('/');
}

QString serverStation(const QString &name, const QString &server)
{
    const QString folder = emptyDatabase(name);
    SqliteDatabase file(folder + QStringLiteral("trfp.mdb"), SqliteDatabase::Access::ReadWrite);
    CatalogueLocation::write(file, server);
    return folder;
}

QString serverDatabase(const QString &server, const QString &database, bool afresh)
{
    PostgresDatabase admin(server);
    // WITH (FORCE) drops the database even while other sessions are connected to it.
    if (afresh)
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
    PostgresStatement exists(admin, QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = $1"), 1);
    exists.bind(1, database);
    exists.step();
    // The database is created only when pg_database has no row by that name, so a kept database
    // and its tables last across runs unless afresh is set.
    if (exists.column(0).toLongLong() == 0)
        admin.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'").arg(database));
    return server + QStringLiteral(" dbname=") + database;   // a keyword given again overrides the first
}

QString givenServer(const QString &group, const char *variable)
{
    const QString server = qEnvironmentVariable(variable);
    if (server.isEmpty())
        QTextStream(stderr) << "bq-bench " << group << ": not measured: " << variable << " names no server (eval \"$(scripts/start-postgres.sh"
                            << (qstrcmp(variable, "BQ_PG_TLS") == 0 ? " --tls" : "") << ")\" starts one)\n";
    return server;
}

void loadServerCatalogue(const QString &catalogue, SqliteDatabase &file, int goods)
{
    PostgresDatabase server(catalogue, ServerLimits{5000, 600000});
    // The catalogue schema is made first, so the goods count below has a table to read.
    createServerCatalogue(server);
    // A server that holds exactly `goods` goods is left alone. Any other count, higher or lower,
    // empties sp and loads the file whole.
    if (ChainServer::goodsCount(server) == goods)
        return;
    out() << "loading " << goods << " goods onto the server ...\n";
    out().flush();
    server.exec(QStringLiteral("DELETE FROM sp"));
    loadCatalogueOntoServer(file, server);
    // VACUUM ANALYZE reclaims the deleted rows and refreshes the planner's statistics after the
    // reload.
    server.exec(QStringLiteral("VACUUM ANALYZE sp"));
}

QString generatedWorkbook(int rows, const QString &fileName, const char *script, const QString &option)
{
    const QString path = QDir::current().filePath(QStringLiteral("bench-data/import/") + fileName);
    // As in catalogueFor, an existing file is returned without checking it; a workbook with a
    // different row count needs the old file removed first.
    if (QFile::exists(path))
        return path;
    QDir().mkpath(QFileInfo(path).path());
    QTextStream(stderr) << "writing a workbook of " << rows << " goods to " << path << " ...\n";
    QProcess writer;
    writer.start(QString::fromUtf8(script), {option, QString::number(rows), path});
    // waitForFinished(-1) waits without limit. A failed start, a crash or a nonzero exit throws an
    // EngineError carrying the script's standard error.
    if (!writer.waitForFinished(-1) || writer.exitCode() != 0)
        throw EngineError(QStringLiteral("不能生成测试工作簿：%1").arg(QString::fromUtf8(writer.readAllStandardError())));
    return path;
}

std::unique_ptr<Connection> connect(const QString &folder)
{
    // The caller owns the returned connection, already opened on the folder's main connection
    // string.
    auto connection = std::make_unique<Connection>();
    connection->setConnectionString(mainConnectionString(folder));
    connection->open();
    return connection;
}

QStringList words(int goods, int count, quint32 seed)
{
    // The random picks come from seed and the goods from CatalogueGenerator's default seed, so
    // equal arguments give equal lists. goods is the divisor, so it must be at least 1.
    std::mt19937 random(seed);
    CatalogueGenerator generator;
    QStringList list;
    for (int w = 0; w < count; ++w) {
        const GeneratedGoods g = generator.goods(int(random() % quint32(goods)) + 1);
        const QString fields[] = {g.code, g.barcode, g.name, g.maker, g.specification};
        // w % 5 cycles through the five fields: words 0 to 4 are the code, barcode, name, maker
        // and specification of their goods, and word 7 is a name.
        list << fields[w % 5];
    }
    return list;
}

QStringList keystrokes(int goods, int words, quint32 seed)
{
    QStringList texts;
    for (const QString &word : Bench::words(goods, words, seed))
        for (int length = 1; length <= qMin(13, int(word.size())); ++length)
            texts << word.left(length);
    return texts;
}

double threadWorkMs(const std::function<void()> &job)
{
    return workMs(CLOCK_THREAD_CPUTIME_ID, job);
}

double processWorkMs(const std::function<void()> &job)
{
    // The process clock sums all threads, so work handed to other threads shows here but not in
    // threadWorkMs.
    return workMs(CLOCK_PROCESS_CPUTIME_ID, job);
}

QVector<double> typeWords(QLineEdit *box, QTableView *grid, const QStringList &words, int pauseMs, QVector<double> *work)
{
    QVector<double> times;
    // The grid painted again after each key's pause, its rows already read: what the
    // machine alone adds to painting a screen, the floor under the keys' figures.
    QVector<double> repaints;
    QMultiMap<double, QString> slowest, mostWork;
    // Each key is timed from its event to a forced, synchronous repaint of the grid's viewport, so
    // its figure includes painting the rows that the key changed.
    const auto timedKey = [&](const std::function<void()> &key) {
        const double cpuBefore = threadCpuMs();
        QElapsedTimer timer;
        timer.start();
        key();
        grid->viewport()->repaint();
        times << msSince(timer);
        // The program's own work beside the time: on a loaded machine the rest is waiting.
        const double keyWork = threadCpuMs() - cpuBefore;
        if (work)
            *work << keyWork;
        const QString told = QStringLiteral("\"%1\" %2 ms (%3 ms of work)")
                                 .arg(box->text()).arg(times.last(), 0, 'f', 1).arg(keyWork, 0, 'f', 1);
        // Times are negated so that the multimaps, in ascending order, list the slowest and
        // costliest keys first. Equal times are both kept.
        slowest.insert(-times.last(), told);
        mostWork.insert(-keyWork, told);
        // qWait runs the event loop for pauseMs so deferred work happens between keys. The repaint
        // timed after it then shows what painting alone costs.
        QTest::qWait(pauseMs);
        timer.restart();
        grid->viewport()->repaint();
        repaints << msSince(timer);
    };
    for (const QString &word : words) {
        box->clear();
        box->setFocus();
        // Only the first 13 characters are typed, the same cap that keystrokes uses.
        const QString typed = word.left(13);
        for (const QChar c : typed)
            timedKey([&] {
                if (c.unicode() < 0x80) {
                    QTest::keyClick(box, char(c.unicode()));
                } else {   // Chinese comes from the input method, a character at a time
                    QInputMethodEvent commit;
                    commit.setCommitString(QString(c));
                    QApplication::sendEvent(box, &commit);
                }
            });
        // BackSpaces stop with one character left: a 4-character word gives 4 typed keys and then
        // 3 BackSpaces, 7 timings in all.
        for (int length = int(typed.size()); length > 1; --length)
            timedKey([&] { QTest::keyClick(box, Qt::Key_Backspace); });
    }
    QTextStream err(stderr);
    for (const auto &[keys, which] : {std::pair{&slowest, "slowest keys"}, std::pair{&mostWork, "keys of most work"}}) {
        err << box->objectName() << ", " << which << ":";
        // Prints at most the first eight entries of each map, that is, the eight largest values.
        for (auto it = keys->cbegin(); it != keys->cend() && it != std::next(keys->cbegin(), 8); ++it)
            err << ' ' << it.value() << ';';
        err << "\n";
    }
    err << box->objectName() << ", the grid painted again after each key, nothing to read: p99 "
        << percentile99(repaints) << " ms, max " << maximum(repaints) << " ms";
    // The busy loop runs after all the keys, on a quiet program, as a floor to read the key
    // figures against.
    err << "\n" << box->objectName() << ", the longest pause of a busy loop in 5 s after the keys: " << longestPauseMs(5000) << " ms\n";
    return times;
}

double pressCtrlEnd(QTableView *grid)
{
    grid->setFocus();
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    grid->viewport()->repaint();
    const double ms = msSince(timer);
    const int last = grid->model()->rowCount() - 1;
    const QRect lastRow = grid->visualRect(grid->model()->index(last, 0));
    // The last row must be the current one and its bottom-left corner must lie inside the
    // viewport; otherwise a line goes to stderr. The time is returned either way.
    if (grid->currentIndex().row() != last || !grid->viewport()->rect().contains(lastRow.bottomLeft()))
        QTextStream(stderr) << "Ctrl+End left the grid on row " << grid->currentIndex().row() << " of " << last + 1 << "\n";
    return ms;
}

} // namespace Bench
