#include "chainlink.h"

#include "cataloguecopy.h"
#include "cataloguelocation.h"
#include "engineerror.h"
#include "postgres.h"
#include "servercatalogue.h"
#include "sqlite.h"

#include <QLocale>
#include <QTimer>
#include <memory>

// The link's worker, living on the link's worker thread: its connection to the station's
// file, its session on the server while it works, and the timer of the next sync.
class ChainWorker : public QObject {
public:
    ChainWorker(ChainLink &link, QString databasePath, QString connectionInfo)
        : m_link(link), m_databasePath(std::move(databasePath)), m_connectionInfo(std::move(connectionInfo))
    {
    }

    void start()
    {
        m_next = new QTimer(this);
        m_next->setSingleShot(true);
        QObject::connect(m_next, &QTimer::timeout, this, [this] { sync(); });
        if (const QString refused = CatalogueLocation::refusal(m_connectionInfo); !refused.isEmpty()) {
            m_status.state = ChainStatus::State::Refused;
            m_status.reason = refused;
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
            m_status.state = ChainStatus::State::Refused;
            m_status.reason = e.text();
        }
        report();
        m_next->start(0);
    }

    // Brings the copy up to what the server holds now; the session ends with it.
    void sync()
    {
        if (!m_copy)
            return;
        m_next->stop();
        try {
            PostgresDatabase &db = server();
            const ServerCatalogue catalogue = requireServerCatalogue(db);
            m_status.canEdit = catalogue.canEdit;
            syncCatalogueCopy(*m_copy, db, catalogue.id,
                              [this](qint64 copied, qint64 goods) {
                                  m_status.state = ChainStatus::State::Copying;
                                  m_status.copied = copied;
                                  m_status.goods = goods;
                                  report();
                              },
                              [this](bool whole, bool printListChanged) {
                                  m_status.copyReady = m_status.copyReady || whole;
                                  changed(printListChanged);
                              });
            m_server.reset();
            m_status.state = ChainStatus::State::Online;
            m_status.reason.clear();
            m_status.syncedAt = QDateTime::currentDateTimeUtc();
            m_copy->markSynced(m_status.syncedAt);
            report();
            m_next->start(ChainLink::pullEveryMs);
        } catch (const CatalogueRefused &e) {
            stopped(ChainStatus::State::Refused, e.text());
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
        } catch (const EngineError &e) {
            result.error = e.text();
        }
        sync();
        answer([done, result] { done(result); });
    }

    void withServer(const std::function<void(PostgresDatabase &)> &work, const std::function<void(const QString &)> &done,
                    bool fetchAfter)
    {
        QString error;
        try {
            work(editableServer());
        } catch (const EngineError &e) {
            error = e.text();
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
        if (!m_server)
            m_server = std::make_unique<PostgresDatabase>(m_connectionInfo, ServerLimits{}, &m_link.m_stopping);
        return *m_server;
    }

    PostgresDatabase &editableServer()
    {
        PostgresDatabase &db = server();
        if (!requireServerCatalogue(db).canEdit)
            throw EngineError(QStringLiteral("本站在数据库服务器“%1”上的帐号只能读商品资料，不能修改").arg(db.serverName()));
        return db;
    }

    void stopped(ChainStatus::State state, const QString &reason)
    {
        m_server.reset();
        if (m_link.m_stopping)
            return;
        m_status.state = state;
        m_status.reason = reason;
        report();
        m_next->start(state == ChainStatus::State::Offline ? ChainLink::retryEveryMs : ChainLink::pullEveryMs);
    }

    void report()
    {
        answer([link = &m_link, status = m_status] { link->setStatus(status); });
    }

    void changed(bool printListChanged)
    {
        answer([link = &m_link, printListChanged] { Q_EMIT link->catalogueChanged(printListChanged); });
    }

    // On the link's own thread, the window's.
    void answer(std::function<void()> work)
    {
        QMetaObject::invokeMethod(&m_link, std::move(work), Qt::QueuedConnection);
    }

    ChainLink &m_link;
    const QString m_databasePath;
    const QString m_connectionInfo;
    std::unique_ptr<SqliteDatabase> m_file;
    std::unique_ptr<CatalogueCopy> m_copy;
    std::unique_ptr<PostgresDatabase> m_server;
    QTimer *m_next = nullptr;
    ChainStatus m_status;
};

// Page by page into the tables beside the catalogue, each page committed: a copy cut short
// goes on from its last page next time.
static void copyWhole(CatalogueCopy &copy, PostgresDatabase &db, const QString &catalogueId,
                      const std::function<void(qint64, qint64)> &progress)
{
    std::optional<CatalogueCopy::FirstCopy> first = copy.firstCopy();
    if (!first || first->catalogueId != catalogueId) {
        const qint64 start = ChainServer::latestChange(db);   // latest change number: later syncs fetch what follows
        copy.beginFirstCopy(catalogueId, start, ChainServer::goodsCount(db));
        first = copy.firstCopy();
    }
    qint64 copied = first->fetched;
    progress(copied, first->goods);
    for (qint64 after = first->fetchedUpTo;;) {
        const QVector<CatalogueRow> page = ChainServer::goodsAfter(db, after, ChainLink::pageRows);
        if (page.isEmpty())
            break;
        copy.addFirstCopyRows(page);
        after = page.last().number;
        copied += page.size();
        progress(copied, qMax(first->goods, copied));
    }
    copy.swapInFirstCopy();
}

void syncCatalogueCopy(CatalogueCopy &copy, PostgresDatabase &db, const QString &catalogueId,
                       const std::function<void(qint64, qint64)> &progress, const std::function<void(bool, bool)> &changed)
{
    const std::optional<CatalogueCopy::State> held = copy.state();
    if (!held || held->catalogueId != catalogueId) {
        copyWhole(copy, db, catalogueId, progress);
        changed(true, true);
    }
    for (qint64 after = copy.state()->pulledUpTo;;) {
        const QVector<CatalogueRow> batch = ChainServer::changesAfter(db, after, ChainLink::batchRows);
        if (batch.isEmpty())
            return;
        after = batch.last().change;
        changed(false, copy.apply(batch, after));
        if (batch.size() < ChainLink::batchRows)
            return;
    }
}

ChainLink::ChainLink(const QString &databasePath, const QString &connectionInfo, QObject *parent)
    : QObject(parent), m_worker(new ChainWorker(*this, databasePath, connectionInfo))
{
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->start(); }, Qt::QueuedConnection);
}

// A wait on the server ends at once; work on the file ends with its transaction.
ChainLink::~ChainLink()
{
    m_stopping = true;
    m_thread.quit();
    m_thread.wait();
}

void ChainLink::setStatus(const ChainStatus &status)
{
    m_status = status;
    Q_EMIT statusChanged();
}

QString ChainLink::whyReadOnly() const
{
    if (canEdit())
        return {};
    switch (m_status.state) {
    case ChainStatus::State::Online:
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

void ChainLink::deleteAll(const QString &programUser, std::function<void(qint64, const QString &)> done)
{
    auto deleted = std::make_shared<qint64>(0);
    withServer([deleted, programUser](PostgresDatabase &db) { *deleted = ChainServer::deleteAll(db, programUser); },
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
    return local.date() == QDate::currentDate() ? local.toString(QStringLiteral("HH:mm"))
                                                : local.toString(QStringLiteral("M月d日 HH:mm"));
}

} // namespace

QString chainStatusText(const ChainStatus &status)
{
    const bool known = status.copyReady && status.syncedAt.isValid();
    switch (status.state) {
    case ChainStatus::State::Online:
        return QStringLiteral("商品资料 %1 已同步").arg(when(status.syncedAt));
    case ChainStatus::State::Copying:
        return QStringLiteral("正在取得总部的商品资料：%1%（%2/%3 种）")
            .arg(status.goods > 0 ? status.copied * 100 / status.goods : 100)
            .arg(QLocale::system().toString(status.copied), QLocale::system().toString(status.goods));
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
