#include "searchindexbatch.h"

#include "sqlite.h"

namespace {

// As the schema names them.
const QString indexedTable = QStringLiteral("sp");
const QString insertTrigger = QStringLiteral("sp_search_insert");

} // namespace

SearchIndexBatch::SearchIndexBatch(SqliteDatabase &db, const QString &table) : m_db(db)
{
    if (table.compare(indexedTable, Qt::CaseInsensitive) != 0)
        return;
    SqliteStatement trigger(db, QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'trigger' AND name = ?1"));
    trigger.bind(1, insertTrigger);
    if (!trigger.step())
        return;
    m_triggerSql = trigger.column(0).toString();
    SqliteStatement last(db, QStringLiteral("SELECT coalesce(max(编号), 0) FROM sp"));
    last.step();
    m_lastRowid = last.column(0).toLongLong();
    db.exec(QStringLiteral("DROP TRIGGER %1").arg(insertTrigger));
}

void SearchIndexBatch::finish()
{
    if (m_triggerSql.isEmpty())
        return;
    // 编号 counts up (AUTOINCREMENT): the batch's rows are the ones after the last before it.
    SqliteStatement index(m_db, QStringLiteral(
        "INSERT INTO sp_search (rowid, 药品编号, 条形码, 药品全名, 生产厂家, 规格, 单位)"
        " SELECT 编号, 药品编号, 条形码, 药品全名, 生产厂家, 规格, 单位 FROM sp WHERE 编号 > ?1"));
    index.bind(1, m_lastRowid);
    index.step();
    m_db.exec(m_triggerSql);
    m_triggerSql.clear();
}
