/*
 * Runs a chain station's server work off the window's thread. ChainLink posts each request (start,
 * sync, write, withServer) as a queued call to ChainWorker, which lives on m_thread. The worker
 * answers status changes and catalogue notices back through queued calls that run on ChainLink's
 * thread. The worker owns the file connection, the copy, a server session opened on demand and
 * dropped after each sync or failure, and a single-shot timer that schedules the next sync from
 * PullSchedule. ChainLink's atomic m_stopping is shared with the server connection so the
 * destructor can end a wait.
 */
#include "chainlink.h"

#include "cataloguecopy.h"
#include "cataloguelocation.h"
#include "cataloguesync.h"
#include "engineerror.h"
#include "linklog.h"
#include "postgres.h"
#include "pullschedule.h"
#include "servercatalogue.h"
#include "sqlite.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>
#include <memory>

// The link's worker, living on the link's worker thread: its connection to the station's
// file, its session on the server while it works, the timer of the next sync, and the log.
class ChainWorker : public QObject {
public:
    // m_log is built from m_databasePath, which works only because m_databasePath is declared
    // before m_log among the members.
    ChainWorker(ChainLink &link, QString databasePath, QString connectionInfo)
        : m_link(link), m_databasePath(std::move(databasePath)), m_connectionInfo(std::move(connectionInfo)),
          m_log(LinkLog::besideDatabase(m_databasePath))
    {
    }

    void start()
    {
        // The timer is made here rather than in the constructor because start() runs on the worker
        // thread, so the timer belongs to that thread. Its parent is the worker, so it is deleted
        // with it.
        m_next = new QTimer(this);
        m_next->setSingleShot(true);
        QObject::connect(m_next, &QTimer::timeout, this, [this] { sync(); });
        log(QStringLiteral("程序启动，商品资料在“%1”").arg(m_connectionInfo));
        // On a refused connection text, no file is opened and the timer is never started, so no
        // sync ever runs.
        if (const QString refused = CatalogueLocation::refusal(m_connectionInfo); !refused.isEmpty()) {
            m_status.state = ChainStatus::State::Refused;
            m_status.reason = refused;
            log(refused);
            report();
            return;
        }
        try {
            m_file = std::make_unique<SqliteDatabase>(m_databasePath, SqliteDatabase::Access::ReadWrite);
            m_copy = std::make_unique<CatalogueCopy>(*m_file);
            m_copy->dropLeftovers();
            if (const auto held = m_copy->state()) {
                m_status.copyReady = true;
                m_status.syncedAt = held->syncedAt;
            }
        } catch (const EngineError &e) {
            // A file that cannot be opened marks the link Refused. The timer still starts, and
            // sync returns at once if m_copy was never made.
            m_status.state = ChainStatus::State::Refused;
            m_status.reason = e.text();
            log(e.text());
        }
        report();
        // A zero interval runs the first sync as soon as the worker's event loop takes it, after
        // the status has been posted.
        m_next->start(0);
    }

    // Brings the copy up to what the server holds now; the session ends with it.
    void sync()
    {
        if (!m_copy)
            return;
        // Stopping the timer keeps a sync called from syncNow or write from being followed by a
        // pending timed one. Every ending of this method, except while stopping, restarts the
        // timer.
        m_next->stop();
        QElapsedTimer pull;
        pull.start();
        // The count is added up from the fetched events for the final log line.
        qint64 rows = 0;
        try {
            PostgresDatabase &db = server();
            const ServerCatalogue catalogue = requireServerCatalogue(db);
            m_status.canEdit = catalogue.canEdit;
            m_status.canDeleteAll = catalogue.canDeleteAll;
            SyncEvents events;
            events.copying = [this](qint64 copied, qint64 goods, bool afresh) { copying(copied, goods, afresh); };
            events.changed = [this](bool whole, bool printListChanged) {
                // copyReady never goes back to false here; a whole copy taken in sets it.
                m_status.copyReady = m_status.copyReady || whole;
                changed(printListChanged);
            };
            events.fetched = [this, &rows](bool page, int got, qint64 ms) {
                rows += got;
                fetched(page, got, ms);
            };
            syncCatalogueCopy(*m_copy, db, catalogue, m_pace, events);
            // The session is dropped after each successful sync, so none is held between syncs.
            m_server.reset();
            m_status.state = ChainStatus::State::Online;
            m_status.reason.clear();
            m_status.syncedAt = QDateTime::currentDateTimeUtc();
            m_copy->markSynced(m_status.syncedAt);
            const int wait = m_schedule.afterPull();
            log(QStringLiteral("同步完成：%1 行，用时 %2 毫秒；%3 秒后再同步").arg(rows).arg(pull.elapsed()).arg(wait / 1000.0, 0, 'f', 1));
            report();
            m_next->start(wait);
        } catch (const CatalogueRefused &e) {
            stopped(ChainStatus::State::Refused, e.text());
        } catch (const SlowAnswer &e) {
            // The server answers, over a slow line: again soon, in smaller batches.
            stopped(m_status.state == ChainStatus::State::Copying ? ChainStatus::State::Copying : ChainStatus::State::SlowLine, e.text());
        } catch (const EngineError &e) {
            stopped(ChainStatus::State::Offline, e.text());
        }
    }

    void write(const CatalogueEdit &edit, const QString &programUser, const std::function<void(const ChainWriteResult &)> &done)
    {
        ChainWriteResult result;
        try {
            PostgresDatabase &db = editableServer();
            result.inserted = ChainServer::write(db, edit, programUser, &result.conflicts);
            log(result.conflicts.isEmpty()
                    ? QStringLiteral("保存：增加 %1 行，修改 %2 行，删除 %3 行").arg(edit.inserted.size()).arg(edit.updated.size()).arg(edit.deleted.size())
                    : QStringLiteral("没有保存：%1 行已被别处修改").arg(result.conflicts.size()));
        } catch (const EngineError &e) {
            result.error = e.text();
            log(QStringLiteral("保存没有完成：%1").arg(e.text()));
        }
        // Syncing after the write brings the written rows back into the copy before `done` is
        // answered, and the sync also drops the session. It runs whether the write succeeded or
        // not.
        sync();
        answer([done, result] { done(result); });
    }

    void withServer(const std::function<void(PostgresDatabase &)> &work, const std::function<void(const QString &)> &done,
                    bool fetchAfter)
    {
        QString error;
        try {
            // editableServer throws for an account that may only read, and that text becomes the
            // error passed to `done`.
            work(editableServer());
        } catch (const EngineError &e) {
            error = e.text();
            log(QStringLiteral("在服务器上的操作没有完成：%1").arg(e.text()));
        }
        if (fetchAfter)
            sync();
        else
            m_server.reset();   // no session is held while the operator is asked anything
        answer([done, error] { done(error); });
    }

private:
    PostgresDatabase &server()
    {
        if (!m_server) {
            QElapsedTimer connecting;
            connecting.start();
            // Passing the link's stopping flag lets the destructor end a wait on the server.
            m_server = std::make_unique<PostgresDatabase>(m_connectionInfo, ServerLimits{}, &m_link.m_stopping);
            log(QStringLiteral("连接数据库服务器“%1”：用时 %2 毫秒").arg(m_server->serverName()).arg(connecting.elapsed()));
        }
        return *m_server;
    }

    PostgresDatabase &editableServer()
    {
        PostgresDatabase &db = server();
        // The catalogue's rights are read again before each write, so a change of the account's
        // rights on the server is seen at once.
        if (!requireServerCatalogue(db).canEdit)
            throw EngineError(QStringLiteral("本站在数据库服务器“%1”上的帐号只能读商品资料，不能修改").arg(db.serverName()));
        return db;
    }

    void copying(qint64 copied, qint64 goods, bool afresh)
    {
        // A log line is written only on entering Copying or when `afresh` changes, not for every
        // page.
        if (m_status.state != ChainStatus::State::Copying || m_status.afresh != afresh)
            log(afresh ? QStringLiteral("本站的商品资料太久没有同步，总部已清理了它还没有取得的删除标记：重新取得总部的商品资料（%1 种）").arg(goods)
                       : QStringLiteral("取得总部的商品资料（%1 种），从第 %2 种起").arg(goods).arg(copied + 1));
        m_status.state = ChainStatus::State::Copying;
        m_status.copied = copied;
        m_status.goods = goods;
        m_status.afresh = afresh;
        report();
    }

    // A batch of changes that takes seconds to arrive: the line is slow, and the status says so.
    void fetched(bool page, int rows, qint64 ms)
    {
        const BatchSize &size = page ? m_pace.pages : m_pace.changes;
        if (rows > 0)
            log(QStringLiteral("%1 %2 行，用时 %3 毫秒；下一批 %4 行").arg(page ? QStringLiteral("取得商品资料") : QStringLiteral("取得修改"))
                    .arg(rows)
                    .arg(ms)
                    .arg(size.rows()));
        // Only change batches mark a slow line, not first-copy pages. The threshold is half of
        // BatchSize::targetMs, and the status is reported once until the state changes.
        if (!page && ms >= BatchSize::targetMs / 2 && m_status.state != ChainStatus::State::SlowLine) {
            m_status.state = ChainStatus::State::SlowLine;
            m_status.reason = QStringLiteral("线路慢：%1 行修改用了 %2 毫秒").arg(rows).arg(ms);
            report();
        }
    }

    void stopped(ChainStatus::State state, const QString &reason)
    {
        m_server.reset();
        // While the link is being destroyed, nothing is reported or scheduled.
        if (m_link.m_stopping)
            return;
        m_status.state = state;
        m_status.reason = reason;
        // A refusal is retried at the normal interval; other failures follow the failure schedule.
        const int wait = state == ChainStatus::State::Refused ? m_schedule.afterPull() : m_schedule.afterFailure();
        log(QStringLiteral("%1；%2 秒后再试").arg(reason).arg(wait / 1000.0, 0, 'f', 1));
        report();
        m_next->start(wait);
    }

    void log(const QString &line)
    {
        // This keeps what the latest write returned; report() appends it to the reason whenever it
        // is not empty.
        m_logProblem = m_log.write(line);
    }

    void report()
    {
        // A copy is taken so the queued call carries its own status, independent of later changes
        // to m_status.
        ChainStatus status = m_status;
        if (!m_logProblem.isEmpty())
            status.reason += (status.reason.isEmpty() ? QString() : QStringLiteral("\n")) + m_logProblem;
        answer([link = &m_link, status] { link->setStatus(status); });
    }

    void changed(bool printListChanged)
    {
        answer([link = &m_link, printListChanged] { Q_EMIT link->catalogueChanged(printListChanged); });
    }

    // On the link's own thread, the window's.
    void answer(std::function<void()> work)
    {
        // The queued connection runs `work` on m_link's thread even though it is called from the
        // worker thread.
        QMetaObject::invokeMethod(&m_link, std::move(work), Qt::QueuedConnection);
    }

    ChainLink &m_link;
    const QString m_databasePath;
    const QString m_connectionInfo;
    LinkLog m_log;
    QString m_logProblem;
    std::unique_ptr<SqliteDatabase> m_file;
    std::unique_ptr<CatalogueCopy> m_copy;
    std::unique_ptr<PostgresDatabase> m_server;
    QTimer *m_next = nullptr;
    PullSchedule m_schedule;
    PullPace m_pace;
    ChainStatus m_status;
};

ChainLink::ChainLink(const QString &databasePath, const QString &connectionInfo, QObject *parent)
    : QObject(parent), m_worker(new ChainWorker(*this, databasePath, connectionInfo))
{
    // The worker is moved before the thread starts, and start() is posted as a queued call so it
    // runs on the worker thread.
    m_worker->moveToThread(&m_thread);
    // When the thread's loop ends, deleteLater deletes the worker.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->start(); }, Qt::QueuedConnection);
}

// A wait on the server ends at once; work on the file ends with its transaction.
ChainLink::~ChainLink()
{
    // The flag is set before quit so a server wait under way ends and the worker's event loop can
    // return. wait() blocks until the thread has finished.
    m_stopping = true;
    m_thread.quit();
    m_thread.wait();
}

void ChainLink::setStatus(const ChainStatus &status)
{
    m_status = status;
    Q_EMIT statusChanged();
}

// While changes arrive over a slow line, a save waits for them on the link's thread.
bool ChainLink::canEdit() const
{
    // Connecting, Copying, Offline and Refused never allow edits.
    const bool answering = m_status.state == ChainStatus::State::Online || m_status.state == ChainStatus::State::SlowLine;
    return answering && m_status.copyReady && m_status.canEdit;
}

QString ChainLink::whyReadOnly() const
{
    if (canEdit())
        return {};
    switch (m_status.state) {
    case ChainStatus::State::Online:
    case ChainStatus::State::SlowLine:
        return m_status.copyReady ? QStringLiteral("本站在总部服务器上的帐号只能读商品资料：这里只能查看，不能修改")
                                  : QStringLiteral("正在取得总部的商品资料：取得之前只能查看，不能修改");
    case ChainStatus::State::Copying:
        return QStringLiteral("正在取得总部的商品资料：取得之前只能查看，不能修改");
    case ChainStatus::State::Connecting:
        return QStringLiteral("正在连接总部服务器：连上之前只能查看，不能修改");
    case ChainStatus::State::Offline:
        return QStringLiteral("总部服务器未连接：商品资料只能查看，不能修改");
    case ChainStatus::State::Refused:
        return QStringLiteral("总部服务器上的商品资料不能使用：%1").arg(m_status.reason);
    }
    return {};
}

void ChainLink::syncNow()
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->sync(); }, Qt::QueuedConnection);
}

void ChainLink::write(const CatalogueEdit &edit, const QString &programUser, std::function<void(const ChainWriteResult &)> done)
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, edit, programUser, done] { worker->write(edit, programUser, done); }, Qt::QueuedConnection);
}

void ChainLink::deleteAll(const QString &programUser, qint64 expected, std::function<void(qint64, const QString &)> done)
{
    // The count is shared because `work` and `done` are separate closures run at different times:
    // `work` stores the count and `done` reads it. fetchAfter keeps its default, so a sync
    // follows.
    auto deleted = std::make_shared<qint64>(0);
    withServer([deleted, programUser, expected](PostgresDatabase &db) { *deleted = ChainServer::deleteAll(db, programUser, expected); },
               [deleted, done](const QString &error) { done(*deleted, error); });
}

void ChainLink::withServer(std::function<void(PostgresDatabase &)> work, std::function<void(const QString &)> done, bool fetchAfter)
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, work, done, fetchAfter] { worker->withServer(work, done, fetchAfter); }, Qt::QueuedConnection);
}

namespace {

QString when(const QDateTime &at)
{
    const QDateTime local = at.toLocalTime();
    // A sync from today shows only the time; an earlier one also shows the month and day.
    return local.date() == QDate::currentDate() ? local.toString(QStringLiteral("HH:mm"))
                                                : local.toString(QStringLiteral("M月d日 HH:mm"));
}

} // namespace

QString chainStatusText(const ChainStatus &status)
{
    // The fallback texts name a time only when the copy is ready and a sync time exists.
    const bool known = status.copyReady && status.syncedAt.isValid();
    switch (status.state) {
    case ChainStatus::State::Online:
        return QStringLiteral("商品资料 %1 已同步").arg(when(status.syncedAt));
    case ChainStatus::State::Copying:
        return QStringLiteral("%1正在取得总部的商品资料：%2%（%3/%4 种）")
            .arg(status.afresh ? QStringLiteral("本站的商品资料太久没有同步，") : QString())
            .arg(status.goods > 0 ? status.copied * 100 / status.goods : 100)
            .arg(QLocale::system().toString(status.copied), QLocale::system().toString(status.goods));
    case ChainStatus::State::SlowLine:
        return known ? QStringLiteral("正在同步（慢速线路），使用 %1 的商品资料").arg(when(status.syncedAt))
                     : QStringLiteral("正在同步（慢速线路）");
    case ChainStatus::State::Connecting:
        return known ? QStringLiteral("正在连接总部服务器，使用 %1 的商品资料").arg(when(status.syncedAt))
                     : QStringLiteral("正在连接总部服务器");
    case ChainStatus::State::Offline:
        return known ? QStringLiteral("总部服务器未连接，使用 %1 的商品资料").arg(when(status.syncedAt))
                     : QStringLiteral("总部服务器未连接，还没有取得总部的商品资料");
    case ChainStatus::State::Refused:
        return QStringLiteral("总部服务器上的商品资料不能使用");
    }
    return {};
}
