#include "filepicksource.h"

#include "connection.h"
#include "goodssearch.h"
#include "sqlite.h"
#include "tablenames.h"

#include <QElapsedTimer>
#include <limits>

namespace {

// Below this many candidate rows, sorting them beats an index scan of the code index;
// below the second, sorting them by their own rows costs less than reading the code order.
const int fewCandidates = 20000;
// The first candidates of many whose places judge whether an index scan finds the first page.
const int candidatesJudged = 1024;
// Candidates of the rarest trigram tested before the phrase's are read in their place;
// where fewer than a page of so many likely match, the phrase's are read at once.
const int testsBeforeThePhrase = 1024;
// Candidates tested to judge what share of the rarest trigram's rows match: the choice
// between its rows and the phrase's rests on it.
const int sharesJudged = 128;
const int candidatesSortedByRows = 2000;
// Rows of the code order scanned for the first page before the trigram index takes over.
const int indexScanRows = 8192;
const qint64 rowidsCountedAtOnce = 8192;

// The statement with the search's own parameters bound; others are bound by the caller.
std::unique_ptr<SqliteStatement> prepared(SqliteDatabase &db, const QString &sql, const GoodsSearch &search)
{
    auto statement = std::make_unique<SqliteStatement>(db, sql);
    for (int i = 1; i <= statement->parameterCount(); ++i) {
        const QString name = statement->parameterName(i);
        if (name == QLatin1String(":p"))
            statement->bind(i, search.likePattern());
        else if (name == QLatin1String(":m"))
            statement->bind(i, search.matchExpression());
    }
    return statement;
}

} // namespace

FilePickSource::FilePickSource(Connection &connection, QStringList fields)
    : m_connection(connection), m_fields(std::move(fields))
{
}

FilePickSource::~FilePickSource() = default;

void FilePickSource::openReaders()
{
    if (!m_reader) {
        m_reader = m_connection.openReader();
        m_orderReader = m_connection.openReader();
    }
}

void FilePickSource::endSnapshot()
{
    m_counting.reset();
    m_found.clear();
    m_rowStatement.reset();
    if (m_reader && m_reader->inTransaction())
        m_reader->exec(QStringLiteral("ROLLBACK"));
}

QVector<qint64> FilePickSource::firstPage(const QString &text, bool *whole)
{
    endSnapshot();
    openReaders();
    // Everything the list reads, now and later, comes from one snapshot.
    m_reader->exec(QStringLiteral("BEGIN"));
    m_rowStatement = std::make_unique<SqliteStatement>(
        *m_reader, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
            .arg(m_fields.join(QLatin1Char(',')), Db::Catalogue::table, Db::Catalogue::number));
    m_search = std::make_unique<GoodsSearch>(text, printListSearchFields());
    const QVector<qint64> screen = firstPage(*m_search, whole);
    if (!*whole)
        startCounting();
    return screen;
}

bool FilePickSource::count(int budgetMs, QVector<qint64> *found)
{
    QElapsedTimer timer;
    timer.start();
    while (m_counting) {
        if (budgetMs >= 0 && timer.elapsed() >= budgetMs)
            return false;
        if (m_countedUpTo >= m_lastRowid) {
            *found = countedInCodeOrder();
            return true;
        }
        const qint64 upTo = qMin(m_lastRowid, m_countedUpTo + rowidsCountedAtOnce);
        m_counting->bind(QStringLiteral(":after"), m_countedUpTo);
        m_counting->bind(QStringLiteral(":upto"), upTo);
        m_found += readRowids(*m_counting, std::numeric_limits<int>::max());
        m_counting->reset();
        m_countedUpTo = upTo;
    }
    return false;
}

QVector<qint64> FilePickSource::countedInCodeOrder()
{
    m_counting.reset();
    if (!m_order.isCurrent(*m_reader))
        m_order.buildWhole(*m_orderReader);
    QVector<qint64> found = std::exchange(m_found, {});
    if (m_order.isCurrent(*m_reader))
        m_order.sort(found);
    else   // the catalogue changed since the search began: the rows themselves give the order
        found = readRowids(*prepared(*m_reader, m_search->orderedScanSql(), *m_search), std::numeric_limits<int>::max());
    return found;
}

// The code order is brought up to date: a search that finds it stale waits for it.
bool FilePickSource::prepare(int budgetMs)
{
    openReaders();
    return m_order.build(*m_orderReader, budgetMs);
}

QVector<PickListSource::Row> FilePickSource::rows(const QVector<qint64> &keys)
{
    QVector<Row> rows;
    for (const qint64 key : keys) {
        m_rowStatement->bind(1, key);
        Row values(m_fields.size());
        if (m_rowStatement->step())
            for (int c = 0; c < values.size(); ++c)
                values[c] = m_rowStatement->column(c);
        m_rowStatement->reset();
        rows << values;
    }
    return rows;
}

QVector<qint64> FilePickSource::readRowids(SqliteStatement &statement, int limit)
{
    QVector<qint64> rowids;
    while (rowids.size() < limit && statement.step())
        rowids << statement.integerColumn(0);
    return rowids;
}

// The rowids of the first page of rows, or of the whole result when finding the first
// page found them all (`whole`).
QVector<qint64> FilePickSource::firstPage(GoodsSearch &search, bool *whole)
{
    if (!search.canUseIndex()) {
        m_access = FirstPageAccess::IndexScan;
        const QVector<qint64> screen = readRowids(*prepared(*m_reader, search.orderedScanSql(), search), firstPageRows);
        *whole = screen.size() < firstPageRows;
        return screen;
    }
    search.useRarestTrigram(*m_reader);
    SqliteStatement rarest(*m_reader, GoodsSearch::candidatesSql());
    rarest.bind(QStringLiteral(":m"), search.rarestTrigram());
    QVector<qint64> candidates = readRowids(rarest, candidatesJudged);
    const bool allRead = candidates.size() < candidatesJudged;
    const double share = matchingShare(search, candidates);
    const double matches = share * (allRead ? candidates.size() : search.estimatedRows());
    bool scannedFirstRows = false;
    // Many rows match: where a page of them likely lies among the first rows of the code
    // order, an index scan of those rows finds it sooner than reading them all.
    if (!allRead && search.estimatedRows() >= fewCandidates && indexScanLooksShort(candidates, matches)) {
        QVector<qint64> screen = scanFirstRows(search);
        if (screen.size() == firstPageRows) {
            m_access = FirstPageAccess::IndexScanOfFirstRows;
            return screen;
        }
        scannedFirstRows = true;
    }
    // Else the candidates are read through the text's rarest trigram alone, which costs
    // the index less per row than the phrase, where many of them match: the rows' own
    // test sorts them out. Else the phrase's rows, fewer, are read.
    const bool throughThePhrase = share * testsBeforeThePhrase < firstPageRows || matches < 2 * firstPageRows;
    if (throughThePhrase)
        candidates = readRowids(*prepared(*m_reader, GoodsSearch::candidatesSql(), search), std::numeric_limits<int>::max());
    else if (!allRead)   // a statement stepped past its end would start again
        candidates += readRowids(rarest, std::numeric_limits<int>::max());
    if (!m_order.isCurrent(*m_reader)) {
        // Until the code order is read, very few matches are sorted by their own rows.
        if (qMin<double>(candidates.size(), matches) < candidatesSortedByRows) {
            *whole = true;
            m_access = FirstPageAccess::CandidatesSortedByRows;
            return readRowids(*prepared(*m_reader, search.orderedCandidatesSql(), search), std::numeric_limits<int>::max());
        }
        m_order.buildWhole(*m_orderReader);
        if (!m_order.isCurrent(*m_reader)) {   // the catalogue changed meanwhile
            m_access = FirstPageAccess::CandidatesSortedByRows;
            return readRowids(*prepared(*m_reader, search.orderedCandidatesSql(), search), firstPageRows);
        }
    }
    if (throughThePhrase) {
        m_access = FirstPageAccess::PhraseCandidatesInCodeOrder;
        return *screenFromCandidates(search, candidates, whole);
    }
    if (const auto screen = screenFromCandidates(search, candidates, whole, testsBeforeThePhrase)) {
        m_access = scannedFirstRows ? FirstPageAccess::CandidatesAfterIndexScan : FirstPageAccess::CandidatesInCodeOrder;
        return *screen;
    }
    // The trigram's rows that come first in the code order mostly fail the test: the
    // phrase's rows, fewer, are read instead.
    m_access = FirstPageAccess::PhraseCandidatesInCodeOrder;
    return *screenFromCandidates(search, readRowids(*prepared(*m_reader, GoodsSearch::candidatesSql(), search),
                                                    std::numeric_limits<int>::max()), whole);
}

// The share of the candidates that match, judged by a few of them spread over them.
double FilePickSource::matchingShare(const GoodsSearch &search, const QVector<qint64> &candidates) const
{
    if (candidates.isEmpty())
        return 0;
    auto test = prepared(*m_reader, search.rowMatchesSql(), search);
    const int tested = qMin(int(candidates.size()), sharesJudged);
    int matching = 0;
    for (int i = 0; i < tested; ++i) {
        test->bind(QStringLiteral(":id"), candidates.at(i * candidates.size() / tested));
        matching += test->step();
        test->reset();
    }
    return double(matching) / tested;
}

// Whether the first rows of the code order likely hold a page of the `matches`, judged
// by how many of the first candidates in rowid order lie there. Without the code order
// read, the index scan is tried, as judging it would need it.
bool FilePickSource::indexScanLooksShort(const QVector<qint64> &candidates, double matches) const
{
    if (!m_order.isCurrent(*m_reader))
        return true;
    const auto early = std::count_if(candidates.cbegin(), candidates.cend(),
                                     [this](qint64 rowid) { return m_order.place(rowid) < indexScanRows; });
    return double(early) / candidates.size() * matches >= 2 * firstPageRows;
}

// The matches among the rows without a code (the first of the order) and the first
// `indexScanRows` rows with a code, in code order, up to a page of them: two index scans.
QVector<qint64> FilePickSource::scanFirstRows(const GoodsSearch &search)
{
    SqliteStatement bound(*m_reader, GoodsSearch::scanBoundSql());
    bound.bind(QStringLiteral(":w"), indexScanRows);
    if (!bound.step())
        return {};
    QVector<qint64> screen = readRowids(*prepared(*m_reader, search.nullCodeScanSql(), search), firstPageRows);
    auto scan = prepared(*m_reader, search.boundedScanSql(), search);
    scan->bind(QStringLiteral(":bound"), bound.column(0));
    screen += readRowids(*scan, firstPageRows - int(screen.size()));
    return screen;
}

// The candidates are put in the code order by their places, and tested one by one, in
// that order, until a page of them matches; or, when `testsAllowed` is given, until
// that many were tested, and then none is returned.
std::optional<QVector<qint64>> FilePickSource::screenFromCandidates(const GoodsSearch &search, QVector<qint64> candidates,
                                                             bool *whole, int testsAllowed)
{
    auto test = prepared(*m_reader, search.rowMatchesSql(), search);
    QVector<qint64> screen;
    qsizetype sorted = 0;
    for (qsizetype i = 0; i < candidates.size() && screen.size() < firstPageRows; ++i) {
        if (testsAllowed >= 0 && i == testsAllowed)
            return std::nullopt;
        if (i == sorted) {
            sorted = qMin(candidates.size(), qMax<qsizetype>(4 * firstPageRows, 2 * sorted));
            QVector<qint64> rest(candidates.begin() + i, candidates.end());
            m_order.sort(rest, sorted - i);
            std::copy(rest.cbegin(), rest.cend(), candidates.begin() + i);
        }
        test->bind(QStringLiteral(":id"), candidates.at(i));
        if (test->step())
            screen << candidates.at(i);
        test->reset();
    }
    *whole = screen.size() < firstPageRows;
    return screen;
}

// The rows are counted a range of rowids at a time: a slice of the work ends soon
// however rarely the rows match.
void FilePickSource::startCounting()
{
    SqliteStatement last(*m_reader, QStringLiteral("SELECT coalesce(max(%1), 0) FROM %2")
        .arg(Db::Catalogue::number, Db::Catalogue::table));
    last.step();
    m_lastRowid = last.column(0).toLongLong();
    m_countedUpTo = 0;
    m_counting = prepared(*m_reader, m_search->matchingRowidsSql(), *m_search);
}
