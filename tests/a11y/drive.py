# Driving one tavik-client through AT-SPI as a person or a UI automation tool
# does: log in through the login dialog, type into edits, press buttons,
# choose menu items and drop-down entries, read tree rows and result tables,
# and wait for windows. Several clients run side by side on one desktop; each
# Driver holds the application of one process.
#
# Every wait is event-driven (atspi.Bus.wait): the condition is tested again
# on each accessibility event, the time-out is only the bound for a failure.
import collections

import atspi
from atspi import GLib, Timeout, pyatspi

Row = collections.namedtuple("Row", "name level description acc")

# Roles of the windows a command opens (menus are not among them).
WINDOW_ROLES = ("frame", "dialog", "window", "alert", "file chooser")


def level_of(description):
    """The depth a tree row tells in its description ("第2级"), or -1."""
    marker = description.find("级")
    if marker < 0:
        return -1
    start = description.rfind("第", 0, marker)
    try:
        return int(description[start + 1:marker])
    except ValueError:
        return -1


def enabled(acc):
    return acc.getState().contains(pyatspi.STATE_ENABLED)


class _AsyncActions:
    """Actions whose answer the caller does not wait for: a command that opens
    a modal window answers only when that window closes. The request goes
    over a connection of its own to the accessibility bus; its answer (or
    error) arrives in a later wait and is dropped."""

    _conn = None

    @classmethod
    def connection(cls):
        if cls._conn is None:
            from gi.repository import Gio

            session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
            reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                      GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 30000, None)
            cls._conn = Gio.DBusConnection.new_for_address_sync(
                reply.unpack()[0],
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
                None, None)
        return cls._conn

    @classmethod
    def do(cls, acc, index):
        from gi.repository import Gio

        cls.connection().call(acc.get_application().app.bus_name, acc.path, "org.a11y.atspi.Action", "DoAction",
                              GLib.Variant("(i)", (index,)), None, Gio.DBusCallFlags.NONE, -1, None, None)


class Driver:
    def __init__(self, bus, app, who=""):
        self.bus = bus
        self.app = app
        self.who = who or app.name  # for messages: which client

    def _what(self, text):
        return f"{self.who}: {text}"

    def wait(self, cond, what, timeout=30, fds=()):
        return self.bus.wait(cond, self._what(what), timeout, fds)

    # ---- windows

    @staticmethod
    def key(window):
        # The object's path tells apart two windows of the same title.
        return (window.getRoleName(), window.name, window.path)

    def shown(self):
        """Keys of the application's windows shown now (menus included)."""
        return {self.key(w) for w in atspi.windows(self.app)}

    def window(self, title, timeout=30):
        """Waits for a shown window of that title."""
        return self.wait(lambda: atspi.find_window(self.app, title), f"window '{title}'", timeout)

    def new_window(self, before, what, title=None, roles=WINDOW_ROLES, timeout=30):
        """Waits for a window (of title, when given) not among before (keys
        from shown())."""

        def new():
            for w in atspi.windows(self.app):
                if self.key(w) not in before and w.getRoleName() in roles and (title is None or w.name == title):
                    return w
            return None

        return self.wait(new, f"a window opened by {what}", timeout)

    def gone(self, window, what=None, timeout=30):
        """Waits until window is no longer shown."""
        key = self.key(window)
        self.wait(lambda: key not in self.shown(), f"'{what or key[1]}' to close", timeout)

    def main_window(self, tab="我的工作", timeout=60):
        """The main window once it shows its pages (the tab named tab)."""
        return self.wait(lambda: next((w for w in atspi.windows(self.app)
                                       if atspi.find_named(w, tab, "page tab")), None),
                         f"the main window with its page '{tab}'", timeout)

    def login(self, account, password, timeout=60):
        """Logs in as a user does: the two fields of the login dialog, then
        登录. Returns the main window."""
        dialog = self.window("任务提示登录", timeout)
        self.type_into(dialog, "用户名:", account)
        self.type_into(dialog, "密码:", password, check=False)
        self.press(dialog, "登录")
        return self.main_window(timeout=timeout)

    # ---- controls

    def control(self, within, name, role=None, timeout=30):
        """Waits for a shown control of that name (and role) below within."""
        return self.wait(lambda: atspi.find_named(within, name, role),
                         f"{role or 'control'} '{name}' in '{within.name}'", timeout)

    def type_into(self, within, name, text, check=True):
        """Replaces the text of the edit named name (a label's caption) and
        waits until it reads back (not for a password field: check=False)."""
        edit = self.control(within, name)
        atspi.set_text(edit, text)
        if check:
            self.wait(lambda: atspi.text_of(edit) == text, f"'{name}' to read '{text}'")
        return edit

    def press(self, within, name, role="push button", timeout=30):
        """Presses the button named name once it is enabled."""
        button = self.wait(lambda: (lambda b: b if b is not None and enabled(b) else None)(
            atspi.find_named(within, name, role)), f"{role} '{name}' enabled in '{within.name}'", timeout)
        atspi.do_action(button, "Press", "Click", "Toggle")
        return button

    def act(self, acc, name="Press"):
        """Does action name of acc without waiting for its answer: for a
        command that opens a modal window (the caller waits for the window)."""
        have = atspi.actions(acc)
        if name not in have:
            raise AssertionError(f"{atspi.describe(acc)} has no action {name} (has {have})")
        _AsyncActions.do(acc, have.index(name))

    def open(self, within, name, title, role="push button"):
        """Presses a button (or menu item) that opens a window titled title,
        modal or not, and returns that window."""
        before = self.shown()
        target = self.wait(lambda: (lambda b: b if b is not None and enabled(b) else None)(
            atspi.find_named(within, name, role)), f"{role} '{name}' enabled in '{within.name}'")
        self.act(target, "Press")
        return self.new_window(before, f"'{name}'", title)

    def menu_command(self, opener, item, title):
        """Opens the menu of the button opener (the main window's "文件"),
        chooses item and returns the window titled title that it opens."""
        before = self.shown()
        atspi.do_action(opener, "Press")
        menu = self.new_window(before, f"the menu of '{opener.name}'", roles=("popup menu", "menu"))
        entry = self.wait(lambda: (lambda m: m if m is not None and enabled(m) else None)(
            atspi.find(menu, lambda a: a.name == item and a.getRoleName().endswith("menu item"))),
            f"menu item '{item}' enabled")
        self.act(entry, "Press")
        return self.new_window(before, f"menu item '{item}'", title)

    def choose(self, combo, entry):
        """Picks entry of a drop-down as a screen-reader user does: opens its
        list, presses the entry, and waits until the box shows it."""
        if not enabled(combo):
            raise AssertionError(f"{atspi.describe(combo)} is disabled")

        def shown_entry():
            for part in atspi.children(combo):
                if part.getRoleName() != "list" or not atspi.visible(part):
                    continue
                for item in atspi.children(part):
                    if item.name == entry and atspi.visible(item):
                        return item
            return None

        atspi.do_action(combo, "ShowMenu", "Press")
        item = self.wait(shown_entry, f"'{entry}' in the open list of '{combo.name}'")
        atspi.do_action(item, "Press")
        self.wait(lambda: self.value_of(combo) == entry, f"'{combo.name}' to show '{entry}'")

    @staticmethod
    def value_of(combo):
        """What a drop-down shows: its text (its current entry)."""
        return atspi.text_of(combo)

    def select_tab(self, window, tab_name):
        """Shows the page of the tab named tab_name."""
        tab = self.control(window, tab_name, "page tab")
        if not atspi.is_current_tab(tab):
            atspi.do_action(tab, "Press", "Switch", "SetFocus")
            self.wait(lambda: atspi.is_current_tab(tab), f"page '{tab_name}' to show")
        return tab

    # ---- trees and tables

    @staticmethod
    def rows(tree):
        """The rows a tree shows, in order, with their level (from the
        description) and description."""
        out = []
        for r in atspi.children(tree):
            if r.getRoleName() not in ("tree item", "table cell", "list item"):
                continue
            d = r.description or ""
            out.append(Row(r.name, level_of(d), d, r))
        return out

    @classmethod
    def rows_under(cls, tree, heading):
        """The rows shown below the row named heading, down to the next row
        of its level or above."""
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
        """Waits for a row (below heading, when given) for which pred holds."""

        def find():
            rows = self.rows_under(tree, heading) if heading else self.rows(tree)
            return next((r for r in rows if pred(r)), None)

        return self.wait(find, what, timeout)

    @staticmethod
    def table(view):
        """A table's (or a list with columns') captions and its rows of cell
        texts, as its children give them: the column headers, then the
        cells row by row."""
        kids = atspi.children(view)
        columns = [k.name for k in kids if k.getRoleName() in ("table column header", "column header")]
        cells = [k.name for k in kids if k.getRoleName() in ("table cell", "tree item", "list item")]
        if not columns:
            return [], [[c] for c in cells]
        return columns, [cells[i:i + len(columns)] for i in range(0, len(cells) - len(columns) + 1, len(columns))]


__all__ = ["Driver", "Row", "Timeout", "level_of", "enabled"]
