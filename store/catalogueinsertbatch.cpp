#include "catalogueinsertbatch.h"

#include "sqlite.h"
#include "tablenames.h"

namespace {

// As the schema names them, and what each does for the rows after ?1, as it does for one.
struct HeldTrigger {
    QString name;
    QString workForTheBatch;
};

QList<HeldTrigger> heldTriggers()
{
    using namespace Db::Goods;
    const QString searched = QStringList{code.toString(), barcode.toString(), name.toString(), maker.toString(), spec.toString(),
                                         unit.toString()}.join(QStringLiteral(", "));
    return {
        {QStringLiteral("sp_search_insert"), QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT %3, %2 FROM %4 WHERE %3 > ?1")
                                                 .arg(Db::Catalogue::searchIndex, searched, Db::Catalogue::number, Db::Catalogue::table)},
        // A label printed for goods of the code says whether its price is the new row's;
        // of rows of one code, the last added decides, as the trigger run last would.
        {QStringLiteral("lastlabel_goods_added"),
         QStringLiteral("UPDATE lastlabel SET 调价 = (lastlabel.%1 IS NOT (SELECT %1 FROM %2 WHERE %3 > ?1 AND %4 = lastlabel.%4"
                        " ORDER BY %3 DESC LIMIT 1)) WHERE EXISTS (SELECT 1 FROM %2 WHERE %3 > ?1 AND %4 = lastlabel.%4)")
             .arg(price, Db::Catalogue::table, Db::Catalogue::number, code)},
    };
}

} // namespace

CatalogueInsertBatch::CatalogueInsertBatch(SqliteDatabase &db, const QString &table) : m_db(db)
{
    if (table.compare(Db::Catalogue::table, Qt::CaseInsensitive) != 0)
        return;
    SqliteStatement last(db, QStringLiteral("SELECT coalesce(max(%1), 0) FROM %2").arg(Db::Catalogue::number, Db::Catalogue::table));
    last.step();
    m_lastRowid = last.column(0).toLongLong();
    for (const HeldTrigger &held : heldTriggers()) {
        SqliteStatement trigger(db, QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'trigger' AND name = ?1"));
        trigger.bind(1, held.name);
        if (!trigger.step())
            continue;
        m_held << std::pair{held.workForTheBatch, trigger.column(0).toString()};
        trigger.reset();
        db.exec(QStringLiteral("DROP TRIGGER %1").arg(held.name));
    }
}

void CatalogueInsertBatch::finish()
{
    // 编号 counts up (AUTOINCREMENT): the batch's rows are the ones after the last before it.
    for (const auto &[work, triggerSql] : std::as_const(m_held)) {
        SqliteStatement forTheBatch(m_db, work);
        forTheBatch.bind(1, m_lastRowid);
        forTheBatch.step();
        m_db.exec(triggerSql);
    }
    m_held.clear();
}
