#pragma once

#include <QString>
#include <atomic>
#include <thread>

// A line between the program and a PostgreSQL server that a test can spoil: a TCP port on
// loopback whose connections are passed on to the server's Unix socket. Stalled, it keeps
// every connection open and passes nothing on, as a line whose packets are dropped or a
// server that accepts and never answers; cut, it closes them all. Its rate may be limited,
// each way, for all its connections together, as one slow line: a shop's.
class TcpRelay {
public:
    enum class Mode { Pass, Stall, Cut };

    // `serverInfo`: the test server's connection string, whose host is a socket folder.
    explicit TcpRelay(const QString &serverInfo);
    ~TcpRelay();

    // The same server, reached through the relay: host and port in place of the socket.
    QString connectionInfo(const QString &serverInfo) const;
    void setMode(Mode mode) { m_mode = mode; }
    // Bytes a second each way; 0 for no limit.
    void setRate(qint64 bytesPerSecond) { m_rate = bytesPerSecond; }
    int connectionsSeen() const { return m_accepted; }
    qint64 bytesToServer() const { return m_passed[0]; }
    qint64 bytesToClient() const { return m_passed[1]; }

private:
    void run();

    QString m_socketPath;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<Mode> m_mode{Mode::Pass};
    std::atomic<int> m_accepted{0};
    std::atomic<qint64> m_rate{0};
    std::atomic<qint64> m_passed[2]{0, 0};
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
