"""Installed into an operator's ~/.local, started from its menu entry as a desktop's menu
starts it (in the home folder, with ~/.local/bin not on PATH), the program opens its help
document from the menu entry 帮助 in the word processor (LibreOffice Writer). Run as root,
the test installs and then hands the home folder to the ordinary user nobody, who runs the
program.

Environment: BQ_BUILD (the build folder to install from), BQ_ARTEFACTS (a screenshot of a
failure)."""

import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "realwindow"))
from realwindow import MAIN_TITLE, PRINT_LIST_MENU, Desktop, wait_until   # noqa: E402

HELP = "Tavrin医药标价签打印帮助"


class HelpFromTheMenuEntry(unittest.TestCase):
    def setUp(self):
        for tool in ("gio", "xdg-open", "soffice"):
            if not shutil.which(tool):
                self.fail(f"{tool} is missing: scripts/install-deps.sh installs it")
        self.desktop = Desktop()
        self.addCleanup(self.desktop.stop)
        self.desktop.start()
        home = tempfile.TemporaryDirectory(prefix="bq-operator-")
        self.addCleanup(home.cleanup)
        self.home = home.name
        self.started = []   # windows of programs this test started, ended by their process id
        self.addCleanup(self.end_started)

    def end_started(self):
        for window in self.started:
            found = subprocess.run(["xdotool", "getwindowpid", str(window)], env=self.desktop.env(),
                                   capture_output=True, text=True)
            if found.returncode == 0 and found.stdout.strip():
                try:
                    os.kill(int(found.stdout), signal.SIGTERM)
                except ProcessLookupError:
                    pass

    def as_operator(self, args, **kwargs):
        if os.getuid() == 0:
            args = ["runuser", "-u", "nobody", "--"] + args
        return subprocess.run(args, **kwargs)

    def test_help_opens_from_the_menu_entry(self):
        prefix = os.path.join(self.home, ".local")
        subprocess.run(["cmake", "--install", os.environ["BQ_BUILD"], "--prefix", prefix], check=True, capture_output=True)
        if os.getuid() == 0:
            nobody = pwd.getpwnam("nobody")
            for folder, _, files in os.walk(self.home):
                for name in [folder] + [os.path.join(folder, f) for f in files]:
                    os.lchown(name, nobody.pw_uid, nobody.pw_gid)
        entry = os.path.join(prefix, "share", "applications", "bq.desktop")
        env = {"HOME": self.home, "PATH": "/usr/local/bin:/usr/bin:/bin", "DISPLAY": self.desktop.display,
               "LANG": "C.UTF-8", "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
               "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"), "NO_AT_BRIDGE": "1"}
        # The program started keeps gio's output: nothing of this test's may wait on it.
        self.as_operator(["env", "-i", *[f"{k}={v}" for k, v in env.items()], "gio", "launch", entry],
                         cwd=self.home, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            login = self.desktop.wait_active("登录")
            self.started.append(login)
            self.desktop.key("Return")
            main = self.desktop.wait_active(MAIN_TITLE)
            self.desktop.key("shift+Tab")   # into the print list, where its menu opens
            self.desktop.key("Menu", *["Down"] * (PRINT_LIST_MENU.index("帮助") + 1), "Return")
            writer = wait_until(lambda: self.desktop.windows(HELP), "the help document in a word processor", timeout=90)
            self.started.extend(writer)
            # A search of the windows while the word processor makes and drops its own may
            # find none: asked again until the program's window is seen beside it.
            wait_until(lambda: main in self.desktop.windows("."), "the program's window beside the word processor")
        except AssertionError:
            artefacts = os.environ.get("BQ_ARTEFACTS", tempfile.gettempdir())
            os.makedirs(artefacts, exist_ok=True)
            self.desktop.screenshot(os.path.join(artefacts, "install-help.png"))
            raise


if __name__ == "__main__":
    unittest.main()
