# Reading and driving an application through AT-SPI the way a screen reader
# does, and the checks every window must pass. Waiting is event-driven: a
# condition is tested again on each accessibility event, and the time-out is
# only the bound after which the wait fails.
import select

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402

# What a user operates or reads as a value: each needs a name of its own.
# (Scroll bars belong to their view and are told apart by orientation.)
CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "combo box", "spin button", "text",
    "password text", "entry", "slider", "progress bar", "page tab", "tree", "tree table",
    "table", "list", "list box", "menu item", "check menu item", "radio menu item", "menu", "popup menu", "date editor",
    "link", "tool bar", "calendar", "dial", "document text", "document frame",
}
# Rows and cells of views: named by their content, walked by their own check.
ITEM_ROLES = {"table cell", "tree item", "list item", "column header", "row header", "table row"}

EVENTS = ("window:create", "window:activate", "window:deactivate", "object:children-changed",
          "object:state-changed", "object:property-change:accessible-name",
          "object:property-change:accessible-description", "object:property-change:accessible-value",
          "object:text-changed", "object:selection-changed", "focus:")


class Timeout(Exception):
    pass


class Bus:
    def __init__(self):
        # Calls into the application answer at once, except an action that
        # opens a modal window (see do_action): do not wait long for those.
        Atspi.set_timeout(3000, 15000)
        self._exits = []  # (fd, name) of peers whose end fails every wait
        # One listener for the life of the bus: the applications learn of a
        # listener only some time after it registers, and an event sent
        # before they know of it is never sent at all. Each wait sets the
        # check that the events run.
        self._listening = False
        self._check = None
        self.listen()

    def watch_exit(self, fd, name):
        self._exits.append((fd, name))

    def _gone(self):
        for fd, name in self._exits:
            ready, _, _ = select.select([fd], [], [], 0)
            if ready:
                return name
        return None

    def desktop(self):
        return pyatspi.Registry.getDesktop(0)

    def _on_event(self, event):
        if self._check is not None:
            self._check(event)

    def listen(self):
        """Registers for the events every wait is woken by (once, when the
        bus is made: make it before starting the clients)."""
        if not self._listening:
            pyatspi.Registry.registerEventListener(self._on_event, *EVENTS)
            self._listening = True

    def wait(self, cond, what, timeout=30, fds=()):
        """Returns cond()'s first true value, testing it at once and again
        after every accessibility event, and whenever one of fds has input
        (fds must not hang up: a FIFO opened for reading and writing, say);
        fails after timeout seconds."""
        self.listen()
        loop = GLib.MainLoop()
        found = []
        failed = []
        # Calls into the applications may deliver events while cond runs:
        # such an event makes cond run once more when it is done, so that no
        # change slips between a test and the event that tells of it.
        state = {"running": False, "again": False}

        def check(_event=None):
            if found or failed:
                return
            if state["running"]:
                state["again"] = True
                return
            state["running"] = True
            try:
                while True:
                    state["again"] = False
                    try:
                        r = cond()
                    except Timeout as e:
                        failed.append(e)
                        break
                    except Exception:  # objects go away while windows close
                        r = None
                    if r:
                        found.append(r)
                        break
                    if not state["again"]:
                        return
            finally:
                state["running"] = False
            loop.quit()

        # The sources stay until the wait removes them all at its end.
        def give_up():
            loop.quit()
            return True

        def peer_gone(_fd, _condition):
            if not failed:
                failed.append(Timeout(f"{self._gone()} ended while waiting for {what}"))
            loop.quit()
            return True

        def has_input(_fd, _condition):
            check()
            return True

        outer, self._check = self._check, check
        try:
            check()
            if not (found or failed):
                if self._gone():
                    raise Timeout(f"{self._gone()} ended before {what}")
                source = GLib.timeout_add(int(timeout * 1000), give_up)
                watches = [GLib.io_add_watch(fd, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, peer_gone)
                           for fd, _ in self._exits]
                inputs = [GLib.io_add_watch(fd, GLib.PRIORITY_DEFAULT, GLib.IO_IN, has_input) for fd in fds]
                try:
                    loop.run()
                finally:
                    for w in [source, *watches, *inputs]:
                        GLib.source_remove(w)
        finally:
            self._check = outer
        if failed:
            raise failed[0]
        if not found:
            raise Timeout(f"timed out after {timeout} s waiting for {what}")
        return found[0]

    def app(self, name, timeout=60, alive=lambda: True):
        def find():
            if not alive():
                raise Timeout(f"{name} ended before it reached the bus")
            for a in self.desktop():
                if a is not None and a.name == name:
                    return a
            return None

        return self.wait(find, f"application {name} on the bus", timeout)

    def app_of(self, pid, timeout=60, alive=lambda: True):
        """The application of process pid: several clients share a name."""

        def find():
            if not alive():
                raise Timeout(f"process {pid} ended before it reached the bus")
            for a in self.desktop():
                try:
                    if a is not None and a.get_process_id() == pid:
                        return a
                except Exception:  # an application leaving the bus
                    continue
            return None

        return self.wait(find, f"the application of process {pid} on the bus", timeout)


def states(acc):
    return acc.getState()


def visible(acc):
    st = acc.getState()
    return st.contains(pyatspi.STATE_VISIBLE) and st.contains(pyatspi.STATE_SHOWING)


def children(acc):
    out = []
    for i in range(acc.childCount):
        c = acc.getChildAtIndex(i)
        if c is not None:
            out.append(c)
    return out


def windows(app):
    """The application's top-level windows that are shown."""
    return [w for w in children(app) if visible(w)]


def is_current_tab(tab):
    """The tab whose page is shown: selected, or (as this toolkit says it)
    focused among its siblings."""
    st = tab.getState()
    return st.contains(pyatspi.STATE_SELECTED) or st.contains(pyatspi.STATE_FOCUSED)


def find_window(app, title, roles=("frame", "dialog", "window", "alert", "file chooser")):
    for w in children(app):
        if w.name == title and w.getRoleName() in roles and visible(w):
            return w
    return None


def find(acc, pred, only_visible=True):
    """Depth-first search below acc (acc included)."""
    stack = [acc]
    while stack:
        a = stack.pop()
        if a is None:
            continue
        if only_visible and a is not acc and not visible(a):
            continue
        if pred(a):
            return a
        if a.getRoleName() in ITEM_ROLES:
            continue
        stack.extend(reversed(children(a)))
    return None


def find_named(acc, name, role=None):
    return find(acc, lambda a: a.name == name and (role is None or a.getRoleName() == role))


def actions(acc):
    try:
        ai = acc.queryAction()
    except NotImplementedError:
        return []
    return [ai.getName(i) for i in range(ai.nActions)]


def do_action(acc, *names):
    ai = acc.queryAction()
    have = [ai.getName(i) for i in range(ai.nActions)]
    for n in names:
        if n in have:
            try:
                ai.doAction(have.index(n))
            except GLib.Error as e:
                # A command that opens a modal window answers only when the
                # window closes; the window itself is what the caller waits for.
                if "reply" not in str(e).lower():
                    raise
            return n
    raise AssertionError(f"{describe(acc)} has no action {names} (has {have})")


KEYSYMS = {"Escape": 0xFF1B, "Return": 0xFF0D, "Tab": 0xFF09, "F": 0x46, "Menu": 0xFF67}


def press_key(name):
    """A key press and release as from the keyboard (XTest, through the
    registry), sent to the window that has the focus."""
    Atspi.generate_keyboard_event(KEYSYMS[name], None, Atspi.KeySynthType.SYM)


def set_text(acc, text):
    acc.queryEditableText().setTextContents(text)


def text_of(acc):
    try:
        t = acc.queryText()
    except NotImplementedError:
        return None
    return t.getText(0, t.characterCount)


def describe(acc):
    try:
        return f"{acc.getRoleName()} '{acc.name}'"
    except Exception:
        return "(gone)"


def dump(acc, depth=0, out=None, limit=400):
    out = [] if out is None else out
    if acc is None or len(out) > limit:
        return out
    st = acc.getState()
    flags = "".join(c for c, s in (("v", pyatspi.STATE_VISIBLE), ("s", pyatspi.STATE_SHOWING),
                                   ("e", pyatspi.STATE_ENABLED), ("E", pyatspi.STATE_EDITABLE),
                                   ("x", pyatspi.STATE_EXPANDABLE), ("X", pyatspi.STATE_EXPANDED)) if st.contains(s))
    desc = f" desc='{acc.description}'" if acc.description else ""
    out.append(f"{'  ' * depth}{acc.getRoleName()} '{acc.name}' [{flags}]{desc} {actions(acc)}")
    for c in children(acc):
        dump(c, depth + 1, out, limit)
    return out


class Walk:
    """Collects the controls of one window (across the pages shown one after
    the other) and reports what a screen-reader user would miss."""

    def __init__(self, title):
        self.title = title
        self.controls = {}  # path -> (role, name)
        self.problems = []
        self.pages = []

    def add(self, window):
        def visit(acc, path):
            if not visible(acc):
                return
            role = acc.getRoleName()
            name = acc.name or ""
            if role in CONTROL_ROLES:
                self.controls[path] = (role, name)
            elif role == "label" and name != name.strip():
                self.problems.append(f"{self.title}: label '{name}' has spaces around its text")
            if role in ITEM_ROLES or role in ("combo box", "spin button"):
                return  # their inner lists and edits are theirs
            for i, c in enumerate(children(acc)):
                if c is not None:
                    visit(c, path + (i,))

        visit(window, ())

    def finish(self):
        by_name = {}
        for path, (role, name) in sorted(self.controls.items()):
            if not name.strip():
                self.problems.append(f"{self.title}: {role} at {list(path)} has no name")
                continue
            if name != name.strip():
                self.problems.append(f"{self.title}: {role} '{name}' has spaces around its name")
            by_name.setdefault(name.strip(), []).append(role)
        for name, roles in by_name.items():
            if len(roles) > 1:
                self.problems.append(f"{self.title}: {len(roles)} controls named '{name}' ({', '.join(roles)})")
        return self.problems
