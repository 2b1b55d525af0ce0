/*
 * Relays TCP connections on loopback to a PostgreSQL Unix socket on one worker thread, which the
 * constructor starts and the destructor joins. The test thread steers it only through atomics
 * (mode, rate, stop flag) and reads its counters the same way, so no lock is shared. Each pass of
 * run refills the byte allowances, polls the listener and every pair, accepts a new client, then
 * copies bytes per pair and direction. The pairs and their pollfd entries are kept in step: pair i
 * has its client at watched[1+2i] and its server at watched[2+2i].
 */
#include "tcprelay.h"

#include <QRegularExpression>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// E.g. "host=/tmp port=5433" gives "5433" for port, and an absent key gives the fallback; the key
// must open the string or follow whitespace, so a search for name= does not match dbname=.
QString setting(const QString &info, const QString &key, const QString &fallback)
{
    const QRegularExpression re(QStringLiteral("(?:^|\\s)%1=(\\S+)").arg(key));
    const QRegularExpressionMatch m = re.match(info);
    return m.hasMatch() ? m.captured(1) : fallback;
}

// Returns a socket connected to the server, or -1 once connect fails; qstrncpy cuts a path longer
// than sun_path.
int connectUnix(const QString &path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.toLocal8Bit().constData(), sizeof address.sun_path);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

struct Pair {
    int client;
    int server;
};

} // namespace

// PostgreSQL names its socket <folder>/.s.PGSQL.<port>, so host=/tmp without a port gives
// /tmp/.s.PGSQL.5432.
TcpRelay::TcpRelay(const QString &serverInfo)
    : m_socketPath(setting(serverInfo, QStringLiteral("host"), QString()) + QStringLiteral("/.s.PGSQL.")
                   + setting(serverInfo, QStringLiteral("port"), QStringLiteral("5432")))
{
    // The address keeps port 0, so bind lets the system pick a free loopback port, which
    // getsockname then reads back into m_port.
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    listen(m_listener, 64);
    getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, after m_listener and m_port are set, since run polls the listener from its
    // first pass.
    m_thread = std::thread([this] { run(); });
}

TcpRelay::~TcpRelay()
{
    // run checks the flag on each pass, at most one poll timeout (20 ms) apart; the listener is
    // closed only once the thread no longer polls it.
    m_stopping = true;
    m_thread.join();
    close(m_listener);
}

QString TcpRelay::connectionInfo(const QString &serverInfo) const
{
    // A keyword given later in a connection string wins, so the relay's host and port replace the
    // socket folder of serverInfo.
    return serverInfo + QStringLiteral(" host=127.0.0.1 port=%1").arg(m_port);
}

// One thread passes every connection's bytes on, both ways, as they come; under a rate,
// as many as each way's allowance holds, which grows with the time that passed (up to a
// tenth of a second's worth).
void TcpRelay::run()
{
    std::vector<Pair> pairs;
    char buffer[65536];
    const auto closeAll = [&] {
        for (const Pair &pair : pairs) {
            close(pair.client);
            close(pair.server);
        }
        pairs.clear();
    };
    qint64 allowance[2] = {0, 0};
    auto filled = std::chrono::steady_clock::now();
    while (!m_stopping) {
        const qint64 rate = m_rate;
        const auto now = std::chrono::steady_clock::now();
        const qint64 elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(now - filled).count();
        filled = now;
        // With a rate, each direction gains rate × elapsed time, capped at a tenth of a second's
        // worth plus one byte: at 16000 B/s, 5 ms adds 80 bytes, up to 1601. Without one, each
        // pass allows a whole buffer.
        for (qint64 &left : allowance)
            left = rate > 0 ? std::min(rate / 10 + 1, left + rate * elapsedUs / 1000000) : qint64(sizeof buffer);
        std::vector<pollfd> watched{{m_listener, POLLIN, 0}};
        const bool passing = m_mode == Mode::Pass;
        for (const Pair &pair : pairs) {
            // A direction out of allowance, or every direction while not passing, is polled for no
            // events, so its bytes wait in the kernel and stalled connections stay open.
            watched.push_back({pair.client, short(passing && allowance[0] > 0 ? POLLIN : 0), 0});
            watched.push_back({pair.server, short(passing && allowance[1] > 0 ? POLLIN : 0), 0});
        }
        // The shorter wait under a rate refills the allowance in smaller steps.
        poll(watched.data(), watched.size(), rate > 0 ? 5 : 20);
        // Under Cut, every pair is closed on each pass and each new client right after accept,
        // which m_accepted still counts.
        if (m_mode == Mode::Cut)
            closeAll();
        if (watched[0].revents & POLLIN) {
            const int client = accept(m_listener, nullptr, nullptr);
            ++m_accepted;
            if (m_mode == Mode::Cut) {
                close(client);
            } else {
                const int server = connectUnix(m_socketPath);
                if (server < 0)
                    close(client);
                else
                    pairs.push_back({client, server});
            }
        }
        if (!passing)
            continue;
        // The bound on watched skips a pair accepted this pass, which has no pollfd entries yet;
        // it is served from the next pass on.
        for (size_t i = 0; i < pairs.size() && 1 + 2 * i + 1 < watched.size();) {
            bool ended = false;
            for (int side = 0; side < 2; ++side) {
                const pollfd &ready = watched[1 + 2 * i + side];
                // POLLHUP and POLLERR count too, so a closed peer is read, gives 0 or -1, and ends
                // its pair.
                if (!(ready.revents & (POLLIN | POLLHUP | POLLERR)) || allowance[side] <= 0)
                    continue;
                const int from = side == 0 ? pairs[i].client : pairs[i].server;
                const int to = side == 0 ? pairs[i].server : pairs[i].client;
                // A read takes no more than the allowance, so one direction across all pairs stays
                // within the rate.
                const ssize_t got = read(from, buffer, size_t(std::min<qint64>(sizeof buffer, allowance[side])));
                ended = ended || got <= 0;
                if (got > 0) {
                    allowance[side] -= got;
                    m_passed[side] += got;
                }
                // send may write only part, so this loops until every byte read is out.
                for (ssize_t sent = 0; got > 0 && sent < got;) {
                    // A side that closed fails the send, which ends the pair, and raises no SIGPIPE.
                    const ssize_t put = send(to, buffer + sent, size_t(got - sent), MSG_NOSIGNAL);
                    if (put <= 0) {
                        ended = true;
                        break;
                    }
                    sent += put;
                }
            }
            if (ended) {
                close(pairs[i].client);
                close(pairs[i].server);
                // Erasing the pair's two pollfd entries with it keeps watched[1+2i] aligned with
                // pairs[i]; i stays, so the pair moved into place i is served next.
                pairs.erase(pairs.begin() + long(i));
                watched.erase(watched.begin() + long(1 + 2 * i), watched.begin() + long(3 + 2 * i));
            } else {
                ++i;
            }
        }
    }
    // Connections still open when stopping are closed here.
    closeAll();
}
