/*
 * Lets a batch of catalogue inserts skip the search index's per-row trigger. The constructor saves
 * the trigger's SQL and the highest 编号, then drops the trigger. finish indexes every row numbered
 * above that with one INSERT … SELECT and recreates the trigger from the saved text.
 */
#include "searchindexbatch.h"

#include "sqlite.h"
#include "tablenames.h"

#include <QStringList>

namespace {

// As the schema names it.
const QString insertTrigger = QStringLiteral("sp_search_insert");

} // namespace

SearchIndexBatch::SearchIndexBatch(SqliteDatabase &db, const QString &table) : m_db(db)
{
    if (table.compare(Db::Catalogue::table, Qt::CaseInsensitive) != 0)
        return;
    SqliteStatement trigger(db, QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'trigger' AND name = ?1"));
    trigger.bind(1, insertTrigger);
    // A file without the trigger leaves m_triggerSql empty, so finish does nothing.
    if (!trigger.step())
        return;
    m_triggerSql = trigger.column(0).toString();
    // coalesce gives 0 for an empty catalogue, so every row of the batch counts as new.
    SqliteStatement last(db, QStringLiteral("SELECT coalesce(max(%1), 0) FROM %2").arg(Db::Catalogue::number, Db::Catalogue::table));
    last.step();
    m_lastRowid = last.column(0).toLongLong();
    db.exec(QStringLiteral("DROP TRIGGER %1").arg(insertTrigger));
}

void SearchIndexBatch::finish()
{
    if (m_triggerSql.isEmpty())
        return;
    // 编号 counts up (AUTOINCREMENT): the batch's rows are the ones after the last before it.
    using namespace Db::Goods;
    const QString searched = QStringList{code.toString(), barcode.toString(), name.toString(), maker.toString(), spec.toString(),
                                         unit.toString()}.join(QStringLiteral(", "));
    SqliteStatement index(m_db, QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT %3, %2 FROM %4 WHERE %3 > ?1")
                                    .arg(Db::Catalogue::searchIndex, searched, Db::Catalogue::number, Db::Catalogue::table));
    index.bind(1, m_lastRowid);
    index.step();
    m_db.exec(m_triggerSql);
    // Cleared so that a second finish does nothing.
    m_triggerSql.clear();
}
