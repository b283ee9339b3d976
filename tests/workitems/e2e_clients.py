# The accounts of the report, diary and bulletin flows: one tavik-client
# process each on the shared private desktop (tests/a11y/desktop.py), logged
# in from the command line, and the ways the flows drive them through AT-SPI:
# the file menu, windows that open and close, fields, buttons, tree rows and
# the alert pop-up. Every wait is on accessibility events (atspi.Bus.wait);
# its time-out is only the bound after which it fails.
import collections
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "a11y"))

import atspi  # noqa: E402
from atspi import pyatspi  # noqa: E402

# Edits, memos and boxes: what a field's caption names besides its label.
FIELD_ROLES = {"text", "entry", "paragraph", "password text", "spin button", "combo box", "date editor"}
WINDOW_ROLES = ("frame", "dialog", "window", "alert", "file chooser")

Row = collections.namedtuple("Row", "name level description acc")


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def enabled(acc):
    return acc.getState().contains(pyatspi.STATE_ENABLED)


def level_of(description):
    """The depth a tree row tells in its description ("第2级"), or -1."""
    marker = description.find("级")
    start = description.rfind("第", 0, marker) if marker >= 0 else -1
    try:
        return int(description[start + 1:marker]) if start >= 0 else -1
    except ValueError:
        return -1


class Account:
    """A client process logged in as account: its application on the bus
    (told apart from the others by its process id) and its main window."""

    def __init__(self, desktop, bus, account, password):
        self.bus = bus
        self.who = account
        self.app = None
        self.main = None
        config = os.path.join(desktop.tmp, "config-" + account)
        os.makedirs(config)
        with open(os.path.join(config, "user.ini"), "w") as f:
            f.write("[Software]\ntavik\\Login\\HostName=127.0.0.1\n"
                    f"tavik\\Login\\ServerPort={desktop.port}\n")
        env = dict(desktop.env)
        env.update({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_QPA_PLATFORM": "xcb", "TAVIK_CONFIG_DIR": config})
        self.log = os.path.join(desktop.tmp, f"client-{account}.log")
        # The client holds the write end of a pipe: its end (a crash too)
        # hangs the pipe up, which ends any wait at once.
        r, w = os.pipe()
        with open(self.log, "wb") as log:
            # Two arguments log in at once with the server of user.ini.
            self.proc = subprocess.Popen([desktop.client_bin, account, password], env=env, stdout=log,
                                         stderr=subprocess.STDOUT, pass_fds=(w,))
        os.close(w)
        desktop.procs.append((f"tavik-client {account}", self.proc))
        bus.watch_exit(r, f"tavik-client {account}")

    def attach(self, timeout=90):
        """Finds the application on the bus and waits for the login to
        complete: the main window shows its pages."""
        pid = self.proc.pid

        def app():
            for a in self.bus.desktop():
                try:
                    if a is not None and a.get_process_id() == pid:
                        return a
                except Exception:  # an application leaving the bus
                    continue
            return None

        self.app = self.wait(app, "the application on the bus", timeout)
        # The report page is there for every level once logged in.
        self.main = self.wait(lambda: next((w for w in atspi.windows(self.app)
                                            if atspi.find_named(w, "工作报告", "page tab")), None),
                              "the main window logged in", timeout)
        return self

    def log_text(self):
        try:
            with open(self.log, "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def wait(self, cond, what, timeout=30):
        return self.bus.wait(cond, f"{self.who}: {what}", timeout)

    # ---- windows

    @staticmethod
    def key(window):
        # The object's path tells apart two windows of the same title.
        return (window.getRoleName(), window.name, getattr(window, "path", None))

    def shown(self):
        return {self.key(w) for w in atspi.windows(self.app)}

    def new_window(self, before, what, title=None, roles=WINDOW_ROLES, timeout=30):
        """Waits for a window (of title, when given) not among before."""

        def new():
            for w in atspi.windows(self.app):
                if self.key(w) not in before and w.getRoleName() in roles and (title is None or w.name == title):
                    return w
            return None

        return self.wait(new, f"a window opened by {what}", timeout)

    def gone(self, window, what, timeout=30):
        key = self.key(window)
        self.wait(lambda: key not in self.shown(), f"{what} to close", timeout)

    def menu(self, item, title):
        """Chooses item of the file menu and returns the window titled title
        that it opens."""
        before = self.shown()
        menu = next((w for w in atspi.windows(self.app) if w.getRoleName() == "popup menu"), None)
        if menu is None:
            atspi.do_action(atspi.find_named(self.main, "文件", "push button"), "Press")
            menu = self.new_window(before, "文件", roles=("popup menu",))
        entry = self.wait(lambda: (lambda m: m if m is not None and enabled(m) else None)(
            atspi.find(menu, lambda x: x.name == item and x.getRoleName().endswith("menu item"))),
            f"menu item '{item}' enabled")
        act_modal(entry)
        return self.new_window(before, f"menu item '{item}'", title)

    # ---- controls

    def control(self, within, name, role=None, timeout=30):
        return self.wait(lambda: atspi.find_named(within, name, role), f"{role or 'control'} '{name}'", timeout)

    def press(self, within, name, role="push button"):
        """Presses (or, a radio button, chooses) the control named name once
        it is enabled."""
        b = self.wait(lambda: (lambda x: x if x is not None and enabled(x) else None)(
            atspi.find_named(within, name, role)), f"{role} '{name}' enabled in '{within.name}'")
        atspi.do_action(b, "Press", "Click", "Toggle")
        return b

    def press_and_close(self, window, name):
        self.press(window, name)
        self.gone(window, f"'{window.name}' after {name}")

    def check_radio(self, window, name):
        b = self.press(window, name, role="radio button")
        self.wait(lambda: b.getState().contains(pyatspi.STATE_CHECKED), f"'{name}' chosen")

    def select_tab(self, tab_name):
        tab = self.control(self.main, tab_name, "page tab")
        if not atspi.is_current_tab(tab):
            atspi.do_action(tab, "Press", "Switch", "SetFocus")
            self.wait(lambda: atspi.is_current_tab(tab), f"page '{tab_name}' to show")

    # ---- trees

    def tree(self, name):
        t = atspi.find(self.main, lambda x: x.name == name and x.getRoleName() in ("tree", "tree table"),
                       only_visible=False)
        check(t is not None, f"{self.who}: no tree '{name}'")
        return t

    @staticmethod
    def rows(tree):
        """The rows a tree shows, in order, with their level and description."""
        out = []
        for r in atspi.children(tree):
            if r.getRoleName() in ("tree item", "table cell", "list item"):
                d = r.description or ""
                out.append(Row(r.name, level_of(d), d, r))
        return out

    @classmethod
    def rows_under(cls, tree, heading):
        """The rows below the row named heading, down to the next row of its
        level or above."""
        out, inside, level = [], False, 0
        for r in cls.rows(tree):
            if inside:
                if r.level <= level:
                    break
                out.append(r)
            elif r.name == heading:
                inside, level = True, r.level
        return out

    def wait_row(self, tree, pred, what, heading=None, timeout=30):
        def find():
            rows = self.rows_under(tree, heading) if heading else self.rows(tree)
            return next((r for r in rows if pred(r)), None)

        return self.wait(find, what, timeout)

    # ---- the alert pop-up

    def alert_showing(self, title, info):
        """Whether the alert pop-up shows title and info now."""
        info = " ".join(info.split())
        for w in atspi.windows(self.app):
            if w.getRoleName() in ("menu", "popup menu"):
                continue
            names = {x.name for x in atspi.children(w)}
            if title in names and info in names:
                return True
        return False


def act_modal(acc, name="Press"):
    """An action that opens a modal window: the toolkit answers it only when
    that window closes, so the answer is not waited for long (the window
    itself is what the caller waits for)."""
    atspi.Atspi.set_timeout(300, 15000)
    try:
        atspi.do_action(acc, name)
    except atspi.GLib.Error as e:
        if "timeout" not in str(e).lower() and "reply" not in str(e).lower():
            raise
    finally:
        atspi.Atspi.set_timeout(3000, 15000)


def field(window, name):
    """The edit, memo or box named name (not its label)."""
    f = atspi.find(window, lambda x: x.name == name and x.getRoleName() in FIELD_ROLES)
    check(f is not None, f"no field '{name}' in '{window.name}'")
    return f


def set_field(window, name, text):
    f = field(window, name)
    atspi.set_text(f, text)
    check(atspi.text_of(f) == text, f"'{name}' reads '{atspi.text_of(f)}' after typing '{text}'")
    return f


def text(window, name):
    return atspi.text_of(field(window, name))


def editable(acc):
    # The toolkit calls a read-only line edit editable and read-only at once.
    st = acc.getState()
    return st.contains(pyatspi.STATE_EDITABLE) and not st.contains(pyatspi.STATE_READ_ONLY)


def shown_button(window, name):
    return atspi.find_named(window, name, "push button")
