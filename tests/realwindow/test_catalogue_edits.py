"""商品资料 kept by hand in the real program, with real keys: goods change only after 修改,
anew at every opening; Escape, 关闭 and typing a search ask before they write or drop
changes; the main window's detail boxes show what was saved; 用户管理 closes on Escape as the
other windows do."""

import unittest

from realwindow import (CATALOGUE_FIRST_CELL, CATALOGUE_SEARCH_BOX, CATALOGUE_TITLE, MAIN_TITLE, MESSAGE_TITLE,
                        PRINT_LIST_MENU, RealWindowTest, grid_cell, wait_until)

GOODS = [
    ("YP1", "Banlangen", "10g*20", "Baiyun", "6907654321098", "bag", 15.0),
    ("YP2", "Azithromycin", "0.25g*6", "Shiyao", "6905555555553", "box", 22.0),
]
ACCOUNTS_TITLE = "增加用户、设置权限、密码"
CATALOGUE_ROW_HEIGHT = 22
# The main window's 售价 detail box, in its client area.
SALE_PRICE_BOX = (938, 49)


class CatalogueEdits(RealWindowTest):
    def choose_from_menu(self, main, entry):
        """The print list's context menu, opened with a right click over the grid."""
        self.desktop.click(main, *grid_cell(0, 3), button=3)
        self.desktop.key(*["Down"] * (PRINT_LIST_MENU.index(entry) + 1), "Return")

    def open_catalogue(self, main):
        """Opens 商品资料 with the cell cursor on the first goods' code."""
        self.choose_from_menu(main, "商品资料")
        catalogue = self.desktop.wait_active(CATALOGUE_TITLE)
        self.desktop.click(catalogue, *CATALOGUE_FIRST_CELL)
        return catalogue

    def change_first_price(self, price):
        """修改, then the first goods' 售价 typed and ended with Enter, which leaves the grid."""
        self.desktop.press_button("e")
        self.desktop.key(*["Right"] * 7)
        self.desktop.type(price)
        self.desktop.key("Return")

    def prices(self):
        return self.program.query("select 药品编号, 售价 from sp order by 编号")

    def test_typing_changes_nothing_before_edit_and_escape_asks(self):
        self.program.seed_goods(GOODS)
        main = self.program.login()

        # A price changed after 修改, saved by closing: the next opening is read-only again.
        catalogue = self.open_catalogue(main)
        self.change_first_price("16.80")
        self.desktop.press_button("x")   # 关闭 asks, and 保存 writes it
        self.program.answer("Return")
        self.desktop.wait_gone(catalogue)
        self.program.wait_for_rows("select 售价 from sp where 药品编号 = 'YP1'", [(16.8,)])
        catalogue = self.open_catalogue(main)
        self.desktop.click(catalogue, CATALOGUE_FIRST_CELL[0], CATALOGUE_FIRST_CELL[1] + CATALOGUE_ROW_HEIGHT)
        self.desktop.type("30.00")       # over the second goods' code, without 修改
        self.desktop.key("Return")
        self.desktop.key("Escape")       # nothing changed: closed without a question
        self.desktop.wait_gone(catalogue)
        self.desktop.wait_active(MAIN_TITLE)
        self.assertEqual(self.prices(), [("YP1", 16.8), ("YP2", 22.0)])

        # Escape with a changed price asks: 取消 stays, 放弃 drops it, 保存 writes it.
        catalogue = self.open_catalogue(main)
        self.change_first_price("17.50")
        for answer in ("Escape", "alt+d"):   # 取消, then 放弃
            self.desktop.key("Escape")
            question = self.desktop.wait_active(MESSAGE_TITLE)
            self.desktop.key(answer)
            self.desktop.wait_gone(question)
        self.desktop.wait_gone(catalogue)
        self.assertEqual(self.prices(), [("YP1", 16.8), ("YP2", 22.0)])
        catalogue = self.open_catalogue(main)
        self.change_first_price("17.50")
        self.desktop.key("Escape")
        self.program.answer("Return")        # 保存, the default
        self.desktop.wait_gone(catalogue)
        self.program.wait_for_rows("select 药品编号, 售价 from sp order by 编号", [("YP1", 17.5), ("YP2", 22.0)])

    def test_a_search_typed_with_a_change_held_asks(self):
        self.program.seed_goods(GOODS)
        main = self.program.login()
        catalogue = self.open_catalogue(main)
        self.change_first_price("16.80")
        self.desktop.click(catalogue, *CATALOGUE_SEARCH_BOX)

        # 取消: the search box as it was, the change still held; 保存: written, then searched.
        for answer, price, box in (("Escape", 15.0, ""), ("Return", 16.8, "Y")):
            self.desktop.type("Y")
            self.program.answer(answer)
            self.program.wait_for_rows("select 售价 from sp where 药品编号 = 'YP1'", [(price,)])
            self.assertEqual(self.desktop.copied_text(catalogue, *CATALOGUE_SEARCH_BOX), box)
        self.desktop.key("Escape")       # nothing held now: closed without a question
        self.desktop.wait_gone(catalogue)

    def test_detail_box_shows_the_price_the_catalogue_saved(self):
        self.program.seed_goods(GOODS)
        main = self.program.login()
        self.desktop.type("YP1")
        self.desktop.key("Return")
        self.program.wait_for_rows("select 药品编号 from bqdy", [("YP1",)])
        self.assertEqual(self.desktop.copied_text(main, *SALE_PRICE_BOX), "15")
        catalogue = self.open_catalogue(main)
        self.change_first_price("16.80")
        self.desktop.press_button("s")   # 保存
        self.program.answer()            # 资料已保存!
        self.desktop.key("Escape")
        self.desktop.wait_gone(catalogue)
        self.desktop.wait_active(MAIN_TITLE)
        wait_until(lambda: self.desktop.copied_text(main, *SALE_PRICE_BOX) == "16.8", "the 售价 box to show the new price")

    def test_accounts_window_closes_on_escape(self):
        main = self.program.login()
        self.choose_from_menu(main, "用户管理")
        accounts = self.desktop.wait_active(ACCOUNTS_TITLE)
        self.desktop.key("Escape")
        self.desktop.wait_gone(accounts)
        self.desktop.wait_active(MAIN_TITLE)


if __name__ == "__main__":
    unittest.main()
