#include "serverimport.h"

#include "postgres.h"
#include "workbookimport.h"

#include <QStringList>

namespace {

const int rowsPerStep = 4096;   // of the rows sent, between the progress's steps

QStringList fieldNames(const WorkbookImportKind &kind)
{
    QStringList names;
    for (const ImportField &field : kind.fields)
        names << field.name;
    return names;
}

bool isText(const ImportField &field)
{
    return field.rule == ImportField::Rule::Text || field.rule == ImportField::Rule::Code;
}

// Whether the sheet's cell of the field (its place) holds a value that the stored one is
// not, as the station's file tells it: empty text and no value are alike.
QString changes(const ImportField &field, int place)
{
    const QString filled = QStringLiteral("(r.filled & %1) <> 0").arg(1u << place);
    if (isText(field))
        return QStringLiteral("(%2 AND coalesce(s.%1, '') IS DISTINCT FROM coalesce(r.%1, ''))").arg(field.name, filled);
    return QStringLiteral("(%2 AND s.%1 IS DISTINCT FROM r.%1)").arg(field.name, filled);
}

} // namespace

ServerImportTarget::ServerImportTarget(PostgresDatabase &server, const WorkbookImportKind &kind)
    : m_server(server), m_kind(kind)
{
    Q_ASSERT(kind.keyFields.size() == 1);   // the catalogue's rows are known by their code alone
}

void ServerImportTarget::sendRows(const QVector<ImportRow> &rows, const std::function<void(int done)> &progress)
{
    const QString fields = fieldNames(m_kind).join(QLatin1String(", "));
    m_server.exec(QStringLiteral("CREATE TEMP TABLE import_rows ON COMMIT DROP AS SELECT 0 AS sheet_row, 0::bigint AS filled, %1 FROM %2 WITH NO DATA")
                      .arg(fields, m_kind.table));
    PostgresCopy copy(m_server, QStringLiteral("COPY import_rows (sheet_row, filled, %1) FROM STDIN").arg(fields));
    for (int i = 0; i < rows.size(); ++i) {
        copy.addRow(QVector<QVariant>{rows.at(i).sheetRow, qint64(rows.at(i).filled)} + rows.at(i).values);
        if (progress && (i + 1) % rowsPerStep == 0)
            progress(i + 1);
    }
    copy.finish();
}

int ServerImportTarget::countKnown(const QVector<ImportRow> &rows)
{
    PostgresTransaction transaction(m_server);
    sendRows(rows, {});
    PostgresStatement known(m_server, QStringLiteral("SELECT count(*) FROM import_rows r WHERE EXISTS (SELECT FROM %1 s WHERE s.%2 = r.%2)")
                                          .arg(m_kind.table, m_kind.keyFields.first()), 0);
    known.step();
    const int count = known.column(0).toInt();
    transaction.commit();
    return count;
}

// Known rows are those whose key the table holds; of them, those with a field to change
// are updated, each field that differs taking the sheet's value. The others are added in
// sheet order.
void ServerImportTarget::write(const QVector<ImportRow> &rows, bool update, ImportOutcome &outcome,
                               const std::function<void(int done)> &progress)
{
    PostgresTransaction transaction(m_server);
    sendRows(rows, progress);
    // Another station's writes wait until this commit, so the keys tested stay true;
    // readers go on. The catalogue's own function takes the lock: an editor may not.
    m_server.exec(QStringLiteral("SELECT sp_hold_writers()"));

    QStringList differences, assignments;
    QString priceMoved = QStringLiteral("false");
    for (int field = 0; field < m_kind.fields.size(); ++field) {
        const ImportField &f = m_kind.fields.at(field);
        differences << changes(f, field);
        assignments << QStringLiteral("%1 = CASE WHEN %2 THEN r.%1 ELSE s.%1 END").arg(f.name, changes(f, field));
        if (f.rule == ImportField::Rule::Price)
            priceMoved = changes(f, field);
    }
    const QString fields = fieldNames(m_kind).join(QLatin1String(", "));
    const QString key = m_kind.keyFields.first();
    PostgresStatement written(
        m_server,
        QStringLiteral("WITH known AS MATERIALIZED ("
                       " SELECT s.编号 AS id, r.sheet_row, (%4) AS price_moved, (%5) AS differs"
                       " FROM import_rows r JOIN %1 s ON s.%2 = r.%2),"
                       " updated AS (UPDATE %1 s SET %6 FROM import_rows r, known k"
                       "  WHERE $1 AND k.differs AND s.编号 = k.id AND r.sheet_row = k.sheet_row"
                       "  RETURNING k.sheet_row, k.price_moved),"
                       " added AS (INSERT INTO %1 (%3) SELECT %3 FROM import_rows r"
                       "  WHERE NOT EXISTS (SELECT FROM known k WHERE k.sheet_row = r.sheet_row) ORDER BY sheet_row RETURNING 1)"
                       " SELECT (SELECT count(*) FROM added), (SELECT count(DISTINCT sheet_row) FROM updated),"
                       " (SELECT count(DISTINCT sheet_row) FROM updated WHERE price_moved),"
                       " (SELECT count(DISTINCT sheet_row) FROM known)")
            .arg(m_kind.table, key, fields, priceMoved, differences.join(QLatin1String(" OR ")),
                 assignments.join(QLatin1String(", "))),
        1);
    written.bind(1, update);
    written.step();
    const int known = written.column(3).toInt();
    const int updated = written.column(1).toInt();
    transaction.commit();
    outcome.added += written.column(0).toInt();
    outcome.updated += updated;
    outcome.pricesChanged += written.column(2).toInt();
    outcome.unchanged += known - updated;
    progress(int(rows.size()));
}
