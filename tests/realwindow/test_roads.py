"""The operator's main roads through the real program: logging in, scanning, changing
copies, deleting a row and keeping the catalogue, with real keys and clicks."""

import os
import subprocess
import time
import unittest

from realwindow import (CATALOGUE_FIRST_CELL, CATALOGUE_TITLE, DIRECT_PRINT_BOX, LOGIN_USER_BOX, MAIN_TITLE,
                        PICK_LIST_FIRST_ROW, PRINT_LABELS_BUTTON, PRINT_LIST_MENU, QUERY_BOX, SCAN_BOX,
                        RealWindowTest, grid_cell, tick_box, wait_until)

GOODS = [
    ("YP1", "Banlangen", "10g*20", "Baiyun", "6907654321098", "bag", 15.0),
    ("YP2", "Azithromycin", "0.25g*6", "Shiyao", "6905555555553", "box", 22.0),
    ("YP3", "Amoxicillin", "0.25g*24", "Huabei", "6901234567892", "box", 12.5),
]


def libreoffice_goods_list(rows, suffix=".xls"):
    """The goods list of `rows` rows as LibreOffice saves it (Excel 97-2003, or .xlsx),
    written once for every build to share."""
    folder = os.environ["BQ_GENERATED"]
    os.makedirs(folder, exist_ok=True)
    # Names that do not begin one another: the file dialog's completer would offer both.
    if suffix == ".xls":
        name, script, option = f"商品清单{rows}.xls", "make-workbooks.py", "--libreoffice-rows"
    else:
        name, script, option = f"商品表格{rows}{suffix}", "make-formats.py", "--rows"
    path = os.path.join(folder, name)
    subprocess.run([os.path.join(os.environ["BQ_FIXTURES"], "workbooks", script), option, str(rows), path], check=True)
    return path


class Roads(RealWindowTest):
    def scan(self, code):
        self.desktop.type(code)
        self.desktop.key("Return")

    def choose_from_menu(self, entry, window=None, row=0):
        """Opens the print list's context menu, with a right click over `row` of the grid in
        `window`, or else with the menu key, and chooses `entry`."""
        if window:
            self.desktop.click(window, *grid_cell(row, 3), button=3)
        else:
            self.desktop.key("Menu")
        self.desktop.key(*["Down"] * (PRINT_LIST_MENU.index(entry) + 1), "Return")

    def open_catalogue(self, main):
        """Opens the catalogue window and puts the cell cursor in its grid."""
        self.choose_from_menu("商品资料", main)
        catalogue = self.desktop.wait_active(CATALOGUE_TITLE)
        self.desktop.click(catalogue, *CATALOGUE_FIRST_CELL)
        return catalogue

    def test_login_with_enter_from_box_to_box(self):
        self.program.execute("update usertable set 密码 = 'pw'")
        login = self.program.start()
        self.desktop.click(login, *LOGIN_USER_BOX)   # it reads "Admin"
        self.desktop.key("Return")                   # on to the password box
        self.desktop.type("pw")
        self.desktop.key("Return")                   # on to 登录
        self.desktop.key("Return")                   # which logs in
        self.desktop.wait_active(MAIN_TITLE)

    def test_scanning_a_code_twice_gives_one_row_of_two_copies(self):
        self.program.seed_goods(GOODS)
        self.program.login()   # the scan box has the focus
        self.scan("6901234567892")
        self.scan("YP3")
        self.program.wait_for_rows("select 药品编号, 份数, 选择 from bqdy", [("YP3", 2, 1)])

    def test_goods_picked_from_the_list_by_keys_and_by_mouse(self):
        self.program.seed_goods(GOODS)
        main = self.program.login()
        self.desktop.click(main, *QUERY_BOX)
        self.desktop.type("0.25g")               # YP2 and YP3, in code order
        self.desktop.key("Down", "Down", "Return")
        self.program.wait_for_rows("select 药品编号, 份数 from bqdy", [("YP3", 1)])
        self.desktop.click(main, *QUERY_BOX)
        self.desktop.type("Banlangen")
        time.sleep(0.5)                          # the list shows itself as the operator looks
        self.desktop.click(main, *PICK_LIST_FIRST_ROW, count=2)
        self.program.wait_for_rows("select 药品编号, 份数 from bqdy order by id", [("YP3", 1), ("YP1", 1)])

    def test_direct_print_sends_a_job_per_ticked_row_with_its_copies(self):
        queue = self.print_queue()
        last = queue.last_job()
        self.program.seed_goods(GOODS)
        main = self.program.login()
        for code in ("YP1", "YP3", "YP3", "YP2"):
            self.scan(code)   # YP3 with two copies
        self.program.wait_for_rows("select 药品编号, 份数 from bqdy order by id", [("YP1", 1), ("YP3", 2), ("YP2", 1)])
        self.desktop.click(main, *tick_box(0))   # unticks YP2, the newest and current row
        self.desktop.key("Down")                 # leaving the row stores it
        self.program.wait_for_rows("select 药品编号 from bqdy where 选择", [("YP1",), ("YP3",)])
        self.desktop.click(main, *DIRECT_PRINT_BOX)
        self.desktop.click(main, *PRINT_LABELS_BUTTON)
        self.desktop.key("Down", "Return")       # 标签 100
        seen = []

        def printed():
            seen[:] = [job[1:] for job in queue.jobs() if job[0] > last]
            return len(seen) >= 2
        wait_until(printed, "two jobs at the print queue")
        # Newest first, each on the template's paper with its copies.
        self.assertEqual(seen, [(2, "Custom.60x40mm", "标签100 · Amoxicillin"), (1, "Custom.60x40mm", "标签100 · Banlangen")])

    def test_copies_typed_into_a_cell_replace_its_value(self):
        self.program.seed_goods(GOODS)
        main = self.program.login()
        for code in ("YP1", "YP2"):
            self.scan(code)   # YP2 on top
        self.program.wait_for_rows("select count(*) from bqdy", [(2,)])
        self.desktop.click(main, *grid_cell(0, 10))
        self.desktop.type("37")
        self.desktop.key("Return", "Down")    # the editor closes; leaving the row stores it
        self.desktop.key("F2")                # YP1's copies, selected for typing over
        self.desktop.type("5")
        self.desktop.key("Return", "Left")    # leaving the column stores it
        self.program.wait_for_rows("select 药品编号, 份数 from bqdy order by id", [("YP1", 5), ("YP2", 37)])

    def test_delete_current_row_deletes_the_highlighted_row(self):
        self.program.seed_goods(GOODS)
        main = self.program.login()
        for code in ("YP1", "YP2"):
            self.scan(code)   # YP2 on top and current
        self.program.wait_for_rows("select count(*) from bqdy", [(2,)])
        self.desktop.click(main, *tick_box(1))   # unticks YP1, which becomes the current row
        self.desktop.key("Up")                   # back to YP2, which stores YP1
        self.choose_from_menu("删除当前行")
        self.program.answer()                    # yes
        self.program.wait_for_rows("select 药品编号, 选择 from bqdy", [("YP1", 0)])

    def test_catalogue_rows_added_and_saved(self):
        # More goods than the grid shows at once, and more than it reads at first.
        self.program.seed_goods([(f"C{n:04}", f"Goods {n}", "", "", "", "", 1.0) for n in range(300)])
        self.open_catalogue(self.program.login())
        self.desktop.press_button("a")   # 增加
        self.desktop.type("NEW1")
        self.desktop.key("Tab")
        self.desktop.type("New goods")
        self.desktop.key("Tab")
        self.desktop.press_button("s")   # 保存
        self.program.answer()   # 资料已保存!
        self.program.wait_for_rows("select 药品编号, 药品全名 from sp where 编号 > 300", [("NEW1", "New goods")])

    def test_catalogue_cell_still_being_typed_is_saved_and_kept_on_closing(self):
        """The operator types a new price and presses 保存, or a new name and closes (and
        answers 保存), by key, while the cell's editor is still open: what stands in the cell
        is what is written."""
        self.program.seed_goods(GOODS)
        self.open_catalogue(self.program.login())
        self.desktop.press_button("e")   # 修改
        self.desktop.key(*["Right"] * 7)  # the first row's 售价
        self.desktop.type("16.80")
        self.desktop.press_button("s")   # 保存, the editor still open
        self.program.answer()            # 资料已保存!
        self.program.wait_for_rows("select 售价 from sp where 药品编号 = 'YP1'", [(16.8,)])
        self.desktop.press_button("e")   # 修改 again: a save leaves the grid read-only
        self.desktop.key("Down", *["Left"] * 6)   # the second row's name
        self.desktop.type("Azithromycin tablets")
        self.desktop.press_button("x")   # 关闭, the editor still open
        self.program.answer()            # 保存
        self.desktop.wait_active(MAIN_TITLE)
        self.program.wait_for_rows("select 药品全名 from sp where 药品编号 = 'YP2'", [("Azithromycin tablets",)])

    def test_catalogue_edit_after_deleting_everything_begins_a_row(self):
        self.program.seed_goods(GOODS)
        self.open_catalogue(self.program.login())
        self.desktop.press_button("q")   # 全部删除
        self.program.answer()            # yes
        self.program.wait_for_rows("select count(*) from sp", [(0,)])
        self.desktop.press_button("e")   # 修改
        self.desktop.type("NEW2")
        self.desktop.key("Tab")
        self.desktop.press_button("s")   # 保存
        self.program.answer()
        self.program.wait_for_rows("select 药品编号 from sp", [("NEW2",)])

    def test_import_dialog_leaves_the_shared_database_to_sqlite(self):
        """The file dialog lists the program's folder, beside the database's -wal and -shm
        files; the locks SQLite holds on them stay, and another program writing the
        database afterwards takes nothing from the running bq."""
        self.program.seed_goods(GOODS)
        main = self.program.login()
        self.scan("YP3")
        self.program.wait_for_rows("select 药品编号 from bqdy", [("YP3",)])
        shm = self.program.database + "-shm"
        self.assertTrue(self.program.locks_on(shm), "SQLite holds no lock on the -shm at all")

        self.choose_from_menu("从Excel导入", main)
        dialog = self.desktop.wait_active("打开")
        deadline = time.monotonic() + 1.5   # while the dialog lists the folder and its types
        while time.monotonic() < deadline:
            self.assertTrue(self.program.locks_on(shm), "the dialog dropped SQLite's lock on the -shm")
            time.sleep(0.05)
        self.desktop.key("Escape")
        self.desktop.wait_gone(dialog)
        self.assertTrue(self.program.locks_on(shm), "closing the dialog dropped SQLite's lock on the -shm")

        self.program.execute("insert into sp (药品编号, 条形码) values ('YP9', '6930000000019')")
        self.desktop.click(main, *SCAN_BOX)
        self.scan("6930000000019")
        self.scan("YP3")
        self.program.wait_for_rows("select 药品编号, 份数 from bqdy order by id", [("YP3", 2), ("YP9", 1)])
        self.assertTrue(self.program.is_running())

    def import_goods_list(self, workbook, rows):
        """Imports `workbook` into the catalogue, picked by pasting its name into the file
        dialog, and finds its `rows` goods there. While it runs, the window shows itself,
        not the closed dialog; returns how many different pictures of the window's bottom
        strip, where the progress bar is, were seen meanwhile."""
        catalogue = self.open_catalogue(self.program.login())
        width, height, before = self.desktop.picture(catalogue)
        middle = slice((height // 2 - 10) * width * 3, (height // 2 + 10) * width * 3)
        self.desktop.press_button("i")   # 导入商品
        dialog = self.desktop.wait_active("打开")
        self.desktop.paste(workbook)
        self.desktop.key("Return")
        self.desktop.wait_gone(dialog)
        pictures = []
        deadline = time.monotonic() + 300
        while not self.desktop.windows("^操作提示$"):   # 导入操作成功！ not yet shown
            self.assertLess(time.monotonic(), deadline, "the import did not end with its message")
            pictures.append(self.desktop.picture(catalogue))
        self.desktop.wait_active("操作提示")
        # On a busy machine the window manager may take the closed dialog away only while the
        # import holds the window, and the window shows what the dialog covered until it
        # paints itself again: over a long import it does, and shows itself.
        if len(pictures) >= 5:
            self.assertTrue(any(pixels[middle] == before[middle] for _, _, pixels in pictures),
                            "the closed dialog showed over the window for the whole import")
        self.desktop.key("Return")
        self.program.wait_for_rows("select count(*), count(distinct 药品编号) from sp", [(rows, rows)])
        return len({pixels[(height - 30) * width * 3:] for width, height, pixels in pictures})

    def test_catalogue_imports_libreoffice_goods_lists_through_the_file_dialog(self):
        """Goods lists of 1,000, 10,000 and 65,535 rows (a full sheet) saved by LibreOffice
        arrive whole in the catalogue; a full sheet saved as .xlsx too."""
        self.import_goods_list(os.path.join(os.environ["BQ_FIXTURES"], "workbooks", "商品清单1000.xls"), 1000)
        for rows, suffix in ((10000, ".xls"), (65535, ".xls"), (65535, ".xlsx")):
            with self.subTest(rows=rows, suffix=suffix):
                self.program.stop()
                self.program.execute("delete from sp")
                bar_pictures = self.import_goods_list(libreoffice_goods_list(rows, suffix), rows)
                # Over a full sheet the bar moves on screen while the import holds the window.
                if rows == 65535:
                    self.assertGreaterEqual(bar_pictures, 3, "the progress bar did not move")


if __name__ == "__main__":
    unittest.main()
