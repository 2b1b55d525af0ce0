#include "codeorder.h"

#include "sqlite.h"
#include "tablenames.h"

#include <QElapsedTimer>
#include <algorithm>

CodeOrder::CodeOrder() = default;
CodeOrder::~CodeOrder() = default;

// The FTS5 index keeps a structure record (row 10 of its %_data table) that it writes
// anew with every change: comparing it tells whether any catalogue row was added, changed
// or removed.
QByteArray CodeOrder::indexState(SqliteDatabase &db)
{
    SqliteStatement state(db, QStringLiteral("SELECT block FROM sp_search_data WHERE id = 10"));
    return state.step() ? state.column(0).toByteArray() : QByteArray();
}

bool CodeOrder::isCurrent(SqliteDatabase &db) const
{
    return m_complete && indexState(db) == m_state;
}

bool CodeOrder::build(SqliteDatabase &db, int budgetMs)
{
    if (!m_reading) {
        if (isCurrent(db))
            return true;
        m_complete = false;
        m_place.clear();
        m_next = 0;
        m_reading = std::make_unique<SqliteStatement>(db, QStringLiteral("SELECT %1 FROM %2 INDEXED BY %3 ORDER BY %4, %1")
            .arg(Db::Catalogue::number, Db::Catalogue::table, Db::Catalogue::codeIndex, Db::Goods::code));
    }
    QElapsedTimer timer;
    timer.start();
    for (int rows = 0;; ++rows) {
        if (rows % 4096 == 0 && budgetMs >= 0 && timer.elapsed() >= budgetMs)
            return false;
        if (!m_reading->step())
            break;
        // Read while the index scan is open, the state belongs to the scan's snapshot.
        if (m_next == 0)
            m_state = indexState(db);
        const qint64 rowid = m_reading->column(0).toLongLong();
        if (rowid >= m_place.size())
            m_place.resize(qMax<qint64>(rowid + 1, m_place.size() * 3 / 2), -1);
        m_place[rowid] = m_next++;
    }
    m_reading.reset();
    if (m_next == 0)
        m_state = indexState(db);
    m_complete = true;
    return true;
}

void CodeOrder::buildWhole(SqliteDatabase &db)
{
    build(db, -1);
}

void CodeOrder::sort(QVector<qint64> &rowids, qsizetype count) const
{
    const auto before = [this](qint64 a, qint64 b) { return place(a) < place(b); };
    if (count >= 0 && count < rowids.size())
        std::partial_sort(rowids.begin(), rowids.begin() + count, rowids.end(), before);
    else if (rowids.size() >= m_next / 16)
        putInPlaces(rowids);
    else
        std::sort(rowids.begin(), rowids.end(), before);
}

// A large share of the catalogue is sorted by putting each row straight into its place
// (a pigeonhole sort), in one pass over the rows and one over the places: a whole list
// counted in idle time is put in order in a few milliseconds, not tens. Rows without a
// place come first, as the comparison above puts them.
void CodeOrder::putInPlaces(QVector<qint64> &rowids) const
{
    QVector<qint64> byPlace(m_next, -1);
    qsizetype placed = 0;
    for (const qint64 rowid : std::as_const(rowids)) {
        const qint32 at = place(rowid);
        if (at < 0)
            rowids[placed++] = rowid;   // never ahead of the row being read
        else
            byPlace[at] = rowid;
    }
    for (const qint64 rowid : std::as_const(byPlace))
        if (rowid >= 0)
            rowids[placed++] = rowid;
}
