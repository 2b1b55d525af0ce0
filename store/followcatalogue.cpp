#include "followcatalogue.h"

#include "sqlite.h"

void followCatalogue(SqliteDatabase &db)
{
    // Of goods that share a code, the one with the lowest 编号 (inserted first), as a scan finds it.
    db.exec(QStringLiteral(
        "UPDATE bqdy SET (药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价) ="
        " (SELECT 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价 FROM sp"
        "  WHERE sp.药品编号 = bqdy.药品编号 ORDER BY 编号 LIMIT 1)"
        " WHERE 药品编号 IN (SELECT 药品编号 FROM sp);"
        "UPDATE lastlabel SET 调价 = coalesce((SELECT sp.售价 IS NOT lastlabel.售价 FROM sp"
        "  WHERE sp.药品编号 = lastlabel.药品编号 ORDER BY 编号 LIMIT 1), 0);"));
}
