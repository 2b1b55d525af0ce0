#pragma once

#include "batchsize.h"

#include <functional>

class CatalogueCopy;
class PostgresDatabase;
struct ServerCatalogue;

// The sizes of a station's batches, kept from pull to pull: of changes (each batch applied
// in one transaction) and of a first copy's pages (each committed).
struct PullPace {
    BatchSize changes{20, 200, 2000};
    BatchSize pages{50, 500, 10000};
};

// What a sync tells as it goes; any of them may be left empty.
struct SyncEvents {
    // A first copy's progress, goods copied of so many; `afresh` when it replaces a copy of
    // the same catalogue that was too old to follow the server any more.
    std::function<void(qint64 copied, qint64 goods, bool afresh)> copying;
    // The copy took in a batch of changes, or a whole new copy (`whole`); whether goods of
    // the print list changed.
    std::function<void(bool whole, bool printListChanged)> changed;
    // A batch arrived: a first copy's page or changes, its rows and the time it took.
    std::function<void(bool page, int rows, qint64 ms)> fetched;
};

// Brings the station's copy up to the server's catalogue: a first copy when the copy is of
// none or of another catalogue, or holds no change up to where the server pruned its
// tombstones; then the changes after the last number it holds, batch by batch, each applied
// as it arrives, in batches of the size `pace` gives (and learns). A cut pull leaves every
// batch and page it brought: the next goes on from there.
void syncCatalogueCopy(CatalogueCopy &copy, PostgresDatabase &db, const ServerCatalogue &catalogue, PullPace &pace,
                       const SyncEvents &events = {});
