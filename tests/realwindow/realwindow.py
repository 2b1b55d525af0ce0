"""The real bq on a virtual X server, driven by real key and mouse events.

A Desktop is an Xvfb server on a free display with the openbox window manager; a
Program is a copy of bq in a folder of its own, with a fresh delivered database and the
delivered templates. Tests act as the operator does (keys and clicks sent through the X
server with xdotool) and read what happened from the database.

Environment, set by ctest: BQ_PROGRAM (the built bq), BQ_MAKEDB (bq-makedb),
BQ_TEMPLATES (the delivered templates) and BQ_ARTEFACTS (where screenshots and the
program's output of a failed test go).
"""

import ctypes
import glob
import os
import pwd
import re
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import time
import unittest

DISPLAYS = range(90, 100)
SCREEN = "1280x1024x24"
WAIT_SECONDS = 20.0

LOGIN_TITLE = "登录"
MAIN_TITLE = "Tavrin医药标价签条码打印软件V2.0  "   # followed by the support contacts
CATALOGUE_TITLE = "商品资料"
MESSAGE_TITLE = "信息"
SHEET_POSITION_TITLE = "标签位置"   # where on a partly used sheet of labels a direct print begins

# The print-list grid's context menu, top to bottom (dividers are entries too).
PRINT_LIST_MENU = ["删除当前行", "删除所有", "-------------", "从Excel导入", "导出Excel", "调价标签", "未找到的商品",
                   "-------------", "商品资料", "用户管理", "-------------", "帮助"]

# The print-list grid: its place in the main window, title height, row height and
# column widths (tick, row number, eight goods fields, copies).
GRID_TOP = 73
GRID_FRAME = 1
GRID_TITLE_HEIGHT = 20
GRID_ROW_HEIGHT = 18
GRID_COLUMN_WIDTHS = [40, 44, 90, 163, 63, 112, 94, 123, 50, 83, 56]

# The main window's scan box and search box (查询), in its client area.
SCAN_BOX = (176, 19)
QUERY_BOX = (423, 19)
# The first row of the pick list under the search box, in the main window's client area.
PICK_LIST_FIRST_ROW = (380, 60)
# The 直接打印 box and the 打印标签 button, in the main window's client area.
DIRECT_PRINT_BOX = (551, 17)
PRINT_LABELS_BUTTON = (683, 18)

# The login window's user box, in its client area.
LOGIN_USER_BOX = (300, 116)

# The catalogue grid's first cell, and the search box 查找商品, in the catalogue window's client area.
CATALOGUE_FIRST_CELL = (60, 97)
CATALOGUE_SEARCH_BOX = (211, 34)

# A barcode scanner types a key every few milliseconds; a person takes 40 or more.
SCANNER_KEY_MS = 5
PERSON_KEY_MS = 40

# A button pressed with Alt and its letter shows itself pressed and acts a tenth of a
# second later; an operator's next key comes after that.
BUTTON_KEY_PAUSE = 0.3


def wait_until(condition, what, timeout=WAIT_SECONDS, interval=0.05):
    """Polls `condition` until it returns something true, and returns that; fails with
    `what` and the last value seen once the deadline passes."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up waiting for {what} (last seen: {value!r})")
        time.sleep(interval)


def _require(program):
    path = shutil.which(program)
    if not path:
        raise RuntimeError(f"{program} is missing: scripts/install-deps.sh installs it")
    return path


def _ends_with_the_tests():
    """Run in each child before it starts: the child is ended when the test process ends,
    even when that process is killed and its own clean-up never runs."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def _start(args, **kwargs):
    return subprocess.Popen(args, preexec_fn=_ends_with_the_tests, **kwargs)


def _stop(process):
    if process and process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Desktop:
    """Xvfb with openbox on the first free display of 90..99."""

    def __init__(self, screen=SCREEN):
        for tool in ("Xvfb", "openbox", "xdotool", "xclip", "xprop", "xwininfo", "import"):
            _require(tool)
        self.screen = screen
        self.display = None
        self._server = None
        self._manager = None
        self._log = tempfile.TemporaryFile()

    def env(self, **extra):
        """The environment of a program on this desktop; a variable given as None is left out."""
        env = dict(os.environ, DISPLAY=self.display, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.update(extra)
        return {name: value for name, value in env.items() if value is not None}

    def start(self):
        try:
            self._start()
        except AssertionError as failure:
            self._log.seek(0)
            raise AssertionError(f"{failure}\nXvfb and openbox said:\n{self._log.read().decode(errors='replace')}") from None

    def _start(self):
        for number in DISPLAYS:
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            # -noreset: the server would otherwise start afresh, refusing connections for a
            # moment, each time its last client leaves.
            server = _start(["Xvfb", f":{number}", "-screen", "0", self.screen, "-nolisten", "tcp", "-noreset"],
                            stdout=self._log, stderr=self._log)
            socket = f"/tmp/.X11-unix/X{number}"
            wait_until(lambda: server.poll() is not None or os.path.exists(socket), f"Xvfb on :{number}")
            if server.poll() is not None:
                continue   # taken meanwhile by someone else
            self._server = server
            self.display = f":{number}"
            break
        if not self._server:
            raise RuntimeError("no free X display among :90..:99")
        wait_until(lambda: self._run(["xdotool", "getdisplaygeometry"], check=False).returncode == 0,
                   "the X server to answer")
        self._manager = _start(["openbox", "--sm-disable"], env=self.env(), stdout=self._log, stderr=self._log)
        wait_until(lambda: "window id" in self._run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout,
                   "openbox to manage the screen")

    def stop(self):
        _stop(self._manager)
        _stop(self._server)
        self._manager = self._server = None

    def _run(self, args, check=True):
        return subprocess.run(args, env=self.env(), capture_output=True, text=True, check=check)

    # Windows.
    def windows(self, title):
        """Visible windows whose title matches the regular expression `title`."""
        found = self._run(["xdotool", "search", "--onlyvisible", "--name", title], check=False)
        return [int(w) for w in found.stdout.split()]

    def active_window(self):
        found = self._run(["xdotool", "getactivewindow"], check=False)
        return int(found.stdout) if found.returncode == 0 and found.stdout.strip() else None

    def wait_active(self, title):
        """Waits for a visible window titled exactly `title` (or starting with it when it
        ends with blanks) to be the active one, and returns its id."""
        pattern = "^" + re.escape(title) + ("" if title.endswith(" ") else "$")

        def active():
            candidates = self.windows(pattern)
            current = self.active_window()
            return current if current in candidates else None
        return wait_until(active, f"the window {title!r} to be active")

    def activate(self, window):
        """Raises `window` and gives it the focus, as a click on its task bar entry does."""
        self._run(["xdotool", "windowactivate", "--sync", str(window)])

    def frame(self, window):
        """`window`'s frame on the screen, the window manager's decorations (title bar, close
        box) included: (left, top, width, height)."""
        info = self._run(["xwininfo", "-id", str(window)]).stdout
        x, y, width, height = (int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))
                               for name in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        extents = self._run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"]).stdout
        left, right, top, bottom = map(int, re.findall(r"\d+", extents.split("=")[1]))
        return x - left, y - top, width + left + right, height + top + bottom

    def size(self):
        """The screen's width and height."""
        return tuple(map(int, self._run(["xdotool", "getdisplaygeometry"]).stdout.split()))

    def wait_gone(self, window):
        wait_until(lambda: window not in self.windows("."), f"window {window} to close")

    # Input, sent through the X server as a keyboard and a mouse would.
    def key(self, *keys):
        self._run(["xdotool", "key", "--delay", "30", *keys])

    def press_button(self, letter):
        """Presses the button whose caption underlines `letter`, with Alt, and waits as an
        operator would for it to act before the next key."""
        self.key(f"alt+{letter}")
        time.sleep(BUTTON_KEY_PAUSE)

    def type(self, text, delay_ms=30):
        """Types `text`; characters outside the keyboard's map (Chinese) need a longer
        delay, since xdotool binds each to a spare key in turn."""
        self._run(["xdotool", "type", "--delay", str(delay_ms), text])

    def scan(self, code, delay_ms=SCANNER_KEY_MS):
        """Types `code` and Enter as a barcode scanner does, a key every `delay_ms` in one
        burst."""
        self.type(code + "\r", delay_ms)

    def paste(self, text):
        """Puts `text` on the clipboard and pastes it with Ctrl+V. Typed by xdotool, a
        character outside the keyboard's map (Chinese) is bound to a spare key for a moment,
        and a busy program may read the key before the binding and lose the character; an
        operator's input method hands over text, as the clipboard does."""
        # xclip stays behind to hand the text over: it must not hold a pipe of ours.
        subprocess.run(["xclip", "-selection", "clipboard"], input=text, text=True, env=self.env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        self.key("ctrl+v")

    def copied_text(self, window, x, y):
        """The text of the box at x, y inside `window`, copied from it as an operator would."""
        self.click(window, x, y)
        self.key("ctrl+a", "ctrl+c")
        return subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.env(), capture_output=True,
                              text=True).stdout

    def click(self, window, x, y, button=1, count=1):
        """Clicks at x, y inside `window`'s client area."""
        self._run(["xdotool", "mousemove", "--window", str(window), str(x), str(y),
                   "click", "--repeat", str(count), str(button)])

    def picture(self, window):
        """What `window` shows now: (width, height, RGB bytes row by row)."""
        ppm = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"], env=self.env(), capture_output=True, check=True).stdout
        magic, width, height, depth, pixels = ppm.split(maxsplit=4)
        return int(width), int(height), pixels

    def screenshot(self, path):
        self._run(["import", "-window", "root", path], check=False)


class Program:
    """bq in a temporary program folder of its own with a fresh delivered database."""

    def __init__(self, desktop, folder):
        self.desktop = desktop
        self.folder = folder
        self.database = os.path.join(folder, "trfp.mdb")
        self.output = os.path.join(folder, "bq.log")
        self._process = None
        shutil.copy2(os.environ["BQ_PROGRAM"], folder)
        subprocess.run([os.environ["BQ_MAKEDB"], folder], check=True, capture_output=True)
        for template in glob.glob(os.path.join(os.environ["BQ_TEMPLATES"], "*.fr3")):
            shutil.copy2(template, folder)

    # The database, read and written as another program would.
    def execute(self, sql, rows=None):
        """Runs `sql`, once for each of `rows` when given, and commits."""
        db = sqlite3.connect(self.database)
        try:
            with db:
                if rows is None:
                    db.execute(sql)
                else:
                    db.executemany(sql, rows)
        finally:
            db.close()

    def query(self, sql, parameters=()):
        db = sqlite3.connect(self.database)
        try:
            return db.execute(sql, parameters).fetchall()
        finally:
            db.close()

    def wait_for_rows(self, sql, expected):
        """Waits until `sql` returns `expected` (a list of tuples) and returns it."""
        seen = []

        def matches():
            seen[:] = self.query(sql)
            return seen == expected
        try:
            wait_until(matches, f"{sql} to return {expected}")
        except AssertionError:
            raise AssertionError(f"{sql}\n  expected {expected}\n  found    {seen}") from None

    def seed_goods(self, goods):
        """goods: (药品编号, 药品全名, 规格, 生产厂家, 条形码, 单位, 售价) tuples."""
        self.execute("insert into sp (药品编号, 药品全名, 规格, 生产厂家, 条形码, 单位, 售价) values (?, ?, ?, ?, ?, ?, ?)",
                     goods)

    # Running.
    def start(self, first_window=LOGIN_TITLE, **env):
        """Starts the program with `env` added to (or, given as None, taken from) its
        environment (an input method's, say) and waits for `first_window` to be active."""
        with open(self.output, "wb") as log:
            self._process = _start(
                [os.path.join(self.folder, "bq")], cwd=self.folder, stdout=log, stderr=subprocess.STDOUT,
                env=self.desktop.env(QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=self.folder, NO_AT_BRIDGE="1", **env))
        return self.desktop.wait_active(first_window)

    def stop(self):
        _stop(self._process)
        self._process = None

    def is_running(self):
        return self._process is not None and self._process.poll() is None

    def locks_on(self, path):
        """The POSIX locks this program holds on `path`, as /proc/locks lists them."""
        inode = os.stat(path).st_ino
        with open("/proc/locks") as table:
            return [line.split() for line in table
                    if " POSIX " in line and line.split()[4] == str(self._process.pid)
                    and line.split()[5].endswith(f":{inode}")]

    def login(self, **env):
        """Starts the program and logs in with Enter on 登录, which holds the focus at
        start; returns the main window."""
        self.start(**env)
        self.desktop.key("Return")
        return self.desktop.wait_active(MAIN_TITLE)

    def answer(self, key="Return", title=MESSAGE_TITLE):
        """Answers the message box (or the window titled `title`) that the program shows
        with `key` (Return: the default button)."""
        box = self.desktop.wait_active(title)
        self.desktop.key(key)
        self.desktop.wait_gone(box)


class _InputMethodOnItsOwnBus:
    """An input method on the desktop's display with its own session bus and configuration in
    a temporary folder, for the length of a test."""

    # A session bus that starts no service on demand: a question to the input method before
    # it is up would otherwise start a second one, without this configuration.
    BUS = """<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

    def __init__(self, desktop, tools):
        for tool in ("dbus-daemon", *tools):
            _require(tool)
        self.desktop = desktop
        self._folder = tempfile.TemporaryDirectory(prefix="bq-input-method-")
        self._log = open(os.path.join(self._folder.name, "input-method.log"), "wb")
        self._bus = None
        self._daemon = None
        self.address = None

    def start(self):
        bus = os.path.join(self._folder.name, "bus.conf")
        with open(bus, "w") as conf:
            conf.write(self.BUS)
        self._bus = _start(["dbus-daemon", f"--config-file={bus}", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                           stderr=self._log, env=self.desktop.env())
        self.address = self._bus.stdout.readline().decode().strip()
        self._daemon = self._start_daemon()

    def env(self, **extra):
        """The environment of a program that types through the input method."""
        return self.desktop.env(DBUS_SESSION_BUS_ADDRESS=self.address, **extra)

    def said(self):
        with open(self._log.name, "rb") as log:
            return log.read().decode(errors="replace")

    def stop(self):
        _stop(self._daemon)
        _stop(self._bus)
        self._log.close()
        self._folder.cleanup()


class PinyinInputMethod(_InputMethodOnItsOwnBus):
    """fcitx5 with pinyin switched on for every box that takes an input method. The program
    reaches it through fcitx5's Qt 6 front end."""

    PROFILE = """[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
"""
    # Every new input context starts with pinyin on, as a shop's desktop keeps it.
    CONFIG = "[Behavior]\nActiveByDefault=True\nShareInputState=No\n"

    def __init__(self, desktop):
        super().__init__(desktop, ("fcitx5", "fcitx5-remote"))

    def _start_daemon(self):
        config = os.path.join(self._folder.name, "fcitx5")
        os.makedirs(config)
        with open(os.path.join(config, "profile"), "w") as profile:
            profile.write(self.PROFILE)
        with open(os.path.join(config, "config"), "w") as behaviour:
            behaviour.write(self.CONFIG)
        env = self.env(XDG_CONFIG_HOME=self._folder.name, XDG_DATA_HOME=os.path.join(self._folder.name, "data"))
        fcitx = _start(["fcitx5", "--disable=wayland,waylandim,kimpanel,notificationitem,notifications,cloudpinyin"],
                       env=env, stdout=self._log, stderr=self._log)
        # Answering on the bus, with the pinyin engine loaded.
        wait_until(lambda: subprocess.run(["fcitx5-remote", "-n"], env=env, capture_output=True).returncode == 0
                   and "Loaded addon pinyin" in self.said(), "fcitx5 to load pinyin")
        return fcitx

    def attach(self, program):
        """The environment `program` starts with to type through fcitx5."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.address, "QT_IM_MODULE": "fcitx", "XMODIFIERS": "@im=fcitx"}

    def is_pinyin(self):
        return "pinyin" in self.said()


class IBusPinyin(_InputMethodOnItsOwnBus):
    """ibus with its libpinyin engine, which starts in Chinese. The program reaches it through
    Qt's own ibus front end, which reads the daemon's address from a file in the program's
    configuration folder."""

    def __init__(self, desktop):
        super().__init__(desktop, ("ibus-daemon", "ibus"))

    def _env(self):
        return self.env(XDG_CONFIG_HOME=self._folder.name, XDG_CACHE_HOME=os.path.join(self._folder.name, "cache"))

    def _start_daemon(self):
        daemon = _start(["ibus-daemon", "--panel=disable", "--replace"], env=self._env(), stdout=self._log, stderr=self._log)
        # Choosing the engine answers 1 where the keyboard layout cannot be set on the
        # virtual display; the engine is chosen all the same.
        wait_until(lambda: subprocess.run(["ibus", "engine", "libpinyin"], env=self._env(), capture_output=True)
                   and self.is_pinyin(), "ibus to take the libpinyin engine", interval=0.5)
        return daemon

    def attach(self, program):
        """The environment `program` starts with to type through ibus, whose address it is given
        in its configuration folder."""
        shutil.copytree(os.path.join(self._folder.name, "ibus", "bus"), os.path.join(program.folder, "ibus", "bus"))
        return {"DBUS_SESSION_BUS_ADDRESS": self.address, "QT_IM_MODULE": "ibus", "XMODIFIERS": "@im=ibus"}

    def is_pinyin(self):
        return subprocess.run(["ibus", "engine"], env=self._env(), capture_output=True, text=True).stdout.strip() == "libpinyin"


class PrintQueue:
    """A PDF queue of the print system, read through IPP: "PDF", which the tests print to
    (LPDEST=PDF), or another that scripts/start-cups.sh sets up ("Label203", a 203 dpi
    label printer). The print system numbers the jobs of all its queues in one sequence."""

    REQUEST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "get-jobs.ipp")

    def __init__(self, name="PDF"):
        self.name = name

    @staticmethod
    def available(name="PDF"):
        return subprocess.run(["lpstat", "-p", name], capture_output=True).returncode == 0

    @staticmethod
    def pdf_of(job_id):
        """The PDF the queue wrote for the job (cups-pdf writes into the job owner's home),
        or None while there is none or it is still being written."""
        found = glob.glob(os.path.join(pwd.getpwuid(os.getuid()).pw_dir, "PDF", f"*-job_{job_id}.pdf"))
        if not found or subprocess.run(["pdfinfo", found[0]], capture_output=True).returncode != 0:
            return None
        return found[0]

    def last_job(self):
        """The id of the newest job the print system knows of, 0 when there is none."""
        return max([job[0] for job in self.jobs()], default=0)

    def jobs(self):
        """(id, copies, media, name) of every job the queue has had."""
        out = subprocess.run(["ipptool", "-c", f"ipp://localhost/printers/{self.name}", self.REQUEST],
                             capture_output=True, text=True).stdout
        jobs = []
        for line in out.splitlines()[1:]:   # the first line names the columns
            cells = line.split(",", 4)     # the name comes last, commas and all
            if len(cells) == 5:
                jobs.append((int(cells[0]), int(cells[2] or 1), cells[3], cells[4].strip('"')))
        return jobs


def grid_cell(row, column):
    """The centre of a print-list grid cell, in the main window's client area."""
    x = GRID_FRAME + sum(GRID_COLUMN_WIDTHS[:column]) + GRID_COLUMN_WIDTHS[column] // 2
    y = GRID_TOP + GRID_FRAME + GRID_TITLE_HEIGHT + row * GRID_ROW_HEIGHT + GRID_ROW_HEIGHT // 2
    return x, y


def tick_box(row):
    """The tick box of a print-list row, drawn at the left of its cell."""
    _, y = grid_cell(row, 0)
    return GRID_FRAME + 12, y


class RealWindowTest(unittest.TestCase):
    """One desktop for the test class, a fresh program folder for each test. A failing
    test leaves a screenshot and the program's output under BQ_ARTEFACTS."""

    SCREEN = SCREEN   # the virtual screen's width x height x depth

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(cls.SCREEN)
        cls.addClassCleanup(cls.desktop.stop)
        cls.desktop.start()

    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="bq-realwindow-")
        self.addCleanup(folder.cleanup)
        self.program = Program(self.desktop, folder.name)
        self.addCleanup(self.program.stop)

    def print_queue(self, name="PDF"):
        """The print system's queue `name`; the test is skipped where there is none."""
        if not PrintQueue.available(name):
            self.skipTest(f"no print system with the queue {name} (scripts/start-cups.sh sets it up)")
        return PrintQueue(name)

    def __init_subclass__(cls, **kwargs):
        super().__init_subclass__(**kwargs)
        for name, method in list(vars(cls).items()):
            if name.startswith("test") and callable(method):
                setattr(cls, name, _keeping_evidence(method))

    def keep_evidence(self):
        artefacts = os.environ.get("BQ_ARTEFACTS", tempfile.gettempdir())
        os.makedirs(artefacts, exist_ok=True)
        stem = os.path.join(artefacts, "realwindow-" + self.id().split(".")[-1])
        self.desktop.screenshot(stem + ".png")
        if os.path.exists(self.program.output):
            shutil.copy(self.program.output, stem + ".log")
        return stem


def _keeping_evidence(method):
    def run(self, *args, **kwargs):
        try:
            return method(self, *args, **kwargs)
        except unittest.SkipTest:
            raise
        except BaseException:
            stem = self.keep_evidence()
            print(f"\nscreenshot and program output: {stem}.png, {stem}.log")
            raise
    run.__name__ = method.__name__
    run.__doc__ = method.__doc__
    return run
