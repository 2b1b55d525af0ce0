/*
 * Keeps a station's catalogue copy level with the server. syncCatalogueCopy decides whether a
 * whole copy is needed. copyWhole pages goods into the copy's side tables and swaps them in, and
 * pullChanges applies batches of changes after the last change number held. Both fetch through
 * fetchPaced, which times each fetch so the shared PullPace sizes adapt, and reports each batch
 * through SyncEvents. A CopyTooOld thrown during the pull leads to a fresh whole copy, then
 * another pull.
 */
#include "cataloguesync.h"

#include "cataloguecopy.h"
#include "chainserver.h"
#include "postgres.h"
#include "servercatalogue.h"

#include <QElapsedTimer>

namespace {

// One batch fetched in the size `size` gives, its time teaching the next one's size.
QVector<CatalogueRow> fetchPaced(BatchSize &size, bool page, const SyncEvents &events,
                                 const std::function<QVector<CatalogueRow>(int rows)> &fetch)
{
    // The size is read before fetching because took() weighs the rows asked for against the rows
    // received and the time taken.
    const int asked = size.rows();
    QElapsedTimer timer;
    timer.start();
    QVector<CatalogueRow> rows;
    try {
        rows = fetch(asked);
    } catch (const SlowAnswer &) {
        // The batch size is cut before rethrowing, so the retry after the SlowAnswer asks for
        // fewer rows; the caller still sees the exception.
        size.cutShort();
        throw;
    }
    const qint64 ms = timer.elapsed();
    size.took(asked, int(rows.size()), ms);
    if (events.fetched)
        events.fetched(page, int(rows.size()), ms);
    return rows;
}

// Page by page into the tables beside the catalogue, each page committed: a copy cut short
// goes on from its last page next time, unless the tombstones after its start were pruned.
void copyWhole(CatalogueCopy &copy, PostgresDatabase &db, const ServerCatalogue &catalogue, PullPace &pace,
               const SyncEvents &events, bool afresh)
{
    std::optional<CatalogueCopy::FirstCopy> first = copy.firstCopy();
    // A first copy under way is resumed only if it is of this catalogue and began at or after the
    // pruning horizon. If it began before, tombstones for deletions since its start may be gone,
    // and the pull that follows it would miss them.
    if (!first || first->catalogueId != catalogue.id || first->startChange < catalogue.prunedUpTo) {
        const qint64 start = ChainServer::latestChange(db);   // latest change number: later syncs fetch what follows
        copy.beginFirstCopy(catalogue.id, start, ChainServer::goodsCount(db));
        first = copy.firstCopy();
    }
    // qMax keeps the total from dropping below what was copied. For example, 100 goods counted at
    // the start and 120 copied because goods were added since is reported as 120 of 120.
    const auto progress = [&](qint64 copied) {
        if (events.copying)
            events.copying(copied, qMax(first->goods, copied), afresh);
    };
    qint64 copied = first->fetched;
    progress(copied);
    // Pages are keyed by goods number, starting from where an interrupted copy stopped. Each page
    // asks for numbers after the last one received, and an empty page means the copy is complete.
    for (qint64 after = first->fetchedUpTo;;) {
        const QVector<CatalogueRow> page
            = fetchPaced(pace.pages, true, events, [&](int rows) { return ChainServer::goodsAfter(db, after, rows); });
        if (page.isEmpty())
            break;
        copy.addFirstCopyRows(page);
        after = page.last().number;
        copied += page.size();
        progress(copied);
    }
    copy.swapInFirstCopy();
    if (events.changed)
        events.changed(true, true);
}

void pullChanges(CatalogueCopy &copy, PostgresDatabase &db, PullPace &pace, const SyncEvents &events)
{
    for (qint64 after = copy.state()->pulledUpTo;;) {
        const int asked = pace.changes.rows();
        const QVector<CatalogueRow> batch
            = fetchPaced(pace.changes, false, events, [&](int rows) { return ChainServer::changesAfter(db, after, rows); });
        if (batch.isEmpty())
            return;
        // The next batch starts after the highest change number applied. The same number is handed
        // to apply() as the point the copy has pulled up to.
        after = batch.last().change;
        const bool printListChanged = copy.apply(batch, after);
        if (events.changed)
            events.changed(false, printListChanged);
        // A batch shorter than asked means the server has nothing more, so no further round trip
        // is made. For example, asking 200 and getting 37 ends the pull.
        if (batch.size() < asked)
            return;
    }
}

} // namespace

void syncCatalogueCopy(CatalogueCopy &copy, PostgresDatabase &db, const ServerCatalogue &catalogue, PullPace &pace,
                       const SyncEvents &events)
{
    const std::optional<CatalogueCopy::State> held = copy.state();
    const bool ours = held && held->catalogueId == catalogue.id;
    // `ours` becomes copyWhole's `afresh`: a whole copy replacing a copy of this same catalogue is
    // reported as a fresh copy.
    if (!ours || held->pulledUpTo < catalogue.prunedUpTo)
        copyWhole(copy, db, catalogue, pace, events, ours);
    try {
        pullChanges(copy, db, pace, events);
    } catch (const CopyTooOld &e) {   // pruned while this pull went on
        // The horizon from the exception replaces the catalogue's older one. That makes copyWhole
        // discard a first copy whose start lies before the new horizon instead of resuming it.
        ServerCatalogue pruned = catalogue;
        pruned.prunedUpTo = e.prunedUpTo();
        copyWhole(copy, db, pruned, pace, events, true);
        pullChanges(copy, db, pace, events);
    }
}
