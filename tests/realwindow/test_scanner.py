"""A barcode scanner is a keyboard that types a code in a burst and ends it with Enter: in the
real program its codes go into 条码扫描 wherever the focus is, never to a button, a menu, a
cell or an input method, and a box open over the window keeps them until it closes. The same
keys typed at a person's pace reach the focused control as they always did."""

import time

from realwindow import (CATALOGUE_FIRST_CELL, CATALOGUE_TITLE, MAIN_TITLE, MESSAGE_TITLE, PERSON_KEY_MS, PRINT_LIST_MENU, IBusPinyin, PinyinInputMethod,
                        RealWindowTest, grid_cell)

GOODS = [
    ("YP1", "Banlangen", "10g*20", "Baiyun", "6907654321098", "bag", 15.0),
    ("YP3", "Amoxicillin", "0.25g*24", "Huabei", "6901234567892", "box", 12.5),
    ("ZY0001", "感冒灵颗粒", "10g*9袋", "华润三九", None, "盒", 19.8),
]
PREVIEW_TITLE = "预览"
ROWS = "select 药品编号, 份数 from bqdy order by id"


class Scanner(RealWindowTest):
    def settle(self):
        """Time for a key that went astray to show what it did."""
        time.sleep(0.5)

    def test_a_scan_goes_to_the_scan_box_wherever_the_focus_is(self):
        """On 打印标签 a scan's Enter opened the template menu, the next chose 标签 100 and the
        third printed; in a copies cell the digits became copies."""
        self.program.seed_goods(GOODS)
        main = self.program.login()
        for place, code in ((["Tab", "Tab"], "6907654321098"),          # 打印标签
                            (["Tab", "Tab"], "6901234567892"),
                            (["Tab", "Tab"], "ZY0001"),
                            (["shift+Tab", "End"], "6907654321098"),    # the copies of the newest row
                            (["ctrl+p"], "6901234567892")):             # the template menu open
            self.desktop.key(*place)
            self.desktop.scan(code)
        self.program.wait_for_rows(ROWS, [("YP1", 2), ("YP3", 2), ("ZY0001", 1)])
        self.desktop.key("Escape")                # the menu closes, having printed nothing
        self.settle()
        self.assertEqual(self.desktop.active_window(), main)
        self.assertEqual(self.desktop.windows(f"^{PREVIEW_TITLE}$"), [])
        self.assertEqual(self.program.query("select count(*) from wzdsp"), [(0,)])

    def test_the_same_keys_at_a_persons_pace_reach_the_focused_cell(self):
        """125 and Enter into the copies cell: a scanner's code (found nowhere), a person's copies."""
        self.program.seed_goods(GOODS)
        self.program.login()
        self.desktop.scan("YP1")
        self.program.wait_for_rows(ROWS, [("YP1", 1)])
        self.desktop.key("shift+Tab", "End")
        self.desktop.scan("125")
        self.program.wait_for_rows("select 条码 from wzdsp", [("125",)])
        self.desktop.key("shift+Tab", "End")
        self.desktop.type("125\r", PERSON_KEY_MS)
        self.desktop.key("Home")                  # leaving the column stores the copies
        self.program.wait_for_rows(ROWS, [("YP1", 125)])

    def test_a_box_keeps_a_scan_until_it_closes(self):
        """The preview and a message box stay open through a scan, whose Enter presses none of
        their buttons; the goods come in once the box is closed, and the operator is in
        条码扫描 again."""
        self.program.seed_goods(GOODS)
        main = self.program.login()
        self.desktop.scan("YP1")
        self.program.wait_for_rows(ROWS, [("YP1", 1)])

        self.desktop.key("ctrl+p", "Down", "Return")   # 标签 100 into the preview
        preview = self.desktop.wait_active(PREVIEW_TITLE)
        self.desktop.scan("6901234567892")
        self.settle()
        self.assertEqual(self.desktop.active_window(), preview)
        self.desktop.key("Escape")
        self.desktop.wait_gone(preview)
        self.program.wait_for_rows(ROWS, [("YP1", 1), ("YP3", 1)])

        self.desktop.click(main, *grid_cell(0, 3), button=3)
        self.desktop.key(*["Down"] * (PRINT_LIST_MENU.index("删除所有") + 1), "Return")
        box = self.desktop.wait_active(MESSAGE_TITLE)
        self.desktop.scan("ZY0001")
        self.settle()
        self.assertEqual(self.desktop.active_window(), box)
        self.assertEqual(self.program.query(ROWS), [("YP1", 1), ("YP3", 1)])
        self.desktop.key("Escape")                # No: nothing is deleted
        self.desktop.wait_gone(box)
        self.program.wait_for_rows(ROWS, [("YP1", 1), ("YP3", 1), ("ZY0001", 1)])
        self.desktop.wait_active(MAIN_TITLE)
        self.desktop.type("YP3\r", PERSON_KEY_MS)   # into 条码扫描
        self.program.wait_for_rows(ROWS, [("YP1", 1), ("YP3", 2), ("ZY0001", 1)])

    def test_in_the_catalogue_a_scanner_types_into_the_cell(self):
        """Goods' codes and barcodes are scanned into the catalogue's cells."""
        self.program.seed_goods(GOODS)
        main = self.program.login()
        self.desktop.click(main, *grid_cell(0, 3), button=3)
        self.desktop.key(*["Down"] * (PRINT_LIST_MENU.index("商品资料") + 1), "Return")
        self.desktop.wait_active(CATALOGUE_TITLE)
        self.desktop.click(self.desktop.active_window(), *CATALOGUE_FIRST_CELL)
        self.desktop.press_button("a")            # 增加: the new row's code cell
        self.desktop.scan("6909999999997")
        self.desktop.press_button("s")            # 保存
        self.program.answer()                     # 资料已保存!
        self.program.wait_for_rows("select 药品编号 from sp where 编号 > 3", [("6909999999997",)])
        self.assertEqual(self.program.query(ROWS), [])

    def test_with_pinyin_on_a_scan_in_the_search_box_is_the_code(self):
        """ZY0001 scanned into 查询 through fcitx5's pinyin became 主要 and was not found."""
        self.scan_through(PinyinInputMethod(self.desktop))

    def test_the_same_through_ibus(self):
        self.scan_through(IBusPinyin(self.desktop))

    def scan_through(self, input_method):
        self.addCleanup(input_method.stop)
        input_method.start()
        self.program.seed_goods(GOODS)
        self.program.login(**input_method.attach(self.program))
        self.desktop.key("Tab")                         # 查询
        self.desktop.scan("ZY0001")
        self.program.wait_for_rows(ROWS, [("ZY0001", 1)])

        # A person's pinyin still reaches the input method: 感冒, picked from the list.
        self.desktop.key("Tab")
        self.desktop.type("ganmao", PERSON_KEY_MS)
        self.desktop.key("space")
        time.sleep(0.5)
        self.desktop.key("Down", "Return")
        self.program.wait_for_rows(ROWS, [("ZY0001", 2)])
        # After the pick the operator is in 条码扫描, where a code typed is Latin.
        self.desktop.type("YP1\r", PERSON_KEY_MS)
        self.program.wait_for_rows(ROWS, [("ZY0001", 2), ("YP1", 1)])
        self.assertEqual(self.program.query("select count(*) from wzdsp"), [(0,)])
        self.assertTrue(input_method.is_pinyin())
