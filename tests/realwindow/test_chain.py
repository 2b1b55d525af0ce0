"""Two stations of a chain, two real bq processes on one desktop, each working from its
copy of one goods catalogue on a PostgreSQL server: a price changed in one station's
catalogue window while the other's line is down reaches the other once its line is back,
also in its print list, and is on its next label as the print queue wrote it; meanwhile the
other station scans on from its copy. A search typed over a price not saved yet asks first,
and 保存 writes it on the server before the search. Emptying the chain's catalogue takes its
number of goods typed in: Enter alone deletes nothing."""

import os
import re
import select
import shutil
import socket
import sqlite3
import subprocess
import tempfile
import threading
import time
import uuid

from realwindow import (CATALOGUE_FIRST_CELL, CATALOGUE_SEARCH_BOX, CATALOGUE_TITLE, DIRECT_PRINT_BOX, PRINT_LABELS_BUTTON,
                        PRINT_LIST_MENU, MAIN_TITLE, MESSAGE_TITLE, SCAN_BOX, PrintQueue, Program, RealWindowTest, grid_cell,
                        wait_until)

GOODS = [
    ("YP1", "板蓝根颗粒", "10g*20袋", "白云山", "6907654321098", "袋", 15.0),
    ("YP2", "阿奇霉素片", "0.25g*6片", "石药", "6905555555553", "盒", 22.0),
    ("YP3", "阿莫西林胶囊", "0.25g*24粒", "华北制药", "6901234567892", "盒", 12.5),
]
PRICE_COLUMN = 7   # 售价, in the catalogue grid's column order


def given_server():
    """The PostgreSQL server the tests were given, or the one ctest started; None without one."""
    given = os.environ.get("BQ_PG_CONNECTION")
    if given:
        return given
    try:
        with open(os.environ.get("BQ_PG_CONNECTION_FILE", "")) as started:
            return started.read().strip() or None
    except OSError:
        return None


def bitmap(pdf, folder, dpi=203):
    """The first page as the label printer's dots would have it: rows of 0 and 1."""
    stem = os.path.join(folder, "page")
    subprocess.run(["pdftoppm", "-mono", "-r", str(dpi), "-singlefile", pdf, stem], check=True, capture_output=True)
    with open(stem + ".pbm", "rb") as page:
        _, width, height, bits = page.read().split(maxsplit=3)
    width, height = int(width), int(height)
    row = (width + 7) // 8
    bits = bits[-row * height:]
    return [[(bits[y * row + x // 8] >> (7 - x % 8)) & 1 for x in range(width)] for y in range(height)]


def mismatch(printed, reference):
    """Dots that differ in the upper half of the label (its texts; the barcode below is laid
    on the printer's own dots), at the best of the shifts by a dot either way."""
    rows, width = len(reference) // 2, len(reference[0])

    def at(dx, dy):
        return sum(printed[y][x] != reference[y + dy][x + dx] for y in range(1, rows) for x in range(1, width - 1))
    return min(at(dx, dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1))


def rendered_label(database, price, folder):
    """The label of the print list in `database`, its price set to `price`, as bq-render draws it."""
    copy = os.path.join(folder, f"{price}.mdb")
    with sqlite3.connect(database) as source, sqlite3.connect(copy) as target:
        source.backup(target)
        target.execute("update bqdy set 售价 = ?", (price,))
    shutil.copy2(os.path.join(os.path.dirname(database), "Security.mdw"), folder)
    pdf = os.path.join(folder, f"{price}.pdf")
    subprocess.run([os.environ["BQ_RENDER"], "--db", copy, "--template",
                    os.path.join(os.environ["BQ_TEMPLATES"], "标签100.fr3"), "--out", pdf, "--all"],
                   check=True, capture_output=True)
    return pdf


class Relay:
    """A TCP port on loopback passed on to the server's Unix socket; stalled, it passes
    nothing on and keeps the connections, as a line whose packets are dropped."""

    def __init__(self, server):
        host = re.search(r"host=(\S+)", server).group(1)
        port = (re.search(r"port=(\S+)", server) or re.match("(.*)", "5432")).group(1)
        self.target = os.path.join(host, f".s.PGSQL.{port}")
        self.stalled = False
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.running = True
        threading.Thread(target=self._accept, daemon=True).start()

    def info(self, server):
        return f"{server} host=127.0.0.1 port={self.port}"

    def _accept(self):
        while self.running:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            upstream = socket.socket(socket.AF_UNIX)
            upstream.connect(self.target)
            threading.Thread(target=self._pass, args=(client, upstream), daemon=True).start()

    def _pass(self, a, b):
        while self.running:
            if self.stalled:
                time.sleep(0.05)
                continue
            ready, _, _ = select.select([a, b], [], [], 0.1)
            for side in ready:
                data = side.recv(65536)
                if not data:
                    a.close()
                    b.close()
                    return
                (b if side is a else a).sendall(data)

    def close(self):
        self.running = False
        self.listener.close()


def psql(server, sql):
    return subprocess.run(["psql", "-XAtq", server, "-c", sql], check=True, capture_output=True, text=True).stdout.strip()


class Chain(RealWindowTest):
    def makedb(self, *args):
        done = subprocess.run([os.environ["BQ_MAKEDB"], *args], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)

    def chain_catalogue(self, goods_of):
        """A catalogue on the tests' server made of the goods of `goods_of` (a program), and
        dropped after the test; its connection text, or a skip without a server."""
        server = given_server()
        if not server:
            self.skipTest("NOT RUN: no PostgreSQL server (eval \"$(scripts/start-postgres.sh)\" starts one)")
        database = "bqchain_" + uuid.uuid4().hex[:12]
        chain = f"{server} dbname={database}"
        self.addCleanup(psql, server, f"DROP ROLE IF EXISTS {database}_editor, {database}_station")
        self.addCleanup(psql, server, f"DROP DATABASE IF EXISTS {database} WITH (FORCE)")
        goods_of.seed_goods(GOODS)
        self.makedb("--server-catalogue", chain, "--load", goods_of.database)
        return server, chain

    def synced(self, station):
        wait_until(lambda: station.query("select count(*) from catalogue_copy where synced_at is not null") == [(1,)],
                   "the station's copy of the catalogue", timeout=60)

    def open_catalogue(self, main):
        self.desktop.click(main, *grid_cell(0, 3), button=3)   # the print list's menu
        self.desktop.key(*["Down"] * (PRINT_LIST_MENU.index("商品资料") + 1), "Return")
        catalogue = self.desktop.wait_active(CATALOGUE_TITLE)
        self.desktop.click(catalogue, *CATALOGUE_FIRST_CELL)
        return catalogue

    def test_a_search_over_a_price_not_saved_asks_and_saves_it_on_the_server(self):
        office = self.program
        _, chain = self.chain_catalogue(office)
        self.makedb("--catalogue", chain, office.folder)
        main = office.login()
        self.synced(office)
        catalogue = self.open_catalogue(main)
        self.desktop.press_button("e")   # 修改
        self.desktop.key(*["Right"] * PRICE_COLUMN)
        self.desktop.type("16.8")
        self.desktop.key("Return")
        self.desktop.click(catalogue, *CATALOGUE_SEARCH_BOX)

        # 取消: nothing written, the search box as it was; 保存: on the server, then searched.
        for answer, price, box in (("Escape", "15", ""), ("Return", "16.8", "Y")):
            self.desktop.type("Y")
            office.answer(answer)
            wait_until(lambda: psql(chain, "SELECT 售价 FROM sp WHERE 药品编号 = 'YP1'") == price, f"YP1 at {price} on the server")
            self.assertEqual(self.desktop.copied_text(catalogue, *CATALOGUE_SEARCH_BOX), box)
        office.wait_for_rows("select 售价 from sp where 药品编号 = 'YP1'", [(16.8,)])
        self.desktop.key("Escape")       # nothing held now: closed without a question
        self.desktop.wait_gone(catalogue)

    def test_emptying_the_catalogue_takes_the_number_of_goods_typed_in(self):
        office = self.program   # as the catalogue's owner, the only account that may empty it
        _, chain = self.chain_catalogue(office)
        self.makedb("--catalogue", chain, office.folder)
        main = office.login()
        self.synced(office)
        self.desktop.wait_active(MAIN_TITLE)
        catalogue = self.open_catalogue(main)

        # Enter in the box that asks for the number: nothing typed, nothing deleted.
        self.desktop.press_button("q")   # 全部删除
        self.desktop.wait_active(MESSAGE_TITLE)
        self.desktop.key("Return")
        office.answer()                  # 输入的不是总部商品资料的种数 3
        self.assertEqual(psql(chain, "SELECT count(*) FROM sp"), "3")

        self.desktop.activate(catalogue)
        self.desktop.press_button("q")
        self.desktop.wait_active(MESSAGE_TITLE)
        self.desktop.type("3")
        self.desktop.key("Return")
        wait_until(lambda: psql(chain, "SELECT count(*) FROM sp") == "0", "the chain's catalogue emptied")
        office.wait_for_rows("select count(*) from sp", [(0,)])

    def test_a_price_changed_while_the_other_is_offline_reaches_its_list_and_label(self):
        # Head office's goods become the chain's catalogue; the shop reaches it over a line of its own.
        office = self.program
        server, chain = self.chain_catalogue(office)
        queue = self.print_queue()
        folder = tempfile.TemporaryDirectory(prefix="bq-realwindow-")
        self.addCleanup(folder.cleanup)
        shop = Program(self.desktop, folder.name)
        self.addCleanup(shop.stop)
        line = Relay(server)
        self.addCleanup(line.close)
        self.makedb("--catalogue", chain, office.folder)
        self.makedb("--catalogue", line.info(chain), shop.folder)

        # The shop scans YP3 at its old price; then its line goes silent.
        main = shop.login()
        self.synced(shop)
        self.desktop.type("6901234567892")
        self.desktop.key("Return")
        shop.wait_for_rows("select 药品编号, 售价, 份数 from bqdy", [("YP3", 12.5, 1)])
        line.stalled = True

        # The office raises YP3's price in its catalogue window and saves.
        office_main = office.login()
        self.synced(office)
        self.desktop.wait_active(MAIN_TITLE)
        self.open_catalogue(office_main)
        self.desktop.press_button("e")   # 修改
        self.desktop.key("Down", "Down", *["Right"] * PRICE_COLUMN)
        self.desktop.type("19.9")
        self.desktop.key("Return")
        self.desktop.press_button("s")   # 保存
        office.answer()                  # 资料已保存!
        self.assertEqual(psql(chain, "SELECT 售价 FROM sp WHERE 药品编号 = 'YP3'"), "19.9")
        office.wait_for_rows("select 售价 from sp where 药品编号 = 'YP3'", [(19.9,)])

        # Without its line the shop scans on from its copy: found, and not found.
        self.desktop.key("alt+F4")   # the office's catalogue window
        self.desktop.activate(main)
        self.desktop.click(main, *SCAN_BOX)
        for code in ("6901234567892", "YP404"):
            self.desktop.type(code)
            self.desktop.key("Return")
        shop.wait_for_rows("select 药品编号, 售价, 份数 from bqdy", [("YP3", 12.5, 2)])
        shop.wait_for_rows("select 条码 from wzdsp", [("YP404",)])

        # The line back, the new price reaches the shop's copy and its print list.
        line.stalled = False
        wait_until(lambda: shop.query("select 售价 from bqdy") == [(19.9,)], "the new price in the shop's print list", timeout=60)
        last = queue.last_job()
        self.desktop.click(main, *DIRECT_PRINT_BOX)
        self.desktop.click(main, *PRINT_LABELS_BUTTON)
        self.desktop.key("Down", "Return")   # 标签 100
        label = []

        def printed():
            label[:] = [PrintQueue.pdf_of(job[0]) for job in queue.jobs() if job[0] > last][:1]
            return label and label[0]
        wait_until(printed, "the label's job and its PDF at the print queue")
        self.assertTrue(office.is_running() and shop.is_running())

        # The queue's PDF keeps no text to read (its fonts are drawings), so the label is
        # told by its dots: it is the one with the new price, not the one with the old.
        work = tempfile.TemporaryDirectory(prefix="bq-labels-")
        self.addCleanup(work.cleanup)
        page = bitmap(label[0], work.name)
        new, old = (bitmap(rendered_label(shop.database, price, work.name), work.name) for price in (19.9, 12.5))
        self.assertLess(mismatch(page, new) + mismatch(new, old) // 2, mismatch(page, old))
