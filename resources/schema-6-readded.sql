-- Schema version 6: a goods that leaves the catalogue and comes back under its code is the
-- same goods. Of goods that share a code, the one inserted first (the lowest 编号) is the one
-- a scan finds: its values are the print list's, its price is the one its last label is
-- compared with. A goods row added or deleted hands that place on, whatever program writes
-- sp and in whichever order (a chain's changes, an import, the catalogue window's 保存).

-- A goods added under a code no goods before it has: its values reach the print list's rows
-- of the code, and its price is compared with the code's last label.
DROP TRIGGER lastlabel_goods_added;
CREATE TRIGGER goods_added_followed AFTER INSERT ON sp
WHEN NOT EXISTS (SELECT 1 FROM sp WHERE 药品编号 = new.药品编号 AND 编号 < new.编号)
BEGIN
    UPDATE bqdy SET 药品全名 = new.药品全名, 供应商 = new.供应商, 规格 = new.规格, 生产厂家 = new.生产厂家,
                    条形码 = new.条形码, 单位 = new.单位, 售价 = new.售价
    WHERE 药品编号 = new.药品编号;
    UPDATE lastlabel SET 调价 = (售价 IS NOT new.售价) WHERE 药品编号 = new.药品编号;
END;

-- The first goods of a code deleted while another goods keeps the code: that one's values
-- and price take its place.
CREATE TRIGGER goods_deleted_followed AFTER DELETE ON sp
WHEN NOT EXISTS (SELECT 1 FROM sp WHERE 药品编号 = old.药品编号 AND 编号 < old.编号)
    AND EXISTS (SELECT 1 FROM sp WHERE 药品编号 = old.药品编号)
BEGIN
    UPDATE bqdy SET (药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价) =
        (SELECT 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价 FROM sp WHERE 药品编号 = old.药品编号 ORDER BY 编号 LIMIT 1)
    WHERE 药品编号 = old.药品编号;
    UPDATE lastlabel SET 调价 = (售价 IS NOT (SELECT 售价 FROM sp WHERE 药品编号 = old.药品编号 ORDER BY 编号 LIMIT 1))
    WHERE 药品编号 = old.药品编号;
END;
