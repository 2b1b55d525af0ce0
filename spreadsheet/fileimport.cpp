#include "fileimport.h"

#include "catalogueinsertbatch.h"
#include "sqlite.h"
#include "workbookimport.h"

#include <QStringList>

FileImportTarget::FileImportTarget(SqliteDatabase &db, const WorkbookImportKind &kind) : m_db(db), m_kind(kind) {}

FileImportTarget::~FileImportTarget() = default;

SqliteStatement &FileImportTarget::finder(int keyField)
{
    std::shared_ptr<SqliteStatement> &statement = m_finders[keyField];
    if (!statement)
        statement = std::make_shared<SqliteStatement>(
            m_db, QStringLiteral("select 1 from %1 where %2 = ?1 limit 1").arg(m_kind.table, m_kind.fields.at(keyField).name));
    return *statement;
}

// The table tells the differences itself, comparing as it compares its columns (Latin
// letters without regard to case); empty text and no value are alike.
SqliteStatement &FileImportTarget::comparer(int keyField)
{
    std::shared_ptr<SqliteStatement> &statement = m_comparers[keyField];
    if (!statement) {
        QStringList differences;
        for (int field = 0; field < m_kind.fields.size(); ++field)
            differences << QStringLiteral("not (%1 is ?%2 or (coalesce(%1, '') = '' and coalesce(?%2, '') = ''))")
                               .arg(m_kind.fields.at(field).name).arg(field + 2);
        statement = std::make_shared<SqliteStatement>(
            m_db, QStringLiteral("select rowid, %1 from %2 where %3 = ?1")
                      .arg(differences.join(QLatin1String(", ")), m_kind.table, m_kind.fields.at(keyField).name));
    }
    return *statement;
}

SqliteStatement &FileImportTarget::updater(quint32 changedFields)
{
    std::shared_ptr<SqliteStatement> &statement = m_updaters[changedFields];
    if (!statement) {
        QStringList assignments;
        for (int field = 0; field < m_kind.fields.size(); ++field)
            if (changedFields & (1u << field))
                assignments << QStringLiteral("%1 = ?%2").arg(m_kind.fields.at(field).name).arg(field + 2);
        statement = std::make_shared<SqliteStatement>(
            m_db, QStringLiteral("update %1 set %2 where rowid = ?1").arg(m_kind.table, assignments.join(QLatin1String(", "))));
    }
    return *statement;
}

bool FileImportTarget::isKnown(const ImportRow &row)
{
    SqliteStatement &find = finder(row.keyField);
    find.reset();
    find.bind(1, row.key);
    const bool known = find.step();
    find.reset();
    return known;
}

bool FileImportTarget::isEmptyTable()
{
    SqliteStatement any(m_db, QStringLiteral("select exists (select 1 from %1)").arg(m_kind.table));
    any.step();
    return any.integerColumn(0) == 0;
}

int FileImportTarget::countKnown(const QVector<ImportRow> &rows)
{
    if (isEmptyTable())
        return 0;   // an empty catalogue, as a new shop's: no key to look up
    int known = 0;
    for (const ImportRow &row : rows)
        known += isKnown(row) ? 1 : 0;
    return known;
}

// Every row of the key takes the sheet's values where its cells hold one that differs.
bool FileImportTarget::updateKnown(const ImportRow &row, ImportOutcome &outcome)
{
    SqliteStatement &compare = comparer(row.keyField);
    compare.reset();
    compare.bind(1, row.key);
    for (int field = 0; field < row.values.size(); ++field)
        compare.bind(field + 2, row.values.at(field));
    struct Change {
        qint64 rowid;
        quint32 fields;
    };
    QVector<Change> changes;
    bool found = false, priceMoved = false;
    while (compare.step()) {
        found = true;
        Change change{compare.integerColumn(0), 0};
        for (int field = 0; field < m_kind.fields.size(); ++field) {
            if (!(row.filled & (1u << field)) || compare.integerColumn(field + 1) == 0)
                continue;
            change.fields |= 1u << field;
            priceMoved = priceMoved || m_kind.fields.at(field).rule == ImportField::Rule::Price;
        }
        if (change.fields)
            changes << change;
    }
    compare.reset();
    for (const Change &change : changes) {
        SqliteStatement &update = updater(change.fields);
        update.reset();
        update.bind(1, change.rowid);
        for (int field = 0; field < m_kind.fields.size(); ++field)
            if (change.fields & (1u << field))
                update.bind(field + 2, row.values.at(field));
        update.step();
        update.reset();
    }
    if (!found)
        return false;
    ++(changes.isEmpty() ? outcome.unchanged : outcome.updated);
    outcome.pricesChanged += priceMoved ? 1 : 0;
    return true;
}

void FileImportTarget::write(const QVector<ImportRow> &rows, bool update, ImportOutcome &outcome,
                             const std::function<void(int done)> &progress)
{
    Q_ASSERT(m_kind.fields.size() <= 30);
    // The import's new pages stay in SQLite's page cache until its commit: with the
    // default cache size, dirty pages spill to the WAL while the rows are written, and
    // again each time they change anew.
    SqliteStatement cacheSize(m_db, QStringLiteral("PRAGMA cache_size"));
    cacheSize.step();
    const qint64 cacheSizeBefore = cacheSize.column(0).toLongLong();
    cacheSize.reset();
    m_db.exec(QStringLiteral("PRAGMA cache_size=-65536"));   // 64 MiB, some 150,000 rows of goods
    ImportOutcome written = outcome;
    try {
        SqliteTransaction transaction(m_db);
        CatalogueInsertBatch triggers(m_db, m_kind.table);
        SqliteStatement insert(m_db, importInsertStatement(m_kind));
        // Into an empty table, rows of one key field are all new: their keys differ, as
        // the sheet's rows refuse a key an earlier row has.
        const bool allNew = m_kind.keyFields.size() == 1 && isEmptyTable();
        for (int i = 0; i < rows.size(); ++i) {
            const ImportRow &row = rows.at(i);
            const bool known = !allNew && (update ? updateKnown(row, written) : isKnown(row));
            if (!known) {
                insert.reset();
                for (int field = 0; field < row.values.size(); ++field)
                    insert.bind(field + 1, row.values.at(field));
                insert.step();
                ++written.added;
            } else if (!update) {
                ++written.unchanged;
            }
            progress(i + 1);
        }
        triggers.finish();
        m_finders.clear();
        m_comparers.clear();
        m_updaters.clear();
        insert.reset();
        transaction.commitMany();
    } catch (...) {
        m_finders.clear();
        m_comparers.clear();
        m_updaters.clear();
        m_db.exec(QStringLiteral("PRAGMA cache_size=%1").arg(cacheSizeBefore));
        throw;
    }
    m_db.exec(QStringLiteral("PRAGMA cache_size=%1").arg(cacheSizeBefore));
    outcome = written;
}
