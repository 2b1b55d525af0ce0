#include "serverimport.h"

#include "engineerror.h"
#include "postgres.h"
#include "workbookimport.h"

#include <QStringList>

namespace {

const int storedRowsKept = 4096;   // the storage table is emptied as often

QStringList fieldNames(const WorkbookImportKind &kind)
{
    QStringList names;
    for (const ImportField &field : kind.fields)
        names << field.name;
    return names;
}

QString declaredType(const SqliteDatabase &file, const QString &table, const QString &column)
{
    SqliteStatement type(file, QStringLiteral("select type from pragma_table_info(?1) where name = ?2"));
    type.bind(1, table);
    type.bind(2, column);
    if (!type.step())
        throw EngineError(QStringLiteral("表“%1”没有字段“%2”").arg(table, column));
    return type.column(0).toString();
}

} // namespace

ServerImportTarget::ServerImportTarget(PostgresDatabase &server, const SqliteDatabase &file, const WorkbookImportKind &kind)
    : m_server(server), m_kind(kind), m_rows(file, kind),
      m_storage(QStringLiteral(":memory:"), SqliteDatabase::Access::Create)
{
    prepareNumberStorage(file);
    const QString fields = fieldNames(kind).join(QLatin1String(", "));

    // The sheet's rows on the server, with their place in the sheet, their key and the
    // columns of the table they go to.
    m_transaction = std::make_unique<PostgresTransaction>(server);
    server.exec(QStringLiteral("CREATE TEMP TABLE import_rows ON COMMIT DROP AS "
                               "SELECT 0 AS sheet_row, false AS failed, %1 AS import_key, %2 FROM %3 WITH NO DATA")
                    .arg(kind.keyColumn, fields, kind.table));
    m_copy = std::make_unique<PostgresCopy>(
        server, QStringLiteral("COPY import_rows (sheet_row, failed, import_key, %1) FROM STDIN").arg(fields));
}

ServerImportTarget::~ServerImportTarget() = default;

void ServerImportTarget::prepareNumberStorage(const SqliteDatabase &file)
{
    QStringList columns, names, placeholders;
    for (int i = 0; i < m_kind.fields.size(); ++i) {
        if (!m_rows.isNumeric(i))
            continue;
        const QString &name = m_kind.fields.at(i).name;
        m_numericFields << i;
        names << name;
        columns << name + QLatin1Char(' ') + declaredType(file, m_kind.table, name);
        placeholders << QStringLiteral("?%1").arg(m_numericFields.size());
    }
    if (m_numericFields.isEmpty())
        return;
    m_storage.exec(QStringLiteral("create table %1 (%2) strict; begin").arg(m_kind.table, columns.join(QLatin1String(", "))));
    m_store.emplace(m_storage, QStringLiteral("insert into %1 (%2) values (%3)")
                                   .arg(m_kind.table, names.join(QLatin1String(", ")), placeholders.join(QLatin1String(", "))));
    // Read back as stored: what an insert's RETURNING gives may still differ in kind.
    m_stored.emplace(m_storage, QStringLiteral("select %2 from %1 where rowid = last_insert_rowid()")
                                    .arg(m_kind.table, names.join(QLatin1String(", "))));
}

// A row is written only when the server finds its key new, at finish(). Until then the
// error that writing it raises waits with it: the file raises it only for a row it writes.
void ServerImportTarget::take(const WorkbookQuery &sheet)
{
    const int row = m_taken;
    const QString key = m_rows.key(sheet);
    QVector<QVariant> values;
    try {
        values = storedValues(m_rows.values(sheet));
    } catch (const EngineError &) {
        m_failures.insert(row, std::current_exception());
        values.fill(QVariant(), m_kind.fields.size());
    }
    m_copy->addRow(QVector<QVariant>{row, m_failures.contains(row), key} + values);
    ++m_taken;
    // Rows before the first that may fail end as the server decides their keys.
    if (m_failures.isEmpty())
        m_settled = m_taken;
}

QVector<QVariant> ServerImportTarget::storedValues(QVector<QVariant> values)
{
    if (!m_store)
        return values;
    if (m_taken % storedRowsKept == 0)
        m_storage.exec(QStringLiteral("delete from %1").arg(m_kind.table));
    m_store->reset();
    for (int i = 0; i < m_numericFields.size(); ++i)
        m_store->bind(i + 1, values.at(m_numericFields.at(i)));
    m_store->step();
    m_stored->reset();
    m_stored->step();
    for (int i = 0; i < m_numericFields.size(); ++i)
        values[m_numericFields.at(i)] = m_stored->column(i);
    m_stored->reset();
    return values;
}

// New rows are those whose key is neither in the table nor on an earlier sheet row, the
// keys compared as the table compares them. The first new row that fails cuts the import:
// the rows before it are added, in sheet order, and its error is thrown.
void ServerImportTarget::finish()
{
    m_copy->finish();
    m_copy.reset();
    // Another station's writes wait until this commit, so the keys tested stay true;
    // readers go on.
    m_server.exec(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(m_kind.table));
    const QString fields = fieldNames(m_kind).join(QLatin1String(", "));
    PostgresStatement add(m_server,
                          QStringLiteral("WITH fresh AS MATERIALIZED ("
                                         " SELECT DISTINCT ON (import_key) * FROM import_rows r"
                                         " WHERE NOT EXISTS (SELECT FROM %1 WHERE %1.%2 = r.import_key)"
                                         " ORDER BY import_key, sheet_row),"
                                         " cut AS (SELECT min(sheet_row) AS at FROM fresh WHERE failed),"
                                         " added AS (INSERT INTO %1 (%3) SELECT %3 FROM fresh"
                                         "  WHERE sheet_row < coalesce((SELECT at FROM cut), sheet_row + 1)"
                                         "  ORDER BY sheet_row)"
                                         " SELECT at FROM cut")
                              .arg(m_kind.table, m_kind.keyColumn, fields),
                          0);
    add.step();
    const QVariant cut = add.column(0);
    m_transaction->commit();
    m_transaction.reset();
    m_settled = cut.isNull() ? m_taken : cut.toInt();
    if (!cut.isNull())
        std::rethrow_exception(m_failures.value(cut.toInt()));
}
