"""The operator's day by keyboard alone, with a scanner that types and a pinyin input method
switched on: the real program, real keys through the X server."""

import os
import subprocess
import tempfile
import time

from realwindow import (CATALOGUE_TITLE, MAIN_TITLE, PRINT_LIST_MENU, IBusPinyin, PinyinInputMethod,
                        RealWindowTest, wait_until)

GOODS = [
    ("YP1", "Banlangen", "10g*20", "Baiyun", "6907654321098", "bag", 15.0),
    ("YP3", "Amoxicillin", "0.25g*24", "Huabei", "6901234567892", "box", 12.5),
    ("yp00004", "感冒灵颗粒", "10g*9袋", "华润三九", "6903333333334", "盒", 19.8),
]
PREVIEW_TITLE = "预览"
NOT_FOUND_TITLE = "未找到的商品"


class Keyboard(RealWindowTest):
    def scan(self, code):
        self.desktop.type(code)
        self.desktop.key("Return")

    def print_from_preview(self, key, queue, last, jobs):
        """Prints from the preview with `key`, through the print dialog with Enter where the
        template asks for it, until the queue has `jobs` jobs after `last`; returns them."""
        self.desktop.key(key)
        seen = []

        def printed():
            seen[:] = [job[1:] for job in queue.jobs() if job[0] > last]
            if len(seen) < jobs and self.desktop.windows("^打印$") and self.desktop.active_window() in self.desktop.windows("^打印$"):
                self.desktop.key("Return")
                time.sleep(0.5)
            return len(seen) >= jobs
        wait_until(printed, f"{jobs} jobs from the preview at the print queue")
        return seen

    def test_the_daily_road_by_keyboard_alone(self):
        """Log in, scan, set copies, tick, preview, print and close without a mouse."""
        queue = self.print_queue()
        last = queue.last_job()
        self.program.seed_goods(GOODS)
        main = self.program.login()
        self.scan("YP1")
        self.scan("YP3")
        self.program.wait_for_rows("select 药品编号, 份数, 选择 from bqdy order by id", [("YP1", 1, 1), ("YP3", 1, 1)])

        self.desktop.key("shift+Tab")             # from the scan box back into the print list, on YP3
        self.desktop.key("End")                   # its copies
        self.desktop.type("3")
        self.desktop.key("Return", "Home")        # the editor closes; leaving the column stores it
        self.desktop.key("Down", "space", "Up")   # unticks YP1; leaving its row stores it
        self.program.wait_for_rows("select 药品编号, 份数, 选择 from bqdy order by id", [("YP1", 1, 0), ("YP3", 3, 1)])

        self.desktop.key("ctrl+Tab")              # out of the grid, round to the scan box
        self.scan("YP1")                          # one more copy, ticked again to be printed
        self.program.wait_for_rows("select 药品编号, 份数, 选择 from bqdy order by id", [("YP1", 2, 1), ("YP3", 3, 1)])
        self.desktop.key("shift+Tab")             # back into the print list, on YP3
        self.desktop.key("Down", "space", "Up")   # unticks YP1 again
        self.program.wait_for_rows("select 药品编号, 份数, 选择 from bqdy order by id", [("YP1", 2, 0), ("YP3", 3, 1)])
        self.desktop.key("ctrl+Tab")              # out of the grid, round to the scan box

        self.desktop.key("ctrl+p")                # 打印标签: its menu, under the button
        self.desktop.key("Down", "Return")        # 标签 100, into the preview (直接打印 is off)
        preview = self.desktop.wait_active(PREVIEW_TITLE)
        # Its 打印 button has the focus (Space presses it), and Ctrl+P prints too.
        seen = self.print_from_preview("space", queue, last, 1)
        self.desktop.wait_active(PREVIEW_TITLE)
        seen = self.print_from_preview("ctrl+p", queue, last, 2)
        self.assertEqual(seen, [(3, "Custom.60x40mm", "标签100 · Amoxicillin")] * 2)
        self.desktop.wait_active(PREVIEW_TITLE)
        self.desktop.key("Escape")
        self.desktop.wait_gone(preview)
        self.desktop.wait_active(MAIN_TITLE)

        self.desktop.key("Tab", "Tab", "Tab")     # 查询, 打印标签, 关闭
        self.desktop.key("Return")
        wait_until(lambda: not self.program.is_running(), "the program to end")
        self.assertNotIn(main, self.desktop.windows("."))

    def test_not_found_list_opened_and_closed_by_keys(self):
        """The list of codes that found nothing is read and closed without a mouse, as the
        other windows of the day are: Escape closes it."""
        self.program.seed_goods(GOODS)
        self.program.login()
        self.scan("6999999999999")
        self.program.wait_for_rows("select 条码 from wzdsp", [("6999999999999",)])
        self.desktop.key("shift+Tab")             # into the print list
        self.desktop.key("Menu", *["Down"] * (PRINT_LIST_MENU.index("未找到的商品") + 1), "Return")
        window = self.desktop.wait_active(NOT_FOUND_TITLE)
        self.desktop.key("Escape")
        self.desktop.wait_gone(window)
        self.desktop.wait_active(MAIN_TITLE)

    def test_a_failed_scan_leaves_the_box_to_the_next(self):
        """Not found, or failing with an error: no box in the scanner's way, the next code a
        scan of its own. The window carries the program's icon and names its menu entry."""
        self.program.seed_goods(GOODS)
        main = self.program.login()
        self.scan("NOPE1")
        self.scan("YP1")
        self.program.execute("alter table sp rename column 药品编号 to 编号_away")
        self.scan("YP3")   # fails: the catalogue cannot be read
        time.sleep(0.5)
        self.assertEqual(self.desktop.active_window(), main, "a box stands in the scanner's way")
        self.program.execute("alter table sp rename column 编号_away to 药品编号")
        self.scan("6901234567892")
        self.program.wait_for_rows("select 药品编号 from bqdy order by id", [("YP1",), ("YP3",)])
        self.assertEqual(self.program.query("select 条码 from wzdsp"), [("NOPE1",)])

        properties = subprocess.run(["xprop", "-id", str(main), "WM_CLASS", "_NET_WM_ICON", "_KDE_NET_WM_DESKTOP_FILE"],
                                    env=self.desktop.env(), capture_output=True, text=True).stdout
        self.assertIn('"bq"', properties.split("WM_CLASS")[1].splitlines()[0])
        self.assertIn("_NET_WM_ICON(CARDINAL)", properties)

    def test_pinyin_on_codes_stay_latin_and_names_come_in_chinese(self):
        """With fcitx5's pinyin on: a code typed into 条码扫描 is the code; pinyin typed into 查询
        becomes Chinese and finds the goods; the catalogue's code, barcode, price and copies
        cells take Latin text, its name cell Chinese."""
        self.type_through(PinyinInputMethod(self.desktop))

    def test_the_same_through_ibus(self):
        """The same with ibus's libpinyin, the other input method a Chinese desktop has."""
        self.type_through(IBusPinyin(self.desktop))

    def type_through(self, input_method):
        self.addCleanup(input_method.stop)
        input_method.start()
        self.program.seed_goods(GOODS)
        self.program.login(**input_method.attach(self.program))
        self.scan("yp00004")
        self.program.wait_for_rows("select 药品编号, 份数 from bqdy", [("yp00004", 1)])

        self.desktop.key("Tab")                    # 查询
        self.desktop.type("ganmao", delay_ms=80)
        self.desktop.key("space")                  # the first candidate: 感冒
        time.sleep(0.5)
        self.desktop.key("Down", "Return")         # picked from the list
        self.program.wait_for_rows("select 药品编号, 份数 from bqdy", [("yp00004", 2)])
        self.assertEqual(self.program.query("select count(*) from wzdsp"), [(0,)])

        self.desktop.key("shift+Tab")             # from 条码扫描, where a pick leaves the operator, to the print list
        self.desktop.key("Menu", *["Down"] * (PRINT_LIST_MENU.index("商品资料") + 1), "Return")
        self.desktop.wait_active(CATALOGUE_TITLE)
        self.desktop.press_button("a")             # 增加: the new row's code cell
        self.desktop.type("yp00009", delay_ms=60)
        self.desktop.key("Tab")
        self.desktop.type("ganmao", delay_ms=80)
        self.desktop.key("space")                  # 感冒 into the name cell
        self.desktop.key("Tab", "Tab", "Tab", "Tab")   # supplier, specification, maker to the barcode
        self.desktop.type("6901234567899", delay_ms=60)
        self.desktop.key("Tab", "Tab")             # unit, to the price
        self.desktop.type("12.5", delay_ms=60)
        self.desktop.key("Tab")
        self.desktop.type("3", delay_ms=60)
        self.desktop.key("Tab")
        self.desktop.press_button("s")             # 保存
        self.program.answer()
        self.program.wait_for_rows("select 药品编号, 药品全名, 条形码, 售价, 份数 from sp where 编号 > 3",
                                   [("yp00009", "感冒", "6901234567899", 12.5, 3)])
        self.assertTrue(input_method.is_pinyin())


class Fonts(RealWindowTest):
    def test_without_chinese_fonts_the_program_says_so_at_start(self):
        with tempfile.TemporaryDirectory(prefix="bq-fonts-") as folder:
            config = os.path.join(folder, "fonts.conf")
            with open(config, "w") as fonts:
                fonts.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>\n'
                            '  <dir>/usr/share/fonts/truetype/dejavu</dir>\n'
                            f'  <cachedir>{folder}/cache</cachedir>\n</fontconfig>\n')
            # Said in words a machine without Chinese fonts can show.
            self.program.start(first_window="No Chinese font", FONTCONFIG_FILE=config)
            with open(self.program.output, encoding="utf-8", errors="replace") as said:
                self.assertIn("No Chinese font was found", said.read())
            self.desktop.key("Return")
            self.desktop.wait_active("登录")
