#pragma once

#include "chainserver.h"

#include <QDateTime>
#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>

class ChainWorker;

// How current a chain station's copy of the catalogue is, as the windows tell it.
struct ChainStatus {
    enum class State {
        Connecting,   // not heard from the server since the program started
        Copying,      // the first copy of the catalogue is being fetched
        Online,       // the copy holds every change the server had at syncedAt
        SlowLine,     // changes are arriving, slowly: the line is slow
        Offline,      // the server does not answer; the copy is as of syncedAt
        Refused,      // the server answers but its catalogue cannot be used (reason)
    };
    State state = State::Connecting;
    QDateTime syncedAt;      // invalid while the station holds no copy yet
    bool copyReady = false;  // the station's catalogue is a copy of the server's
    bool canEdit = false;    // the station's account may change goods
    bool canDeleteAll = false; // ... and owns the catalogue: it alone may empty it
    qint64 copied = 0;       // of a first copy under way: goods fetched
    qint64 goods = 0;        //   of so many
    bool afresh = false;     //   in place of a copy too old to follow the server any more
    QString reason;          // why offline, slow or refused; what else went wrong (the link's log)
};

// What writing held changes to the server came to.
struct ChainWriteResult {
    QString error;                        // empty when it was written
    QVector<CatalogueConflict> conflicts; // then nothing was written
    QVector<qint64> inserted;             // the numbers the new goods were given
    bool written() const { return error.isEmpty() && conflicts.isEmpty(); }
};

// A chain station's one link to the server that keeps the catalogue, on a worker thread
// of its own: the window's (GUI) thread never waits on the server. It keeps the station's copy of the
// catalogue current (a first copy when the station has none of this catalogue, then the
// changes after the last number it holds: at start, and as PullSchedule says: every 30 s or
// so, and after a failure sooner, then ever later), and writes the station's changes to
// the server, each in one transaction, fetching them back at once. It holds at most one
// session on the server, and only while it works. It writes what it does to the link's log
// beside the station's database (LinkLog).
class ChainLink : public QObject {
    Q_OBJECT
public:
    // `databasePath`: the station's trfp.mdb; `connectionInfo`: the server it records.
    ChainLink(const QString &databasePath, const QString &connectionInfo, QObject *parent = nullptr);
    ~ChainLink() override;

    const ChainStatus &status() const { return m_status; }
    bool canEdit() const;
    // Why the catalogue cannot be changed now; empty when it can.
    QString whyReadOnly() const;

    void syncNow();
    // `done` runs on this object's thread once the changes are written and fetched back
    // into the copy, or once they could not be written.
    void write(const CatalogueEdit &edit, const QString &programUser, std::function<void(const ChainWriteResult &)> done);
    // Empties the catalogue when it holds `expected` goods (ChainServer::deleteAll).
    void deleteAll(const QString &programUser, qint64 expected, std::function<void(qint64 deleted, const QString &error)> done);
    // Runs `work` with the server connection on the link's thread (an account that may change
    // goods), then fetches the changes when `fetchAfter`.
    void withServer(std::function<void(PostgresDatabase &)> work, std::function<void(const QString &error)> done,
                    bool fetchAfter = true);

Q_SIGNALS:
    void statusChanged();
    // The copy took in changes, or a whole new copy; `printListChanged` when they were of
    // goods the print list holds.
    void catalogueChanged(bool printListChanged);

private:
    friend class ChainWorker;
    void setStatus(const ChainStatus &status);

    QThread m_thread;
    ChainWorker *m_worker;
    std::atomic<bool> m_stopping{false};
    ChainStatus m_status;
};

// The status bar's text for a chain station's copy.
QString chainStatusText(const ChainStatus &status);
