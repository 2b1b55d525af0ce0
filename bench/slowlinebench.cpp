// A chain's station over a shop's slow line: the program's own link (ChainLink) to a
// catalogue of 100,000 goods on the server (BQ_PG_CONNECTION) through the tests' relay,
// limited each way to a line's rate. The first copy at 1 Mbit/s, then 20,000 changed
// prices at 1 Mbit/s and at 128 kbit/s, each until the copy holds them, beside the time
// the bytes the relay passed to the station need at that rate.
#include "benchgroups.h"
#include "benchsupport.h"
#include "chainlink.h"
#include "connection.h"
#include "postgres.h"
#include "sqlite.h"
#include "tcprelay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

using namespace Bench;

const int goods = 100000;
const int changedPrices = 20000;

// Until the link has ended a pull after `since` with the copy whole; returns the seconds.
double secondsUntilPulled(const ChainLink &link, const QDateTime &since, const QElapsedTimer &clock)
{
    for (;;) {
        const ChainStatus &status = link.status();
        if (status.state == ChainStatus::State::Online && status.copyReady && status.syncedAt > since)
            return msSince(clock) / 1000;
        if (status.state == ChainStatus::State::Refused)
            throw EngineError(status.reason);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
}

void report(const QString &name, double seconds, qint64 bytes, qint64 bytesPerSecond)
{
    out() << name << ": " << bytes / 1000 << " kB to the station\n";
    Bench::report(name, seconds, double(bytes) / double(bytesPerSecond), QStringLiteral("s"));
}

} // namespace

void benchSlowLine(const QString &server)
{
    const QString catalogue = serverDatabase(server, QStringLiteral("bq_bench_slow"), false);
    {
        auto file = connect(catalogueFor({QStringLiteral("100k"), goods}));
        loadServerCatalogue(catalogue, file->database(), goods);
    }
    TcpRelay relay(catalogue);
    const QString folder = serverStation(QStringLiteral("slow-line-station"), relay.connectionInfo(catalogue));
    const qint64 megabit = 1000000 / 8, slow = 128000 / 8;

    relay.setRate(megabit);
    QElapsedTimer clock;
    clock.start();
    ChainLink link(folder + QStringLiteral("trfp.mdb"), relay.connectionInfo(catalogue));
    const double firstCopy = secondsUntilPulled(link, QDateTime(), clock);
    report(QStringLiteral("chain.copy.first.slow.1m"), firstCopy, relay.bytesToClient(), megabit);

    PostgresDatabase editor(catalogue);
    int round = 0;
    for (const auto &[name, rate] : {std::pair{QStringLiteral("chain.copy.changes.slow.1m"), megabit},
                                     std::pair{QStringLiteral("chain.copy.changes.slow.128k"), slow}}) {
        relay.setRate(rate);
        editor.exec(QStringLiteral("UPDATE sp SET 售价 = 售价 + 1 WHERE 编号 IN (SELECT 编号 FROM sp ORDER BY 编号 OFFSET %1 LIMIT %2)")
                        .arg(round++ * changedPrices)
                        .arg(changedPrices));
        const QDateTime since = QDateTime::currentDateTimeUtc();
        const qint64 before = relay.bytesToClient();
        clock.restart();
        link.syncNow();
        const double seconds = secondsUntilPulled(link, since, clock);
        report(name, seconds, relay.bytesToClient() - before, rate);
    }
}
