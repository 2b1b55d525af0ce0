"""Printing as a shop meets it, in the real program: a thermal label printer's queue at 203
dots per inch, a machine without a default printer, and one without any printer. What was
printed is read where it arrives: the jobs of the print system's queues and the PDFs they
wrote, drawn at the printer's resolution and scanned."""

import glob
import os
import sqlite3
import subprocess
import tempfile
import time
import unittest

from realwindow import DIRECT_PRINT_BOX, PRINT_LABELS_BUTTON, PrintQueue, RealWindowTest, wait_until

ENGINE_TITLE = "报表引擎"     # the report engine's own message boxes
PRINT_DIALOG_TITLE = "打印"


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

if __name__ == "__main__":
    unittest.main()
