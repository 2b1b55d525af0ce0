#include "fileimport.h"

#include "searchindexbatch.h"
#include "sqlite.h"
#include "workbookimport.h"

#include <QStringList>
#include <optional>

namespace {

bool isNumber(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int;
}

// Whether a stored value and one from the sheet are the same: empty text and no value
// are alike, numbers compare as numbers, texts as the table compares them.
bool alike(const QVariant &stored, const QVariant &incoming)
{
    const bool storedEmpty = stored.isNull() || (stored.typeId() == QMetaType::QString && stored.toString().isEmpty());
    const bool incomingEmpty = incoming.isNull() || (incoming.typeId() == QMetaType::QString && incoming.toString().isEmpty());
    if (storedEmpty || incomingEmpty)
        return storedEmpty == incomingEmpty;
    if (isNumber(stored) && isNumber(incoming))
        return stored.toDouble() == incoming.toDouble();
    return foldedAsTablesCompare(stored.toString()) == foldedAsTablesCompare(incoming.toString());
}

} // namespace

FileImportTarget::FileImportTarget(SqliteDatabase &db, const WorkbookImportKind &kind) : m_db(db), m_kind(kind) {}

FileImportTarget::~FileImportTarget() = default;

SqliteStatement &FileImportTarget::finder(int keyField)
{
    std::shared_ptr<SqliteStatement> &statement = m_finders[keyField];
    if (!statement) {
        QStringList fields;
        for (const ImportField &field : m_kind.fields)
            fields << field.name;
        statement = std::make_shared<SqliteStatement>(
            m_db, QStringLiteral("select rowid, %1 from %2 where %3 = ?1")
                      .arg(fields.join(QLatin1String(", ")), m_kind.table, m_kind.fields.at(keyField).name));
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

int FileImportTarget::countKnown(const QVector<ImportRow> &rows)
{
    int known = 0;
    for (const ImportRow &row : rows) {
        SqliteStatement &find = finder(row.keyField);
        find.reset();
        find.bind(1, row.key);
        known += find.step() ? 1 : 0;
        find.reset();
    }
    return known;
}

// Every row of the key takes the sheet's values where they differ.
void FileImportTarget::updateKnown(const ImportRow &row, ImportOutcome &outcome)
{
    SqliteStatement &find = finder(row.keyField);
    struct Change {
        qint64 rowid;
        quint32 fields;
    };
    QVector<Change> changes;
    bool priceMoved = false;
    while (find.step()) {
        Change change{find.integerColumn(0), 0};
        for (int field = 0; field < m_kind.fields.size(); ++field) {
            if (!(row.filled & (1u << field)) || alike(find.column(field + 1), row.values.at(field)))
                continue;
            change.fields |= 1u << field;
            priceMoved = priceMoved || m_kind.fields.at(field).rule == ImportField::Rule::Price;
        }
        if (change.fields)
            changes << change;
    }
    find.reset();
    for (const Change &change : changes) {
        SqliteStatement &update = updater(change.fields);
        update.reset();
        update.bind(1, change.rowid);
        for (int field = 0; field < m_kind.fields.size(); ++field)
            if (change.fields & (1u << field))
                update.bind(field + 2, row.values.at(field));
        update.step();
    }
    if (changes.isEmpty()) {
        ++outcome.unchanged;
        return;
    }
    ++outcome.updated;
    outcome.pricesChanged += priceMoved ? 1 : 0;
}

void FileImportTarget::write(const QVector<ImportRow> &rows, bool update, ImportOutcome &outcome,
                             const std::function<void(int done)> &progress)
{
    Q_ASSERT(m_kind.fields.size() <= 32);
    // The import's new pages stay in memory until its commit: with the usual cache, pages
    // go out to the log while the rows are written, and again each time they change anew.
    SqliteStatement cacheSize(m_db, QStringLiteral("PRAGMA cache_size"));
    cacheSize.step();
    const qint64 cacheSizeBefore = cacheSize.column(0).toLongLong();
    cacheSize.reset();
    m_db.exec(QStringLiteral("PRAGMA cache_size=-65536"));   // 64 MiB, some 150,000 rows of goods
    ImportOutcome written = outcome;
    try {
        SqliteTransaction transaction(m_db);
        SearchIndexBatch searchIndex(m_db, m_kind.table);
        SqliteStatement insert(m_db, importInsertStatement(m_kind));
        for (int i = 0; i < rows.size(); ++i) {
            const ImportRow &row = rows.at(i);
            SqliteStatement &find = finder(row.keyField);
            find.reset();
            find.bind(1, row.key);
            if (!find.step()) {
                find.reset();
                insert.reset();
                for (int field = 0; field < row.values.size(); ++field)
                    insert.bind(field + 1, row.values.at(field));
                insert.step();
                ++written.added;
            } else if (update) {
                find.reset();
                find.bind(1, row.key);
                updateKnown(row, written);
            } else {
                find.reset();
                ++written.unchanged;
            }
            progress(i + 1);
        }
        searchIndex.finish();
        m_finders.clear();
        m_updaters.clear();
        insert.reset();
        transaction.commitMany();
    } catch (...) {
        m_finders.clear();
        m_updaters.clear();
        m_db.exec(QStringLiteral("PRAGMA cache_size=%1").arg(cacheSizeBefore));
        throw;
    }
    m_db.exec(QStringLiteral("PRAGMA cache_size=%1").arg(cacheSizeBefore));
    outcome = written;
}
