-- Schema version 4: the print list follows the catalogue, and the station remembers the
-- price each goods' last label carried. Triggers keep both right whichever program writes
-- sp: a label must never print a price the catalogue no longer holds.

-- A goods' new values reach its rows in the print list; their copies and ticks stay.
CREATE TRIGGER bqdy_follows_sp AFTER UPDATE OF 药品编号, 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价 ON sp
WHEN new.药品编号 IS NOT old.药品编号 OR new.药品全名 IS NOT old.药品全名 OR new.供应商 IS NOT old.供应商
    OR new.规格 IS NOT old.规格 OR new.生产厂家 IS NOT old.生产厂家 OR new.条形码 IS NOT old.条形码
    OR new.单位 IS NOT old.单位 OR new.售价 IS NOT old.售价
BEGIN
    UPDATE bqdy SET 药品编号 = new.药品编号, 药品全名 = new.药品全名, 供应商 = new.供应商, 规格 = new.规格,
                    生产厂家 = new.生产厂家, 条形码 = new.条形码, 单位 = new.单位, 售价 = new.售价
    WHERE 药品编号 = old.药品编号;
END;

-- The price and copies of the last label run of each goods, set by every print run that
-- printed it. 调价 marks the goods whose catalogue price has since moved away from it: the
-- labels on the shelf that are wrong now.
CREATE TABLE lastlabel (
    药品编号 TEXT PRIMARY KEY COLLATE NOCASE,
    售价     REAL,
    份数     INTEGER,
    打印时间 TEXT,
    调价     INTEGER NOT NULL DEFAULT 0 CHECK (调价 IN (0, 1))
) STRICT;
CREATE INDEX lastlabel_调价 ON lastlabel (调价) WHERE 调价 = 1;

CREATE TRIGGER lastlabel_price_moved AFTER UPDATE OF 药品编号, 售价 ON sp
WHEN new.药品编号 IS NOT old.药品编号 OR new.售价 IS NOT old.售价
BEGIN
    UPDATE lastlabel SET 调价 = (售价 IS NOT new.售价) WHERE 药品编号 = new.药品编号;
END;
CREATE TRIGGER lastlabel_goods_added AFTER INSERT ON sp BEGIN
    UPDATE lastlabel SET 调价 = (售价 IS NOT new.售价) WHERE 药品编号 = new.药品编号;
END;
