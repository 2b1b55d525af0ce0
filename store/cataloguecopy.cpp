/*
 * Keeps a station's SQLite copy of a server catalogue in step: catalogue_copy holds at most one
 * row of progress, and sp_version holds the change number of each goods row. apply() writes a
 * batch of changes into `sp` inside one transaction. RowWriter does the inserts and version
 * writes, both for apply() and for the first copy. A first copy runs in order: beginFirstCopy(),
 * then addFirstCopyRows() for each page, then swapInFirstCopy(), which fills sp_next and its
 * companions and then renames them into place. dropLeftovers() removes the tables a swap renamed
 * aside, both before and after it.
 */
#include "cataloguecopy.h"

#include "engineerror.h"
#include "followcatalogue.h"
#include "servercatalogue.h"
#include "sqlite.h"
#include "tablenames.h"

#include <QHash>
#include <QRegularExpression>
#include <memory>

namespace {

// Names the first copy is built under. swapInFirstCopy() renames them to sp, the search index and
// sp_version, and forget() drops them.
const QString nextTable = QStringLiteral("sp_next");
const QString nextSearch = QStringLiteral("sp_next_search");
const QString nextVersions = QStringLiteral("sp_next_version");

// Every column of catalogueColumns() but the first, in its order. row.fields is indexed by this
// list, while 编号 is bound on its own as ?1.
QStringList goodsFields()
{
    return catalogueColumns().mid(1);
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString joined(const QStringList &names)
{
    QStringList out;
    for (const QString &name : names)
        out << quoted(name);
    return out.join(QStringLiteral(", "));
}

// The fields the catalogue's search index holds, in its order.
QStringList searchedFields()
{
    using namespace Db::Goods;
    // Each must be one of goodsFields(): RowWriter finds its value by its position there.
    return {code.toString(), barcode.toString(), name.toString(), maker.toString(), spec.toString(), unit.toString()};
}

// The CREATE statement stored for the schema object `name`, of any type, or an empty string when
// there is none; hasTable() relies on that empty string.
QString schemaSql(SqliteDatabase &db, const QString &name)
{
    SqliteStatement sql(db, QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = ?1"));
    sql.bind(1, name);
    return sql.step() ? sql.column(0).toString() : QString();
}

bool hasTable(SqliteDatabase &db, const QString &name)
{
    return !schemaSql(db, name).isEmpty();
}

// The statement that made `table`, making `as` instead: the same columns, types and options.
QString madeAs(SqliteDatabase &db, const QString &table, const QString &as)
{
    // Example: from CREATE TABLE sp (编号 INTEGER ...) with `as` set to sp_next, the head is kept
    // and only the name swapped, giving CREATE TABLE "sp_next" (编号 INTEGER ...). A virtual table
    // keeps its USING clause and options. Only the table's own statement is copied, not its
    // indexes or triggers.
    QString sql = schemaSql(db, table);
    static const QRegularExpression head(QStringLiteral("^(CREATE\\s+(?:VIRTUAL\\s+)?TABLE\\s+)(\"[^\"]+\"|\\S+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    return sql.replace(head, QStringLiteral("\\1") + quoted(as));
}

// One goods row written into the copy's tables: the statements stay prepared for a batch.
// Without a search index named, the table's own triggers keep its index.
class RowWriter {
public:
    // ?1 is always 编号 and the other fields follow from ?2, so with six searched fields the index
    // insert gets ?2 to ?7.
    RowWriter(SqliteDatabase &db, const QString &table, const QString &search, const QString &versions)
        : m_insert(db, QStringLiteral("INSERT INTO %1 (编号, %2) VALUES (?1, %3)")
                           .arg(table, joined(goodsFields()), placeholders(2, int(goodsFields().size())))),
          m_version(db, QStringLiteral("INSERT OR REPLACE INTO %1 (编号, change_no) VALUES (?1, ?2)").arg(versions))
    {
        // The index is written only when it was named and exists, so a station without a search
        // index skips it.
        if (!search.isEmpty() && hasTable(db, search))
            m_index.emplace(db, QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (?1, %3)")
                                    .arg(search, joined(searchedFields()), placeholders(2, int(searchedFields().size()))));
    }

    void insert(const CatalogueRow &row)
    {
        m_insert.reset();
        m_insert.bind(1, row.number);
        for (int f = 0; f < row.fields.size(); ++f)
            m_insert.bind(f + 2, row.fields.at(f));
        m_insert.step();
        // The index row takes the goods' 编号 as its rowid, which ties it to the catalogue row by
        // number.
        if (m_index) {
            m_index->reset();
            m_index->bind(1, row.number);
            int i = 2;
            for (const QString &field : searchedFields())
                m_index->bind(i++, row.fields.at(goodsFields().indexOf(field)));
            m_index->step();
        }
        version(row);
    }

    void version(const CatalogueRow &row)
    {
        // INSERT OR REPLACE keeps one version row per 编号, so a later change number overwrites the
        // earlier one.
        m_version.reset();
        m_version.bind(1, row.number);
        m_version.bind(2, row.change);
        m_version.step();
    }

private:
    // For example, placeholders(2, 3) gives "?2, ?3, ?4".
    static QString placeholders(int first, int count)
    {
        QStringList marks;
        for (int i = 0; i < count; ++i)
            marks << QStringLiteral("?%1").arg(first + i);
        return marks.join(QStringLiteral(", "));
    }

    SqliteStatement m_insert;
    SqliteStatement m_version;
    std::optional<SqliteStatement> m_index;
};

} // namespace

// The bookkeeping tables are made IF NOT EXISTS, so opening the copy again keeps what it holds.
CatalogueCopy::CatalogueCopy(SqliteDatabase &db) : m_db(db)
{
    createTables();
}

// catalogue_copy starts empty: until swapInFirstCopy() inserts its one row, the UPDATEs of apply()
// and markSynced() change nothing.
void CatalogueCopy::createTables()
{
    m_db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS catalogue_copy (catalogue_id TEXT NOT NULL, pulled_up_to INTEGER NOT NULL, "
                             "synced_at TEXT) STRICT;"
                             "CREATE TABLE IF NOT EXISTS sp_version (编号 INTEGER PRIMARY KEY, change_no INTEGER NOT NULL) STRICT"));
}

// Reads the first row. A NULL synced_at becomes an invalid QDateTime, which means never synced.
std::optional<CatalogueCopy::State> CatalogueCopy::state()
{
    SqliteStatement read(m_db, QStringLiteral("SELECT catalogue_id, pulled_up_to, synced_at FROM catalogue_copy"));
    if (!read.step())
        return std::nullopt;
    return State{read.column(0).toString(), read.column(1).toLongLong(),
                 QDateTime::fromString(read.column(2).toString(), Qt::ISODateWithMs)};
}

// Every change and the new pulled_up_to go into one transaction, committed only after the last
// row.
bool CatalogueCopy::apply(const QVector<CatalogueRow> &changes, qint64 upTo)
{
    const QStringList fields = goodsFields();
    SqliteTransaction transaction(m_db);
    // Asks whether the goods' 药品编号 is in bqdy. It is asked before a change and again after it, so
    // goods entering the print list and goods leaving it both count.
    SqliteStatement listed(m_db, QStringLiteral("SELECT 1 FROM bqdy WHERE 药品编号 = (SELECT 药品编号 FROM sp WHERE 编号 = ?1)"));
    bool printListChanged = false;
    const auto inPrintList = [&](qint64 goods) {
        listed.reset();
        listed.bind(1, goods);
        // Once a change is found, || skips the query for all remaining rows.
        printListChanged = printListChanged || listed.step();
        listed.reset();
    };
    SqliteStatement current(m_db, QStringLiteral("SELECT %1 FROM sp WHERE 编号 = ?1").arg(joined(fields)));
    SqliteStatement remove(m_db, QStringLiteral("DELETE FROM sp WHERE 编号 = ?1"));
    SqliteStatement removeVersion(m_db, QStringLiteral("DELETE FROM sp_version WHERE 编号 = ?1"));
    RowWriter writer(m_db, Db::Catalogue::table.toString(), QString(), QStringLiteral("sp_version"));
    // Bit f of the key stands for fields.at(f), so each distinct set of changed fields prepares
    // its UPDATE once per batch.
    QHash<quint32, std::shared_ptr<SqliteStatement>> updates;   // by the fields they set
    for (const CatalogueRow &row : changes) {
        // Asked first, so a deleted row, or one whose 药品编号 changes, still counts by its old value.
        inPrintList(row.number);   // as it was
        if (row.deleted) {
            // The goods row and its version row are removed together.
            for (SqliteStatement *statement : {&remove, &removeVersion}) {
                statement->reset();
                statement->bind(1, row.number);
                statement->step();
            }
            continue;
        }
        current.reset();
        current.bind(1, row.number);
        // With no row under this 编号 the change is new goods, inserted with its version; the read
        // is reset first to finish it.
        if (!current.step()) {
            current.reset();
            writer.insert(row);
            inPrintList(row.number);
            continue;
        }
        // Only what changed is written: a new price leaves the search index alone.
        quint32 changed = 0;
        for (int f = 0; f < fields.size(); ++f)
            if (current.column(f) != row.fields.at(f) || current.column(f).isNull() != row.fields.at(f).isNull())
                changed |= 1u << f;
        current.reset();
        if (changed) {
            // Example: if only fields 3 and 5 changed, the key is 40 and the statement is UPDATE
            // sp SET field 3 = ?5, field 5 = ?7. Each field keeps its f + 2 number, so the numbers
            // in the gaps stay unbound and unused.
            std::shared_ptr<SqliteStatement> &update = updates[changed];
            if (!update) {
                QStringList sets;
                for (int f = 0; f < fields.size(); ++f)
                    if (changed & (1u << f))
                        sets << quoted(fields.at(f)) + QStringLiteral(" = ?%1").arg(f + 2);
                update = std::make_shared<SqliteStatement>(m_db, QStringLiteral("UPDATE sp SET %1 WHERE 编号 = ?1").arg(sets.join(QStringLiteral(", "))));
            }
            update->reset();
            update->bind(1, row.number);
            for (int f = 0; f < fields.size(); ++f)
                if (changed & (1u << f))
                    update->bind(f + 2, row.fields.at(f));
            update->step();
            inPrintList(row.number);   // as it is now
        }
        // The version is written even when no field changed, so sp_version follows the server's
        // change number.
        writer.version(row);
    }
    // Without a WHERE clause this sets the single row of catalogue_copy, in the same transaction
    // as the rows, so the mark never runs ahead of them.
    SqliteStatement reached(m_db, QStringLiteral("UPDATE catalogue_copy SET pulled_up_to = ?1"));
    reached.bind(1, upTo);
    reached.step();
    transaction.commit();
    return printListChanged;
}

void CatalogueCopy::markSynced(const QDateTime &at)
{
    SqliteStatement mark(m_db, QStringLiteral("UPDATE catalogue_copy SET synced_at = ?1"));
    // Stored as UTC with milliseconds, the form that state() parses back.
    mark.bind(1, at.toUTC().toString(Qt::ISODateWithMs));
    mark.step();
}

// None when no first copy is under way. Its table is made by beginFirstCopy() and dropped by the
// swap and by forget().
std::optional<CatalogueCopy::FirstCopy> CatalogueCopy::firstCopy()
{
    if (!hasTable(m_db, QStringLiteral("catalogue_first_copy")))
        return std::nullopt;
    SqliteStatement read(m_db, QStringLiteral("SELECT catalogue_id, start_change, fetched_up_to, goods, fetched FROM catalogue_first_copy"));
    if (!read.step())
        return std::nullopt;
    return FirstCopy{read.column(0).toString(), read.column(1).toLongLong(), read.column(2).toLongLong(),
                     read.column(3).toLongLong(), read.column(4).toLongLong()};
}

// The tables the copy is built in take the shape of the station's own, its search index
// included, so that the swap only renames them.
void CatalogueCopy::beginFirstCopy(const QString &catalogueId, qint64 startChange, qint64 goods)
{
    SqliteTransaction transaction(m_db);
    // Any earlier first copy, of this catalogue or another, is dropped with its half-filled
    // tables, so the copy restarts from nothing.
    m_db.exec(QStringLiteral("DROP TABLE IF EXISTS catalogue_first_copy; DROP TABLE IF EXISTS %1; DROP TABLE IF EXISTS %2; "
                             "DROP TABLE IF EXISTS %3")
                  .arg(nextTable, nextSearch, nextVersions));
    // sp_next gets sp's columns but no indexes or triggers; the swap makes those anew.
    m_db.exec(madeAs(m_db, Db::Catalogue::table.toString(), nextTable));
    // The copy of the search index is made only when the station has one; otherwise RowWriter
    // finds no table and skips it.
    if (hasTable(m_db, Db::Catalogue::searchIndex.toString()))
        m_db.exec(madeAs(m_db, Db::Catalogue::searchIndex.toString(), nextSearch));
    m_db.exec(QStringLiteral("CREATE TABLE %1 (编号 INTEGER PRIMARY KEY, change_no INTEGER NOT NULL) STRICT;"
                             "CREATE TABLE catalogue_first_copy (catalogue_id TEXT NOT NULL, start_change INTEGER NOT NULL, "
                             "fetched_up_to INTEGER NOT NULL, goods INTEGER NOT NULL, fetched INTEGER NOT NULL) STRICT")
                  .arg(nextVersions));
    // Progress starts with nothing fetched and nothing reached.
    SqliteStatement begin(m_db, QStringLiteral("INSERT INTO catalogue_first_copy VALUES (?1, ?2, 0, ?3, 0)"));
    begin.bind(1, catalogueId);
    begin.bind(2, startChange);
    begin.bind(3, goods);
    begin.step();
    transaction.commit();
}

void CatalogueCopy::addFirstCopyRows(const QVector<CatalogueRow> &rows)
{
    // An empty page returns without touching progress.
    if (rows.isEmpty())
        return;
    SqliteTransaction transaction(m_db);
    // sp_next has no triggers, so the writer fills sp_next_search itself.
    RowWriter writer(m_db, nextTable, nextSearch, nextVersions);
    for (const CatalogueRow &row : rows)
        writer.insert(row);
    SqliteStatement reached(m_db, QStringLiteral("UPDATE catalogue_first_copy SET fetched_up_to = ?1, fetched = fetched + ?2"));
    // Takes the last row's number as how far the pages reached, which holds when each page is in
    // 编号 order. For example, a page of 500 rows ending at 1200 sets fetched_up_to to 1200 and adds
    // 500 to fetched.
    reached.bind(1, rows.last().number);
    reached.bind(2, qint64(rows.size()));
    reached.step();
    transaction.commit();
}

// The copy takes the place of the catalogue in one transaction: the old tables are renamed
// aside (the names the program and the triggers know pass to the copy's), the indexes and
// triggers of `sp` are made anew on the copy, and the old tables go afterwards.
void CatalogueCopy::swapInFirstCopy()
{
    const std::optional<FirstCopy> copy = firstCopy();
    if (!copy)
        throw EngineError(QStringLiteral("没有取得中的商品资料可以换入"));
    // Tables an interrupted earlier swap renamed aside are dropped first, so the names sp_old and
    // sp_search_old are free.
    dropLeftovers();
    const QString sp = Db::Catalogue::table.toString();
    const QString search = Db::Catalogue::searchIndex.toString();
    QStringList indexes, indexNames, triggers, triggerNames;
    {
        // Collected before the transaction: the statements that made sp's indexes and triggers.
        // Indexes SQLite made itself have NULL sql and come with the table.
        SqliteStatement own(m_db, QStringLiteral("SELECT type, name, sql FROM sqlite_schema WHERE tbl_name = ?1 "
                                                 "AND type IN ('index', 'trigger') AND sql IS NOT NULL"));
        own.bind(1, sp);
        while (own.step()) {
            const bool index = own.column(0).toString() == QLatin1String("index");
            (index ? indexNames : triggerNames) << own.column(1).toString();
            (index ? indexes : triggers) << own.column(2).toString();
        }
    }
    m_db.exec(QStringLiteral("PRAGMA legacy_alter_table = ON"));   // RENAME leaves triggers and views as they stand
    try {
        SqliteTransaction transaction(m_db);
        // Dropped from the old sp so their names are free. They are made again from the same
        // statements, which name sp and so land on the copy once it holds that name.
        for (const QString &trigger : triggerNames)
            m_db.exec(QStringLiteral("DROP TRIGGER %1").arg(quoted(trigger)));
        for (const QString &index : indexNames)
            m_db.exec(QStringLiteral("DROP INDEX %1").arg(quoted(index)));
        if (hasTable(m_db, search))
            m_db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO sp_search_old").arg(search));
        m_db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO sp_old; ALTER TABLE %2 RENAME TO %1").arg(sp, nextTable));
        if (hasTable(m_db, nextSearch))
            m_db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(nextSearch, search));
        // Indexes are made before triggers.
        for (const QString &statement : indexes + triggers)
            m_db.exec(statement);
        // sp_version gives way to the copy's versions, and catalogue_copy is emptied to get a
        // single new row.
        m_db.exec(QStringLiteral("DROP TABLE sp_version; ALTER TABLE %1 RENAME TO sp_version; DELETE FROM catalogue_copy; "
                                 "DROP TABLE catalogue_first_copy")
                      .arg(nextVersions));
        SqliteStatement state(m_db, QStringLiteral("INSERT INTO catalogue_copy (catalogue_id, pulled_up_to) VALUES (?1, ?2)"));
        state.bind(1, copy->catalogueId);
        // pulled_up_to is the server's change number from when the copy began, so later syncs
        // fetch what followed it; synced_at stays NULL until markSynced().
        state.bind(2, copy->startChange);
        state.step();
        followCatalogue(m_db);   // the print list's goods as the copy holds them, in the same step
        transaction.commit();
    } catch (...) {
        m_db.exec(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
        throw;
    }
    m_db.exec(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
    // This runs outside the swap's transaction: if the program stops before it, the old tables
    // stay until the next dropLeftovers().
    dropLeftovers();
}

void CatalogueCopy::dropLeftovers()
{
    // Each table is dropped in its own transaction and a missing one is skipped, so with nothing
    // left this does nothing.
    for (const QString &table : {QStringLiteral("sp_search_old"), QStringLiteral("sp_old")}) {
        if (!hasTable(m_db, table))
            continue;
        SqliteTransaction transaction(m_db);
        m_db.exec(QStringLiteral("DROP TABLE %1").arg(table));
        transaction.commit();
    }
}

void CatalogueCopy::forget(SqliteDatabase &db)
{
    // Drops only the copy's bookkeeping and any half-built first copy; sp is left as it stands.
    SqliteTransaction transaction(db);
    db.exec(QStringLiteral("DROP TABLE IF EXISTS catalogue_copy; DROP TABLE IF EXISTS sp_version; DROP TABLE IF EXISTS catalogue_first_copy; "
                           "DROP TABLE IF EXISTS %1; DROP TABLE IF EXISTS %2; DROP TABLE IF EXISTS %3")
                .arg(nextTable, nextSearch, nextVersions));
    transaction.commit();
}
