"""The price-change day in the real program, as a shop has it: a supplier's price list of the
10,000 goods the catalogue holds, 500 of them with a new price, saved by LibreOffice, is
imported over them; 调价标签 puts exactly those 500 into the print list; printed to the PDF
queue on sheets of labels, every label scans to its goods at the queue's 300 dots per inch
and shows the new price; a second 调价标签 finds none. The same list imported by mistake is
undone by the shop's own list: the labels it put into the print list are unticked again."""

import collections
import glob
import importlib.util
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from realwindow import (CATALOGUE_TITLE, DIRECT_PRINT_BOX, MAIN_TITLE, PRINT_LABELS_BUTTON, PRINT_LIST_MENU, SHEET_POSITION_TITLE,
                        PrintQueue, RealWindowTest, grid_cell, wait_until)
from test_printing import decoded

GOODS = 10000
EVERY = 20   # the price of every 20th goods changes: 500 of them
NOTICE_TITLE = "操作提示"

_spec = importlib.util.spec_from_file_location(
    "make_workbooks", os.path.join(os.environ["BQ_FIXTURES"], "workbooks", "make-workbooks.py"))
make_workbooks = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(make_workbooks)


def pictures(pattern):
    """The A4 pages at 300 dots per inch in the picture files `pattern` matches, in order,
    as grey dots of 50 dots per inch: each the mean of six by six, so that the same text
    drawn from outlines and from the bitmaps a print system made of them looks alike, and
    other text does not."""
    pages = []
    for page in sorted(glob.glob(pattern)):
        pgm = subprocess.run(["convert", page, "-crop", "2480x3508+0+0", "-colorspace", "gray", "-filter", "box", "-resize",
                              "16.6667%", "-depth", "8", "pgm:-"], capture_output=True, check=True).stdout
        pages.append(pgm.split(b"\n", 3)[3])   # past the header: P5, size, depth
    return pages


def price_list():
    """The supplier's list as LibreOffice saves it, written once for every build to share."""
    folder = os.environ["BQ_GENERATED"]
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, f"华康调价单{GOODS}.xls")
    subprocess.run([os.path.join(os.environ["BQ_FIXTURES"], "workbooks", "make-workbooks.py"), "--libreoffice-repriced",
                    str(GOODS), path, str(EVERY)], check=True)
    return path


def shop_list():
    """The shop's own goods list at the prices its labels show, as LibreOffice saves it."""
    folder = os.environ["BQ_GENERATED"]
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, f"商品清单{GOODS}.xls")
    subprocess.run([os.path.join(os.environ["BQ_FIXTURES"], "workbooks", "make-workbooks.py"), "--libreoffice-rows",
                    str(GOODS), path], check=True)
    return path


class PriceChangeDay(RealWindowTest):
    def choose_from_menu(self, main, entry):
        """The print list's context menu, opened with a right click over the grid."""
        self.desktop.click(main, *grid_cell(0, 3), button=3)
        self.desktop.key(*["Down"] * (PRINT_LIST_MENU.index(entry) + 1), "Return")

    def shop_with_labels(self):
        """The catalogue the shop has, and the labels on its shelves: each goods' at its price.
        Returns the goods."""
        goods = list(make_workbooks.shop_goods(GOODS))
        self.program.execute("insert into sp (药品编号, 药品全名, 供应商, 规格, 生产厂家, 条形码, 单位, 售价, 份数)"
                             " values (?, ?, ?, ?, ?, ?, ?, ?, ?)", goods)
        self.program.execute("insert into lastlabel (药品编号, 售价, 份数, 打印时间) values (?, ?, 1, '2026-12-01 08:00')",
                             [(row[0], row[7]) for row in goods])
        return goods

    def import_updating(self, path):
        """导入商品 of `path` in the open catalogue window, updating the goods it has; leaves
        the closing message to be answered."""
        self.desktop.press_button("i")   # 导入商品
        dialog = self.desktop.wait_active("打开")
        self.desktop.paste(path)
        self.desktop.key("Return")
        self.desktop.wait_gone(dialog)
        question = self.desktop.wait_active(NOTICE_TITLE)   # update the goods the catalogue has?
        self.desktop.key("alt+y")
        self.desktop.wait_gone(question)

    def test_new_prices_in_exactly_the_changed_labels_out(self):
        queue = self.print_queue()
        path = price_list()
        goods = self.shop_with_labels()
        new = {row[0]: row for row in make_workbooks.shop_goods(GOODS, EVERY) if row[7] != goods[int(row[0][2:]) - 1][7]}
        self.assertEqual(len(new), GOODS // EVERY)

        main = self.program.login()
        self.choose_from_menu(main, "商品资料")
        catalogue = self.desktop.wait_active(CATALOGUE_TITLE)
        self.import_updating(path)
        offer = self.desktop.wait_active(NOTICE_TITLE)      # the counts, and 调价标签 offered
        self.desktop.key("alt+y")
        self.desktop.wait_gone(offer)
        self.program.answer()                               # 已把 500 种调价的商品放入打印清单
        self.assertEqual(self.program.query("select count(*) from sp"), [(GOODS,)])
        self.assertEqual(dict(self.program.query("select 药品编号, 售价 from sp where cast(substr(药品编号, 3) as integer) % ? = 0",
                                                 (EVERY,))),
                         {code: row[7] for code, row in new.items()})
        self.desktop.key("Escape")
        self.desktop.wait_gone(catalogue)
        self.desktop.wait_active(MAIN_TITLE)

        self.program.wait_for_rows("select count(*) from bqdy where 选择", [(len(new),)])
        listed = self.program.query("select 药品编号, 售价, 份数 from bqdy where 选择 order by 药品编号")
        self.assertEqual(listed, sorted((code, row[7], 1) for code, row in new.items()))

        # What the print run puts on the labels, drawn by the program's own tool on a copy of
        # the database, as a PDF whose text can be read (the new prices, one a label) and as
        # pictures at the queue's 300 dots per inch.
        drawn = os.path.join(self.program.folder, "drawn")
        os.makedirs(drawn)
        for out in ("labels.pdf", "labels.png"):
            subprocess.run([os.environ["BQ_RENDER"], "--db", self.program.database, "--template",
                            os.path.join(self.program.folder, "标签65.fr3"), "--out", os.path.join(drawn, out)],
                           check=True, capture_output=True)
        text = subprocess.run(["pdftotext", "-layout", os.path.join(drawn, "labels.pdf"), "-"], capture_output=True, text=True,
                              check=True).stdout
        self.assertEqual(collections.Counter(re.findall(r"¥\s*(\d+\.\d\d)", text)),
                         collections.Counter(f"{row[7]:.2f}" for row in new.values()))

        before = queue.last_job()
        self.desktop.click(main, *DIRECT_PRINT_BOX)
        self.desktop.click(main, *PRINT_LABELS_BUTTON)
        self.desktop.key("Down", "Down", "Return")   # 标签 65: sheets of labels, one job
        self.program.answer(title=SHEET_POSITION_TITLE)   # from the first label of a fresh sheet
        jobs = []

        def arrived():
            jobs[:] = [job for job in queue.jobs() if job[0] > before]
            return jobs and PrintQueue.pdf_of(jobs[0][0])
        wait_until(arrived, "the sheets of labels at the print queue", timeout=120)
        self.assertEqual(len(jobs), 1)
        job_id, copies, media, _ = jobs[0]
        self.assertEqual((copies, media), (1, "A4"))
        pdf = PrintQueue.pdf_of(job_id)
        # The queue prints at 300 dots per inch: the bars fall on its dots.
        self.assertEqual(decoded(pdf, 300), sorted(f"EAN-13:{row[5]}" for row in new.values()))
        # The queue's pages (their text made into pictures on the way) are those pages.
        subprocess.run(["pdftoppm", "-q", "-r", "300", "-aa", "no", "-aaVector", "no", "-png", pdf,
                        os.path.join(drawn, "printed")], check=True)
        printed, expected = pictures(os.path.join(drawn, "printed-*.png")), pictures(os.path.join(drawn, "labels-*.png"))
        self.assertEqual(len(printed), len(expected))
        for page, (got, want) in enumerate(zip(printed, expected)):
            self.assertEqual(len(got), len(want))
            differing = sum(1 for a, b in zip(got, want) if abs(a - b) > 128)
            if differing:
                artefacts = os.environ.get("BQ_ARTEFACTS", tempfile.gettempdir())
                shutil.copytree(drawn, os.path.join(artefacts, "pricechange"), dirs_exist_ok=True)
                self.fail(f"page {page + 1} of the print differs from the labels drawn in {differing} dots")
        self.program.wait_for_rows("select count(*) from bqdy where 选择", [(0,)])

        # Printed, those labels are current: the next 调价标签 finds none.
        self.choose_from_menu(main, "调价标签")
        self.program.answer()
        self.assertEqual(self.program.query("select count(*) from bqdy where 选择"), [(0,)])
        self.assertEqual(self.program.query("select count(*) from lastlabel where 调价 = 1"), [(0,)])


    def test_a_wrong_price_list_undone_by_the_old_one(self):
        """The supplier's list imported by mistake, its 500 labels put into the print list, then
        the shop's own list imported over it: every price is back as its label shows it, the 500
        rows are unticked and nothing is offered."""
        wrong, old = price_list(), shop_list()
        goods = self.shop_with_labels()
        main = self.program.login()
        self.choose_from_menu(main, "商品资料")
        catalogue = self.desktop.wait_active(CATALOGUE_TITLE)
        self.import_updating(wrong)
        offer = self.desktop.wait_active(NOTICE_TITLE)
        self.desktop.key("alt+y")                           # 调价标签
        self.desktop.wait_gone(offer)
        self.program.answer()                               # 已把 500 种调价的商品放入打印清单
        self.assertEqual(self.program.query("select count(*) from bqdy where 选择"), [(GOODS // EVERY,)])

        self.import_updating(old)
        closing = self.desktop.wait_active(NOTICE_TITLE)    # the counts alone, with an OK button
        self.desktop.key("Return")
        self.desktop.wait_gone(closing)
        self.desktop.wait_active(CATALOGUE_TITLE)
        self.assertEqual(self.program.query("select 药品编号, 售价 from sp order by 编号"), [(row[0], row[7]) for row in goods])
        self.assertEqual(self.program.query("select count(*), sum(选择) from bqdy"), [(GOODS // EVERY, 0)])
        self.assertEqual(self.program.query("select count(*) from lastlabel where 调价 = 1"), [(0,)])
        self.desktop.key("Escape")
        self.desktop.wait_gone(catalogue)
        self.desktop.wait_active(MAIN_TITLE)


if __name__ == "__main__":
    unittest.main()
