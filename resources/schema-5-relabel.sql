-- Schema version 5: a goods' last label follows its code, and the ticks 调价标签 set go
-- when the price they were set for is gone again.

-- 调价勾选 marks the goods 调价标签 ticked in the print list for a price their last label
-- does not show. A print run of the goods, or the operator scanning or picking it, takes
-- the mark away: the row is theirs then.
ALTER TABLE lastlabel ADD COLUMN 调价勾选 INTEGER NOT NULL DEFAULT 0 CHECK (调价勾选 IN (0, 1));

-- A goods whose code changes keeps its last label, unless another goods still carries the
-- old code or the new code has a last label of its own. Then 调价 is found anew under
-- the code the goods has now.
DROP TRIGGER lastlabel_price_moved;
CREATE TRIGGER lastlabel_price_moved AFTER UPDATE OF 药品编号, 售价 ON sp
WHEN new.药品编号 IS NOT old.药品编号 OR new.售价 IS NOT old.售价
BEGIN
    UPDATE OR IGNORE lastlabel SET 药品编号 = new.药品编号
    WHERE new.药品编号 IS NOT old.药品编号 AND new.药品编号 IS NOT NULL AND 药品编号 = old.药品编号
        AND NOT EXISTS (SELECT 1 FROM sp WHERE 药品编号 = old.药品编号);
    UPDATE lastlabel SET 调价 = (售价 IS NOT new.售价) WHERE 药品编号 = new.药品编号;
END;

-- A price put back as the last label shows it (a wrong price list undone by the old one):
-- the rows 调价标签 ticked for it are unticked, and print no needless label.
CREATE TRIGGER bqdy_untick_label_current_again AFTER UPDATE OF 调价 ON lastlabel
WHEN old.调价 = 1 AND new.调价 = 0 AND new.调价勾选 = 1
BEGIN
    UPDATE bqdy SET 选择 = 0 WHERE 药品编号 = new.药品编号;
    UPDATE lastlabel SET 调价勾选 = 0 WHERE 药品编号 = new.药品编号;
END;
