/*
 * Serves the pick list as a Qt table model over keys that the source finds. search() resets the
 * model to the first page of keys. A zero-interval timer then runs workWhileIdle in short slices,
 * which lets the source prepare and then counts the rest, until the whole key list replaces or
 * extends the first page. Fields are read a page of keys at a time into a small
 * least-recently-used cache, which is dropped or trimmed when the key list changes. Read failures
 * reach the view only through readFailed.
 */
#include "picklist.h"

#include "connection.h"
#include "engineerror.h"
#include "filepicksource.h"
#include "valuetext.h"

namespace {

// With pagesKept, at most 8 × 256 = 2048 rows are held, however far the view scrolls.
const int pageRows = 256;
const int pagesKept = 8;
// Idle-time work (a zero-interval timer) runs in slices this long, so that a key waits little.
const int sliceMs = 5;

} // namespace

PickList::PickList(Connection &connection, QObject *parent) : QAbstractTableModel(parent), m_connection(connection)
{
    // Interval 0: the timer fires whenever the event loop has no pending events, which is between
    // keystrokes.
    m_idle.setInterval(0);
    connect(&m_idle, &QTimer::timeout, this, &PickList::workWhileIdle);
}

PickList::~PickList() = default;

const QList<GridColumn> &PickList::columns()
{
    // This order is the order of each Row's fields, as source() passes them to the source, so
    // codeAt reads 药品编号 as field 0.
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    // 药品编号 as wide as the print list's: a shop's codes (YP0000123) show whole.
    static const QList<GridColumn> list{
        {QStringLiteral("药品编号"), QStringLiteral("药品编号"), 90, left},
        {QStringLiteral("药品全名"), QStringLiteral("药品全名"), 89, left},
        {QStringLiteral("规格"), QStringLiteral("规格"), 107, left},
        {QStringLiteral("供应商"), QStringLiteral("供应商"), 56, left},
        {QStringLiteral("生产厂家"), QStringLiteral("生产厂家"), 85, left},
        {QStringLiteral("条形码"), QStringLiteral("条形码"), 108, left},
        {QStringLiteral("单位"), QStringLiteral("单位"), 35, Qt::AlignCenter},
        {QStringLiteral("售价"), QStringLiteral("售价"), 51, Qt::AlignCenter},
    };
    return list;
}

void PickList::readAheadWhileIdle()
{
    m_idle.start();
}

PickListSource &PickList::source()
{
    // Made at first use, by a search or by read-ahead.
    if (!m_source) {
        QStringList fields;
        for (const GridColumn &column : columns())
            fields << column.field;
        m_source = std::make_unique<FilePickSource>(m_connection, fields);
    }
    return *m_source;
}

PickList::FirstPageAccess PickList::firstPageAccess() const
{
    return m_source ? m_source->firstPageAccess() : FirstPageAccess::IndexScan;
}

void PickList::endSnapshot()
{
    m_counting = false;
    m_rowids.clear();
    m_pages.clear();
    m_pageUse.clear();
    if (m_source)
        m_source->endSnapshot();
}

void PickList::clear()
{
    beginResetModel();
    endSnapshot();
    endResetModel();
}

void PickList::search(const QString &text)
{
    beginResetModel();
    // On failure the reset is still ended, with the model empty, before the error goes on to the
    // caller.
    try {
        endSnapshot();
        bool whole = false;
        m_rowids = source().firstPage(text, &whole);
        m_counting = !whole;
    } catch (...) {
        endSnapshot();
        endResetModel();
        throw;
    }
    endResetModel();
    // The timer also runs when the first page was whole, so that the source can prepare.
    m_idle.start();
}

void PickList::count(int budgetMs)
{
    QVector<qint64> found;
    if (m_counting && m_source->count(budgetMs, &found)) {
        m_counting = false;
        countingDone(found);
    }
}

void PickList::countingDone(const QVector<qint64> &found)
{
    // Rows added only after those listed become an insert, so the view keeps its place. Any other
    // difference resets the model, and an equal list changes nothing.
    if (found.size() > m_rowids.size() && std::equal(m_rowids.cbegin(), m_rowids.cend(), found.cbegin())) {
        beginInsertRows({}, int(m_rowids.size()), int(found.size()) - 1);
        // The page read up to the old end holds no row past it: it is read anew.
        const int lastPage = int(m_rowids.size()) / pageRows;
        m_pages.remove(lastPage);
        m_pageUse.removeOne(lastPage);
        m_rowids = found;
        endInsertRows();
    } else if (found != m_rowids) {
        beginResetModel();
        m_rowids = found;
        m_pages.clear();
        m_pageUse.clear();
        endResetModel();
    }
}

// The rows found so far stay listed, and readable from the search's snapshot.
void PickList::countingFailed(const QString &error)
{
    m_counting = false;
    Q_EMIT readFailed(error);
}

void PickList::finishCounting()
{
    count(-1);
}

void PickList::workWhileIdle()
{
    try {
        // While the source still has work, the slice ends here and the timer stays on, so counting
        // waits until prepare() reports that nothing is left.
        if (!source().prepare(sliceMs))
            return;
        if (m_counting)
            count(sliceMs);
        else
            m_idle.stop();
    } catch (const EngineError &e) {
        m_idle.stop();
        countingFailed(e.text());
    }
}

const PickList::Row &PickList::row(int row) const
{
    // Example: row 600 is on page 2, whose keys are 512 to 767. The last page holds fewer, as mid
    // is cut at the end of the list.
    const int page = row / pageRows;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        const int first = page * pageRows;
        const QVector<Row> rows = m_source->rows(m_rowids.mid(first, qMin(int(m_rowids.size()), first + pageRows) - first));
        // A full cache drops its least recently used page, the first in m_pageUse.
        if (m_pageUse.size() == pagesKept)
            m_pages.remove(m_pageUse.takeFirst());
        it = m_pages.insert(page, rows);
    } else {
        m_pageUse.removeOne(page);
    }
    m_pageUse << page;
    // The reference points into the cache, so use it before a later call of row() reads a page.
    return it->at(row - page * pageRows);
}

QVariant PickList::codeAt(int row) const
{
    return row >= 0 && row < m_rowids.size() ? this->row(row).at(0) : QVariant();
}

int PickList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rowids.size());
}

int PickList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns().size());
}

QVariant PickList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        // A row that cannot be read shows empty; the failure is reported once painting ends.
        try {
            const Row &values = row(index.row());
            if (role == Qt::DisplayRole)
                return valueText(values.at(index.column()));
            // The whole row, so that goods whose names are cut alike can be told apart.
            QStringList lines;
            for (int c = 0; c < columns().size(); ++c)
                if (const QString text = valueText(values.at(c)); !text.isEmpty())
                    lines << columns().at(c).title + QStringLiteral("：") + text;
            return lines.join(QLatin1Char('\n'));
        } catch (const EngineError &e) {
            // Queued, so the signal comes from the event loop after the view's call returns; each
            // failing cell queues one.
            QMetaObject::invokeMethod(const_cast<PickList *>(this), [this, text = e.text()] {
                Q_EMIT const_cast<PickList *>(this)->readFailed(text);
            }, Qt::QueuedConnection);
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(columns().at(index.column()).alignment);
    return {};
}

QVariant PickList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return columns().at(section).title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

// A view scrolled to the end of the rows found so far counts the rest at once.
bool PickList::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_counting;
}

void PickList::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid())
        return;
    try {
        // Counts to the end now. A failure turns counting off and goes out through readFailed.
        finishCounting();
    } catch (const EngineError &e) {
        countingFailed(e.text());
    }
}
