/*
 * Builds and runs the SQL for one table's rows: insert, update, delete, and reads by key. Table
 * and column names are double-quoted once in the constructor and reused in every statement text.
 * Each operation composes its text, takes a prepared statement from a cache keyed by that text,
 * binds values by position, and resets the statement through a scope guard on every exit, a throw
 * included. Writes find a row by the engine's key column, plus its version column when the engine
 * names one.
 */
#include "tablerows.h"

#include "engineerror.h"

#include <QScopeGuard>

namespace {

// Doubles each embedded double quote and wraps the result in quotes, so ab"c becomes "ab""c" and
// stays one identifier.
QString quotedName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

QStringList quotedNames(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << quotedName(name);
    return quoted;
}

} // namespace

TableRows::TableRows(QueryEngine &engine, QString table, QStringList columns)
    : m_engine(engine), m_identity(engine.rowIdentity()), m_table(quotedName(table)), m_columns(quotedNames(columns))
{
}

TableRows::~TableRows() = default;

QString TableRows::identifyingColumns() const
{
    QString columns = QStringLiteral("%1.%2 AS \"@rowid\"").arg(m_table, m_identity.key);
    if (keepsVersions())
        columns += QStringLiteral(", %1 AS \"@version\"").arg(m_identity.version);
    return columns;
}

// The statements are prepared on the engine's handle, which changes when the connection
// is opened again.
Statement &TableRows::prepared(const QString &sql)
{
    const void *handle = m_engine.handle();
    // The cache is emptied when the handle pointer differs, so a statement prepared on an earlier
    // handle is never run on the current one.
    if (m_preparedOn != handle) {
        m_prepared.clear();
        m_preparedOn = handle;
    }
    // operator[] inserts an empty pointer on first lookup. If prepare throws, that empty entry
    // stays, and the next call with the same text prepares again.
    std::unique_ptr<Statement> &statement = m_prepared[sql];
    if (!statement)
        statement = m_engine.prepare(sql);
    return *statement;
}

// The row's key, and the version it was read in where the engine keeps one: bound after
// the statement's own values.
QString TableRows::identified(const QString &sql) const
{
    // Appended after the SET list, so the key's placeholder follows the changed values; update
    // passes bindIdentity the next free index.
    QString out = sql + QStringLiteral(" WHERE %1 = ?").arg(m_identity.key);
    if (keepsVersions())
        out += QStringLiteral(" AND %1 = ?").arg(m_identity.version);
    return out;
}

void TableRows::bindIdentity(Statement &statement, int first, qint64 key, const QVariant &version) const
{
    statement.bind(first, key);
    if (keepsVersions())
        statement.bind(first + 1, version);
}

QString TableRows::selectedColumns() const
{
    QStringList names = m_columns;
    if (keepsVersions())
        names << m_identity.version;
    return names.join(QLatin1Char(','));
}

TableRows::Stored TableRows::stored(const Statement &statement, int first) const
{
    Stored row;
    // The version is read from the column just past the snapshot's columns, matching
    // selectedColumns. The many-key read passes first = 1 to skip its leading key column.
    row.values.reserve(m_columns.size());
    for (int c = 0; c < m_columns.size(); ++c)
        row.values << statement.column(first + c);
    if (keepsVersions())
        row.version = statement.column(first + int(m_columns.size()));
    return row;
}

qint64 TableRows::insert(const QList<int> &changed, const QVector<QVariant> &values)
{
    QStringList names, marks;
    for (int c : changed) {
        names << m_columns.at(c);
        marks << QStringLiteral("?");
    }
    // With no changed columns, DEFAULT VALUES inserts a row of defaults. With changed {0,2} over
    // columns a,b,c, the text is INSERT INTO t (a,c) VALUES (?,?), binding values[0] and
    // values[2].
    const QString sql = changed.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_table)
                                          : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                .arg(m_table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    Statement &statement = prepared(sql + m_engine.returningKey());
    // The guard runs after the return expression, so insertedKey reads the statement before it is
    // reset.
    const auto done = qScopeGuard([&] { statement.reset(); });
    for (int i = 0; i < changed.size(); ++i)
        statement.bind(i + 1, values.at(changed.at(i)));
    statement.step();
    return m_engine.insertedKey(statement);
}

void TableRows::update(qint64 key, const QVariant &version, const QList<int> &changed, const QVector<QVariant> &values)
{
    // Nothing changed means no statement runs, so the version is not tested either.
    if (changed.isEmpty())
        return;
    QStringList sets;
    for (int c : changed)
        sets << m_columns.at(c) + QStringLiteral(" = ?");
    Statement &statement = prepared(identified(QStringLiteral("UPDATE %1 SET %2").arg(m_table, sets.join(QLatin1Char(',')))));
    const auto done = qScopeGuard([&] { statement.reset(); });
    int i = 1;
    for (int c : changed)
        statement.bind(i++, values.at(c));
    bindIdentity(statement, i, key, version);
    statement.step();
    // Unlike remove, this throws without versions too: zero changes means no row had the key, or,
    // with versions, the stored version differed.
    if (statement.changes() == 0)
        throw EngineError(m_engine.changedElsewhere());
}

// Where the engine keeps versions, a row another station changed or deleted since it was
// read stays as that station left it.
void TableRows::remove(qint64 key, const QVariant &version)
{
    Statement &statement = prepared(identified(QStringLiteral("DELETE FROM %1").arg(m_table)));
    const auto done = qScopeGuard([&] { statement.reset(); });
    bindIdentity(statement, 1, key, version);
    statement.step();
    // Without versions, deleting a row that is already gone is not an error.
    if (keepsVersions() && statement.changes() == 0)
        throw EngineError(m_engine.changedElsewhere());
}

std::optional<TableRows::Stored> TableRows::read(qint64 key)
{
    Statement &statement =
        prepared(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(selectedColumns(), m_table, m_identity.key));
    const auto done = qScopeGuard([&] { statement.reset(); });
    statement.bind(1, key);
    if (!statement.step())
        return std::nullopt;
    return stored(statement, 0);
}

void TableRows::read(const QVector<qint64> &keys, const std::function<void(qint64, Stored &&)> &found)
{
    // One placeholder per key, so each distinct key count gives its own statement text and its own
    // cache entry.
    const QStringList marks(keys.size(), QStringLiteral("?"));
    // The key is selected first as column 0, and the snapshot's columns start at column 1, which
    // is why stored is given 1 below.
    Statement &statement = prepared(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (%4)")
                                        .arg(m_identity.key, selectedColumns(), m_table, marks.join(QLatin1Char(','))));
    const auto done = qScopeGuard([&] { statement.reset(); });
    for (int i = 0; i < keys.size(); ++i)
        statement.bind(i + 1, keys.at(i));
    while (statement.step())
        found(statement.column(0).toLongLong(), stored(statement, 1));
}
