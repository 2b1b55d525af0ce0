"""Printing as a shop meets it, in the real program: a thermal label printer's queue at 203
dots per inch, a machine without a default printer, and one without any printer; a queue
that refuses jobs and one that is paused (the tests' own, from scripts/start-cups.sh); a
long run, previews of many rows, sheets of labels begun part-way. What was printed is read
where it arrives: the jobs of the print system's queues and the PDFs they wrote, drawn at
the printer's resolution and scanned."""

import glob
import os
import sqlite3
import subprocess
import tempfile
import time
import unittest

from realwindow import (DIRECT_PRINT_BOX, MAIN_TITLE, MESSAGE_TITLE, PRINT_LABELS_BUTTON, SHEET_POSITION_TITLE, PrintQueue,
                        RealWindowTest, wait_until)

ENGINE_TITLE = "报表引擎"     # the report engine's own message boxes
PRINT_DIALOG_TITLE = "打印"
PROGRESS_TITLE = "打印"       # a long run's progress
PREVIEW_TITLE = "预览"


def decoded(pdf, dots_per_inch):
    """What a scanner reads from the PDF printed at `dots_per_inch` without smoothing, as a
    printer's own dots are: one "SYMBOLOGY:text" a symbol, sorted."""
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["pdftoppm", "-q", "-r", str(dots_per_inch), "-aa", "no", "-aaVector", "no", "-png", pdf,
                        os.path.join(folder, "page")], check=True)
        found = []
        for page in sorted(glob.glob(os.path.join(folder, "page*.png"))):
            out = subprocess.run(["zbarimg", "-q", "-Supca.enable", page], capture_output=True, text=True).stdout
            found += out.split()
        return sorted(found)


class Printing(RealWindowTest):
    def setUp(self):
        super().setUp()
        # Goods names of this run alone: the queues are the machine's.
        self.run_id = str(int(time.time() * 1000) % 1000000007)

    def goods(self, rows):
        """Seeds goods (code, name, barcode) named for this run; returns their names."""
        named = [(code, name + self.run_id, barcode) for code, name, barcode in rows]
        self.program.seed_goods([(code, name, "10片", "白云山", barcode, "盒", 9.9) for code, name, barcode in named])
        return {code: name for code, name, _ in named}

    def scan(self, code):
        self.desktop.type(code)
        self.desktop.key("Return")

    def print_directly(self, main, entry):
        """Prints the ticked rows straight to the printer through the template menu's
        `entry`-th entry (1: 标签 100, 2: 标签 65)."""
        self.desktop.click(main, *DIRECT_PRINT_BOX)
        self.desktop.click(main, *PRINT_LABELS_BUTTON)
        self.desktop.key(*["Down"] * entry, "Return")

    def wait_for_jobs(self, queue, after, names, each=1):
        """The jobs of `queue` after the job `after` with these names, `each` of each, once
        every one has its PDF: {name: [pdf, ...]}."""
        found = {}

        def written():
            found.clear()
            for job_id, _, _, name in queue.jobs():
                if job_id > after and name in names:
                    found.setdefault(name, []).append(PrintQueue.pdf_of(job_id))
            return all(len(found.get(name, [])) >= each and all(found[name]) for name in names)
        wait_until(written, f"the jobs {names} at {queue.name}", timeout=60)
        return found

    def chosen_printer(self):
        """The printer the station keeps, as [(name,)]; none while its table is not made yet."""
        try:
            return self.program.query("select printer from station_printer where chosen = 1")
        except sqlite3.OperationalError:
            return []

    def last_job(self):
        return max([job[0] for name in ("PDF", "Label203", "LabelNoDpi") for job in PrintQueue(name).jobs()], default=0)

    def test_a_thermal_printer_at_203_dpi_prints_every_barcode_scannable(self):
        """标签100 and 标签65 through a queue printing at 203 dots per inch: every bar falls on
        the printer's dots, and every barcode scans from the PDF the queue wrote drawn at 203
        dpi, goods without a barcode by their code."""
        queue = self.print_queue("Label203")
        names = self.goods([("T1", "阿莫西林胶囊", "6901234567892"), ("T2", "维生素C片", "96385074"),
                            ("T3", "进口鱼油软胶囊", "036000291452"), ("T4", "散装枸杞", None),
                            ("T5", "板蓝根颗粒", "6901234567878"), ("T6", "自编码商品", "YP-0042")])
        scans = {"T1": "EAN-13:6901234567892", "T2": "EAN-8:96385074", "T3": "UPC-A:036000291452",
                 "T4": "CODE-128:T4", "T5": "EAN-13:6901234567878", "T6": "CODE-128:YP-0042"}
        main = self.program.login(LPDEST="Label203")
        for code in names:
            self.scan(code)
        self.program.wait_for_rows("select count(*) from bqdy where 选择", [(6,)])
        before = self.last_job()

        self.print_directly(main, 1)   # 标签 100: a job a row
        jobs = self.wait_for_jobs(queue, before, [f"标签100 · {name}" for name in names.values()])
        for code, name in names.items():
            self.assertEqual(decoded(jobs[f"标签100 · {name}"][0], 203), [scans[code]], name)
        self.program.wait_for_rows("select count(*) from bqdy where 选择", [(0,)])   # all printed

        self.program.execute("update bqdy set 选择 = 1")
        self.desktop.click(main, *PRINT_LABELS_BUTTON)   # 直接打印 is still ticked
        self.desktop.key("Down", "Down", "Return")       # 标签 65: one sheet of them all
        self.program.answer(title=SHEET_POSITION_TITLE)  # from the first label
        sheet = self.wait_for_jobs(queue, before, [f"标签65 · {names['T6']} 等 6 种"])
        self.assertEqual(decoded(sheet[f"标签65 · {names['T6']} 等 6 种"][0], 203), sorted(scans.values()))

    def test_without_a_default_printer_the_first_print_asks_which_and_the_station_keeps_it(self):
        self.print_queue()
        unset = dict(os.environ)
        unset.pop("LPDEST", None)
        unset.pop("PRINTER", None)
        if "no system default" not in subprocess.run(["lpstat", "-d"], env=unset, capture_output=True, text=True).stdout:
            self.skipTest("this machine's print system names a default printer of its own")
        names = self.goods([("T1", "阿莫西林胶囊", "6901234567892")])
        main = self.program.login(LPDEST=None, PRINTER=None)
        self.scan("T1")
        self.program.wait_for_rows("select count(*) from bqdy where 选择", [(1,)])
        before = self.last_job()
        self.print_directly(main, 1)
        dialog = self.desktop.wait_active(PRINT_DIALOG_TITLE)
        self.desktop.key("Return")   # the printer it offers
        self.desktop.wait_gone(dialog)
        [(chosen,)] = wait_until(self.chosen_printer, "the station to keep the printer chosen")
        job = f"标签100 · {names['T1']}"
        self.assertEqual(len(self.wait_for_jobs(PrintQueue(chosen), before, [job])[job]), 1)

        # The next print goes there without asking, also after the program started again.
        self.program.stop()
        self.program.execute("update bqdy set 选择 = 1")
        main = self.program.login(LPDEST=None, PRINTER=None)
        self.print_directly(main, 1)
        self.assertEqual(len(self.wait_for_jobs(PrintQueue(chosen), before, [job], each=2)[job]), 2)
        self.assertFalse(self.desktop.windows(f"^{PRINT_DIALOG_TITLE}$"), "the print dialog asked again")

    def test_without_any_printer_nothing_is_printed_and_the_engine_says_so(self):
        """(What it says, that no printer is installed and how to add one, the offscreen
        suite reads.)"""
        self.goods([("T1", "阿莫西林胶囊", "6901234567892")])
        before = self.last_job()
        # A print system that is not there: no printer at all.
        main = self.program.login(CUPS_SERVER=os.path.join(self.program.folder, "no-print-system"), LPDEST=None, PRINTER=None)
        self.scan("T1")
        self.program.wait_for_rows("select count(*) from bqdy where 选择", [(1,)])
        self.print_directly(main, 1)
        box = self.desktop.wait_active(ENGINE_TITLE)
        self.desktop.key("Return")
        self.desktop.wait_gone(box)
        self.program.wait_for_rows("select 药品编号, 选择 from bqdy", [("T1", 1)])   # nothing printed: still ticked
        self.assertEqual(self.last_job(), before)

    def paused_queue(self):
        """The queue that holds its jobs ("LabelPaused"), emptied when the test ends."""
        queue = self.print_queue("LabelPaused")
        self.addCleanup(subprocess.run, ["cancel", "-a", "-x", queue.name], capture_output=True)
        return queue

    def held_jobs(self, queue):
        """The jobs of this test that `queue` holds."""
        return [job for job in queue.jobs() if job[3].endswith(self.run_id)]

    def test_a_queue_that_refuses_jobs_prints_nothing_and_says_so(self):
        """A queue set to refuse jobs (cupsreject) takes none: the rows stay ticked with
        their last labels, and a message after the run says so (which rows and why, the
        offscreen suite reads)."""
        self.print_queue("LabelRefusing")
        self.goods([("T1", "阿莫西林胶囊", "6901234567892"), ("T2", "维生素C片", "96385074")])
        main = self.program.login(LPDEST="LabelRefusing")
        for code in ("T1", "T2"):
            self.scan(code)
        self.program.wait_for_rows("select count(*) from bqdy where 选择", [(2,)])
        self.print_directly(main, 1)
        self.program.answer()
        self.program.wait_for_rows("select count(*) from bqdy where 选择", [(2,)])
        self.assertEqual(self.program.query("select count(*) from lastlabel"), [(0,)])

    def test_a_paused_queue_is_said_before_the_run_and_keeps_its_jobs(self):
        """A paused queue (cupsdisable) takes the jobs and holds them: the operator is told
        before anything is sent, and the rows count as printed."""
        queue = self.paused_queue()
        names = self.goods([("T1", "阿莫西林胶囊", "6901234567892")])
        main = self.program.login(LPDEST="LabelPaused")
        self.scan("T1")
        self.program.wait_for_rows("select count(*) from bqdy where 选择", [(1,)])
        self.print_directly(main, 1)
        self.desktop.wait_active(MESSAGE_TITLE)
        self.assertEqual(self.held_jobs(queue), [])   # said before the run
        self.program.answer()
        wait_until(lambda: self.held_jobs(queue), "the job held by the paused queue")
        self.assertEqual([job[3] for job in self.held_jobs(queue)], [f"标签100 · {names['T1']}"])
        self.program.wait_for_rows("select count(*) from bqdy where 选择", [(0,)])

    def test_a_long_run_shows_its_progress_and_cancelling_keeps_the_rest_ticked(self):
        """500 labels straight to the printer go out with a progress window; cancelled, the
        rows whose jobs the queue took by then are printed and every other stays ticked."""
        queue = self.paused_queue()   # holds the jobs: the print system draws none of them
        rows = 500
        self.program.execute("insert into bqdy (选择, 药品编号, 药品全名, 条形码, 售价, 份数) values (1, ?, ?, NULL, 9.9, 1)",
                             [(f"T{n}", f"药品{n}-{self.run_id}") for n in range(rows)])
        main = self.program.login(LPDEST="LabelPaused")
        self.print_directly(main, 1)
        self.program.answer()   # 打印机已暂停
        progress = self.desktop.wait_active(PROGRESS_TITLE)
        wait_until(lambda: len(self.held_jobs(queue)) >= 3, "the first jobs at the queue")
        self.desktop.key("Escape")   # 取消
        self.desktop.wait_gone(progress)
        self.desktop.wait_active(MAIN_TITLE)
        sent = len(self.held_jobs(queue))
        self.assertLess(sent, rows)
        self.program.wait_for_rows("select count(*) from bqdy where 选择", [(rows - sent,)])
        self.assertEqual(self.desktop.windows(f"^{MESSAGE_TITLE}$"), [])   # cancelled rows are no failures

    def test_previews_say_their_row_and_shift_escape_ends_the_run(self):
        """Each ticked row has its preview, which says which row of the run it shows;
        Shift+Escape closes it and the previews to come, the rows staying ticked."""
        names = self.goods([("T1", "阿莫西林胶囊", "6901234567892"), ("T2", "维生素C片", "96385074"),
                            ("T3", "板蓝根颗粒", "6901234567878")])
        main = self.program.login()
        for code in names:
            self.scan(code)
        self.program.wait_for_rows("select count(*) from bqdy where 选择", [(3,)])
        self.desktop.click(main, *PRINT_LABELS_BUTTON)
        self.desktop.key("Down", "Return")   # 标签 100, into previews
        first = self.desktop.wait_active(f"{PREVIEW_TITLE} - 第 1/3 行")
        self.desktop.key("Escape")
        self.desktop.wait_gone(first)
        second = self.desktop.wait_active(f"{PREVIEW_TITLE} - 第 2/3 行")
        self.desktop.key("shift+Escape")
        self.desktop.wait_gone(second)
        self.desktop.wait_active(MAIN_TITLE)
        self.assertEqual(self.desktop.windows(f"^{PREVIEW_TITLE}"), [])
        self.program.wait_for_rows("select count(*) from bqdy where 选择", [(3,)])

    def test_a_sheet_printed_directly_begins_where_the_last_run_ended(self):
        """标签65 straight to the default printer asks where on the partly used sheet the
        labels begin, Enter taking the position where the last run on it ended."""
        queue = self.print_queue()
        names = self.goods([("T1", "阿莫西林胶囊", "6901234567892")])
        main = self.program.login()
        for _ in range(3):
            self.scan("T1")   # three labels
        self.program.wait_for_rows("select 份数 from bqdy where 选择", [(3,)])
        job = f"标签65 · {names['T1']}"
        before = self.last_job()
        self.print_directly(main, 2)
        self.program.answer(title=SHEET_POSITION_TITLE)   # position 1 of a fresh sheet
        self.program.wait_for_rows("select count(*) from bqdy where 选择", [(0,)])
        self.program.execute("update bqdy set 选择 = 1, 份数 = 1")
        self.desktop.click(main, *PRINT_LABELS_BUTTON)
        self.desktop.key("Down", "Down", "Return")
        self.program.answer(title=SHEET_POSITION_TITLE)   # position 4, after the three
        pdfs = self.wait_for_jobs(queue, before, [job], each=2)[job]
        # Each job's first label: position 1, then 4, of a sheet 5 across (40.6 mm apart).
        self.assertEqual([column_of_first_label(pdf) for pdf in pdfs], [0, 3])

    def test_a_code_no_barcode_carries_is_said_after_the_run(self):
        """Goods whose code holds Chinese (中药0003) and that have no barcode print the code
        as text, and a message after the run says so (that Code 128 cannot carry it, the
        offscreen suite reads)."""
        self.print_queue()
        self.program.execute("insert into bqdy (选择, 药品编号, 药品全名, 条形码, 售价, 份数) values (1, '中药0003', ?, NULL, 9.9, 1)",
                             [(f"当归片{self.run_id}",)])
        main = self.program.login()
        self.print_directly(main, 1)
        self.program.answer()
        self.program.wait_for_rows("select count(*) from bqdy where 选择", [(0,)])


def column_of_first_label(pdf):
    """The column (0 the leftmost) of a sheet of 标签65 whose label the PDF's first word
    stands in: labels 38.1 mm wide, 40.6 mm apart, from 4.7 mm."""
    words = subprocess.run(["pdftotext", "-bbox", "-l", "1", pdf, "-"], capture_output=True, text=True, check=True).stdout
    left = float(words.split('<word xMin="', 1)[1].split('"', 1)[0]) * 25.4 / 72
    return int((left - 4.7) // 40.6)


if __name__ == "__main__":
    unittest.main()
