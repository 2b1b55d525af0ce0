/*
 * Import counting and writing for a chain's station run on the link's thread while the window's
 * thread waits in a local event loop. A failure reported by the link comes back as an EngineError
 * thrown on the window's thread.
 */
#include "chainimporttarget.h"

#include "chainlink.h"
#include "engineerror.h"
#include "serverimport.h"

#include <QEventLoop>
#include <QTimer>
#include <atomic>

namespace {

// Runs `work` on the link's thread and waits for it in an event loop of the window's own;
// `tick` is called now and then meanwhile.
void onLink(ChainLink &link, const std::function<void(PostgresDatabase &)> &work, bool fetchAfter,
            const std::function<void()> &tick = {})
{
    QEventLoop loop;
    QString error;
    bool finished = false;
    link.withServer(work, [&](const QString &failed) {
        error = failed;
        finished = true;
        loop.quit();
    }, fetchAfter);
    QTimer ticking;
    if (tick) {
        QObject::connect(&ticking, &QTimer::timeout, &loop, tick);
        ticking.start(100);
    }
    // If the link reported an end before returning, quit() already ran and exec() would wait
    // forever, so it is skipped.
    if (!finished)
        loop.exec();
    if (!error.isEmpty())
        throw EngineError(error);
}

} // namespace

int ChainImportTarget::countKnown(const QVector<ImportRow> &rows)
{
    int known = 0;
    onLink(m_link, [&](PostgresDatabase &db) { known = ServerImportTarget(db, m_kind).countKnown(rows); }, false);
    return known;
}

void ChainImportTarget::write(const QVector<ImportRow> &rows, bool update, ImportOutcome &outcome,
                              const std::function<void(int done)> &progress)
{
    // Written into a copy: when onLink throws, the caller's outcome stays untouched.
    ImportOutcome written = outcome;
    // Atomic because the link's thread sets it while the window's 100 ms tick reads it.
    std::atomic<int> done = 0;
    onLink(
        m_link,
        [&](PostgresDatabase &db) {
            ChainServer::recordUser(db, m_programUser, ChainServer::For::Session);   // the import's own transaction follows
            ServerImportTarget(db, m_kind).write(rows, update, written, [&](int d) { done = d; });
        },
        true, [&] { progress(done); });
    // The last ticks may lag behind, so the full row count is reported once the write ends.
    progress(int(rows.size()));
    outcome = written;
}
