/*
 * Feeds the pick list from a catalogue on a PostgreSQL server. firstScreen ends any earlier
 * snapshot, opens a read-only repeatable-read snapshot on a reader connection and returns the
 * first screen's row numbers. When that screen is full, it exports the snapshot, so that count can
 * gather every match on a second connection in the same snapshot, polled within a time budget on
 * each call. rows reads the fields for given numbers on the reader, so firstScreen must have run
 * first.
 */
#include "serverpicksource.h"

#include "connection.h"
#include "jetdialect.h"
#include "postgres.h"
#include "servergoodssearch.h"
#include "tablenames.h"

#include <QVariantMap>

namespace {

// One of the program's statements as the server runs it, its values bound by name.
std::unique_ptr<PostgresStatement> serverStatement(PostgresDatabase &db, const QString &jetSql, const QVariantMap &values)
{
    // The translation lists the parameters by name in order; each is bound from values by that
    // name, and a name missing from values binds an empty QVariant.
    const PostgresSql translated = translateJetSqlForPostgres(jetSql);
    auto statement = std::make_unique<PostgresStatement>(db, translated.sql, int(translated.parameters.size()));
    for (int i = 0; i < translated.parameters.size(); ++i)
        statement->bind(i + 1, values.value(translated.parameters.at(i)));
    return statement;
}

QVariantMap searchValues(const ServerGoodsSearch &search)
{
    // :walk is 16384 for a run with other than ASCII characters, else 8192; :n is the first
    // screen's row count.
    return {{QStringLiteral("p"), search.search().likePattern()}, {QStringLiteral("r"), search.search().plainRun()},
            {QStringLiteral("walk"), search.walkedRowsForFirstScreen()}, {QStringLiteral("n"), PickListSource::firstScreenRows}};
}

QVector<qint64> keysOf(PostgresStatement &statement)
{
    QVector<qint64> keys;
    while (statement.step())
        keys << statement.column(0).toLongLong();
    return keys;
}

// Parses the comma-joined numbers of allMatchesSql, reading each character as a digit: "12,305,7"
// gives 12, 305 and 7, and an empty text (no matches) gives no keys.
QVector<qint64> keysIn(const QString &list)
{
    QVector<qint64> keys;
    qint64 key = 0;
    for (const QChar c : list) {
        if (c == QLatin1Char(',')) {
            keys << key;
            key = 0;
        } else {
            key = key * 10 + c.digitValue();
        }
    }
    // The last number has no comma after it; the empty check keeps an empty text from yielding a
    // key of 0.
    if (!list.isEmpty())
        keys << key;
    return keys;
}

const QString readOnlySnapshot = QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");

} // namespace

ServerPickSource::ServerPickSource(Connection &connection, QStringList fields)
    : m_connection(connection), m_fields(std::move(fields))
{
}

ServerPickSource::~ServerPickSource() = default;

// A connection lost meanwhile has nothing to end: the server ended its snapshot.
void ServerPickSource::endSnapshot()
{
    // Cleared first, so that a later count does not start on a snapshot that is ending.
    m_toCount = false;
    if (m_counting) {
        m_counting.reset();   // stops it on the server
        // Ends the counter's transaction that imported the snapshot.
        m_counter->rollbackTransaction();
    }
    if (m_inSnapshot)
        m_reader->rollbackTransaction();
    m_inSnapshot = false;
}

QVector<qint64> ServerPickSource::firstScreen(const QString &text, bool *whole)
{
    endSnapshot();
    if (!m_reader)
        m_reader = m_connection.openCatalogueReader();
    // The first screen, the count and the rows all read this one state of the catalogue.
    m_reader->exec(readOnlySnapshot);
    m_inSnapshot = true;
    const ServerGoodsSearch search(text, printListSearchFields());
    const QVector<qint64> screen = keysOf(*serverStatement(*m_reader, search.firstScreenSql(), searchValues(search)));
    *whole = screen.size() < firstScreenRows;
    if (!*whole) {
        // The export lasts only while the reader's transaction stays open, which it does until
        // endSnapshot.
        PostgresStatement snapshot(*m_reader, QStringLiteral("SELECT pg_export_snapshot()"), 0);
        snapshot.step();
        m_snapshot = snapshot.column(0).toString();
        m_text = text;
        m_toCount = true;   // once the program waits for keys
    }
    return screen;
}

// The counter reads the reader's snapshot: the rest holds the rows of the first screen.
void ServerPickSource::startCounting()
{
    if (!m_counter)
        m_counter = m_connection.openCatalogueReader();
    // SET TRANSACTION SNAPSHOT has to come before any query in the new transaction.
    m_counter->exec(QStringLiteral("%1; SET TRANSACTION SNAPSHOT '%2'").arg(readOnlySnapshot, m_snapshot));
    const ServerGoodsSearch search(m_text, printListSearchFields());
    m_counting = serverStatement(*m_counter, search.allMatchesSql(), searchValues(search));
    m_counting->start();
}

bool ServerPickSource::count(int budgetMs, QVector<qint64> *found)
{
    // False until firstScreen has found a full screen, and again once the count has finished or
    // endSnapshot has dropped it.
    if (!m_toCount)
        return false;
    if (!m_counting)
        startCounting();
    // Not answered within budgetMs: the statement keeps running, and a later call waits again.
    if (!m_counting->rowsArrived(budgetMs))
        return false;
    m_counting->step();
    *found = keysIn(m_counting->column(0).toString());
    m_toCount = false;
    m_counting.reset();
    m_counter->rollbackTransaction();
    return true;
}

QVector<PickListSource::Row> ServerPickSource::rows(const QVector<qint64> &keys)
{
    QStringList numbers;
    for (const qint64 key : keys)
        numbers << QString::number(key);
    auto read = serverStatement(*m_reader, QStringLiteral("SELECT %1, %2 FROM %3 WHERE %2 = ANY (CAST(:keys AS bigint ARRAY))")
                                               .arg(m_fields.join(QLatin1Char(',')), Db::Catalogue::number, Db::Catalogue::table),
                                {{QStringLiteral("keys"), QStringLiteral("{%1}").arg(numbers.join(QLatin1Char(',')))}});
    QHash<qint64, Row> byKey;
    // The number column comes after the fields, so its index is the fields' count.
    const int keyColumn = int(m_fields.size());
    while (read->step()) {
        Row values(m_fields.size());
        for (int c = 0; c < values.size(); ++c)
            values[c] = read->column(c);
        byKey.insert(read->column(keyColumn).toLongLong(), values);
    }
    QVector<Row> rows;
    // Rows come back in the order of keys; a key with no row gets a row of empty values.
    for (const qint64 key : keys)
        rows << byKey.value(key, Row(m_fields.size()));
    return rows;
}
