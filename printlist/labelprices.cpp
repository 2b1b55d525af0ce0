/*
 * Keeps the lastlabel table, one row per goods code, of the price and copies last printed, and
 * uses its 调价 flag to put goods back into the bqdy print list. remember writes it after printing;
 * repricedCount and addRepriced read the rows flagged 调价 = 1 whose code is still in sp; askedFor
 * clears the 调价勾选 mark that addRepriced sets. Where a code has several sp rows, the statements
 * take the one with the lowest 编号.
 */
#include "labelprices.h"

#include "sqlite.h"

namespace LabelPrices {

void remember(SqliteDatabase &db, const QVector<qint64> &printedRows)
{
    SqliteTransaction transaction(db);
    // 调价 is 1 when the catalogue's price is not the printed one (IS NOT treats Null as unlike any
    // price), and 0 when the code has no catalogue row. A code printed again overwrites its one
    // row and loses its 调价勾选 mark.
    SqliteStatement label(db, QStringLiteral(
        "INSERT INTO lastlabel (药品编号, 售价, 份数, 打印时间, 调价)"
        " SELECT 药品编号, 售价, 份数, datetime('now', 'localtime'),"
        "  coalesce((SELECT sp.售价 IS NOT bqdy.售价 FROM sp WHERE sp.药品编号 = bqdy.药品编号 ORDER BY 编号 LIMIT 1), 0)"
        " FROM bqdy WHERE id = ?1 AND coalesce(药品编号, '') <> ''"
        " ON CONFLICT (药品编号) DO UPDATE SET 售价 = excluded.售价, 份数 = excluded.份数, 打印时间 = excluded.打印时间,"
        "  调价 = excluded.调价, 调价勾选 = 0"));
    for (qint64 row : printedRows) {
        label.reset();
        label.bind(1, row);
        label.step();
    }
    // Reset before commit, so the statement is not left in progress when the transaction ends.
    label.reset();
    transaction.commit();
}

int repricedCount(SqliteDatabase &db)
{
    SqliteStatement count(db, QStringLiteral(
        "SELECT count(*) FROM lastlabel l WHERE l.调价 = 1 AND EXISTS (SELECT 1 FROM sp WHERE sp.药品编号 = l.药品编号)"));
    count.step();
    const int goods = count.column(0).toInt();
    count.reset();
    return goods;
}

int addRepriced(SqliteDatabase &db)
{
    SqliteTransaction transaction(db);
    // The goods' values are the catalogue's (of a code, the row inserted first: the lowest
    // 编号, as a scan finds it), also on the rows the list holds already: a label prints the
    // price it is printed for.
    db.exec(QStringLiteral(
        "CREATE TEMP TABLE repriced AS"
        " SELECT l.药品编号 AS code, coalesce(l.份数, 1) AS copies,"
        "  (SELECT 编号 FROM sp WHERE sp.药品编号 = l.药品编号 ORDER BY 编号 LIMIT 1) AS goods"
        " FROM lastlabel l WHERE l.调价 = 1;"
        "DELETE FROM temp.repriced WHERE goods IS NULL;"
        "UPDATE bqdy SET 选择 = 1, 份数 = r.copies, 药品全名 = sp.药品全名, 供应商 = sp.供应商, 规格 = sp.规格,"
        "  生产厂家 = sp.生产厂家, 条形码 = sp.条形码, 单位 = sp.单位, 售价 = sp.售价"
        " FROM temp.repriced r JOIN sp ON sp.编号 = r.goods WHERE bqdy.药品编号 = r.code;"
        "INSERT INTO bqdy (选择, 药品编号, 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价, 份数)"
        " SELECT 1, sp.药品编号, sp.药品全名, sp.供应商, sp.规格, sp.生产厂家, sp.条形码, sp.单位, sp.售价, r.copies"
        " FROM temp.repriced r JOIN sp ON sp.编号 = r.goods"
        " WHERE NOT EXISTS (SELECT 1 FROM bqdy WHERE bqdy.药品编号 = r.code) ORDER BY r.code;"
        "UPDATE lastlabel SET 调价勾选 = 1 WHERE 药品编号 IN (SELECT code FROM temp.repriced)"));
    // Read before the drop. The goods without a catalogue row were deleted above, so these are the
    // rows repricedCount counts.
    SqliteStatement count(db, QStringLiteral("SELECT count(*) FROM temp.repriced"));
    count.step();
    const int goods = count.column(0).toInt();
    count.reset();
    db.exec(QStringLiteral("DROP TABLE temp.repriced"));
    transaction.commit();
    return goods;
}

void askedFor(SqliteDatabase &db, const QVariant &code)
{
    // A Null code matches no row and changes nothing.
    SqliteStatement keep(db, QStringLiteral("UPDATE lastlabel SET 调价勾选 = 0 WHERE 调价勾选 = 1 AND 药品编号 = ?1"));
    keep.bind(1, code);
    keep.step();
}

} // namespace LabelPrices
