/*
 * Drives a station's print list without a window: the constructor empties both tables, opens the
 * two queries and scans 200 goods; scan times one scan-box entry, and dropNewest trims the table
 * and reloads the list.
 */
#include "scanrig.h"

#include "benchsupport.h"
#include "cataloguegenerator.h"

#include <QElapsedTimer>

namespace Bench {

ScanRig::ScanRig(const QString &folder, int goods) : cnn(connect(folder))
{
    Query work(*cnn);
    for (const char *table : {"bqdy", "wzdsp"}) {
        work.setSql(QStringLiteral("delete from ") + QLatin1String(table));
        work.execSql();
    }
    bqqry.setSql(printListViewSql());
    wzdqry.setSql(notFoundViewSql());
    bqqry.open();
    wzdqry.open();
    CatalogueGenerator generator;
    // With 1000 goods the step is 5, so goods 5, 10 … 1000 are scanned; with 50 goods the step is
    // 1 and qMin repeats good 50.
    const int step = qMax(1, goods / 200);
    for (int n = 1; n <= 200; ++n)
        scan(generator.goods(qMin(goods, n * step)).code);
}

double ScanRig::scan(const QString &text)
{
    // addFromScanBox reads the scanned text back through the window's scan box.
    window.lcp = text;
    QElapsedTimer timer;
    timer.start();
    list.addFromScanBox();
    return msSince(timer);
}

void ScanRig::dropNewest()
{
    Query work(*cnn);
    work.setSql(QStringLiteral("delete from bqdy where id > 200"));
    work.execSql();
    list.reloadPrintList();
}

} // namespace Bench
