#!/usr/bin/python3
# The accessibility walk: tavik-client on a private desktop, driven only
# through AT-SPI as a screen reader or a UI automation tool would. It logs in
# through the login dialog, opens every window the file menu and the windows'
# own buttons reach, and fails on any control without a name, on names that
# repeat within a window or carry surrounding spaces, on trees that do not say
# a row's level and a person's presence, and on a window that cannot be
# reached.
#   walk.py --server PATH --client PATH [--dump]
import argparse
import os
import sys
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop, MissingPeer, PeerError  # noqa: E402

ACCOUNT = "zhangwei"  # 总经理: level 3, every right, sees the whole organisation

# Menu items that open no window of their own, or leave the loopback desktop.
NOT_WINDOWS = {
    "打开主窗口(O)", "登录(I)", "取消登录(I)", "注销(N)", "查找服务器", "消息提示", "ftp被动模式", "退出(X)", "关于",
}
CLOSE_BUTTONS = ("关闭", "取消", "退出", "返回(D)")
# Buttons of a window that open another window, walked in turn.
OPENS = {}


class Walker:
    def __init__(self, bus, app, dump=False):
        import atspi

        self.a = atspi
        self.bus = bus
        self.app = app
        self.dump = dump
        self.problems = []
        self.covered = []

    # ---- windows

    def shown_windows(self):
        return {self.key(w) for w in self.a.windows(self.app)}

    @staticmethod
    def key(window):
        # The object's path tells apart two windows of the same title.
        return (window.getRoleName(), window.name, getattr(window, "path", None))

    def wait_window(self, title, timeout=30):
        return self.bus.wait(lambda: self.a.find_window(self.app, title), f"window '{title}'", timeout)

    def wait_new_window(self, before, what, timeout=30):
        def new():
            for w in self.a.windows(self.app):
                if self.key(w) not in before and w.getRoleName() not in ("menu", "popup menu"):
                    return w
            return None

        return self.bus.wait(new, f"a window opened by {what}", timeout)

    def wait_gone(self, key, what, timeout=30):
        self.bus.wait(lambda: key not in self.shown_windows(), f"{what} to close", timeout)

    def close(self, window):
        """Closes a window as a keyboard user would: its close or cancel
        button, or Escape in it."""
        title = window.name
        key = self.key(window)
        names = ("确定",) if window.getRoleName() == "alert" else CLOSE_BUTTONS
        for name in names:
            b = self.a.find_named(window, name, "push button")
            if b is not None and b.getState().contains(self.a.pyatspi.STATE_ENABLED):
                self.a.do_action(b, "Press")
                self.wait_gone(key, f"'{title}'")
                return
        focusable = self.a.find(window, lambda x: x is not window and "SetFocus" in self.a.actions(x) and
                                x.getState().contains(self.a.pyatspi.STATE_ENABLED))
        if focusable is None:
            self.problems.append(f"{title}: nothing in the window takes the focus")
            return
        try:
            window.queryComponent().grabFocus()  # activates the window
        except Exception:
            pass
        self.a.do_action(focusable, "SetFocus")
        try:
            self.bus.wait(lambda: focusable.getState().contains(self.a.pyatspi.STATE_FOCUSED), f"{title}: the focus",
                          10)
        except self.a.Timeout:
            # A plain window is activated by the window manager, which this
            # desktop does not have: it stays open.
            print(f"   {title}: left open (not activated without a window manager)", flush=True)
            return
        self.a.press_key("Escape")
        self.wait_gone(key, f"'{title}' to close by Escape")

    def wait_new_menu(self, before, what):
        def new():
            for x in self.a.windows(self.app):
                if x.getRoleName() in ("popup menu", "menu") and self.key(x) not in before:
                    return x
            return None

        return self.bus.wait(new, what)

    def open_file_menu(self, main):
        self.a.do_action(self.a.find_named(main, "文件", "push button"), "Press")

    def walk_opened(self, before, what):
        """Walks the window a command opened, and the windows it opens in turn,
        then closes it."""
        window = self.wait_new_window(before, what)
        title = window.name or what
        self.walk_window(window, title)
        if title in SCENARIOS:
            SCENARIOS[title](self, window)
            return
        for opener in OPENS.get(title, ()):
            button = self.a.find_named(window, opener, "push button")
            if button is None:
                self.problems.append(f"{title}: no button '{opener}'")
                continue
            inner = self.shown_windows()
            self.a.do_action(button, "Press")
            self.walk_opened(inner, f"{title} {opener}")
        self.close(window)

    # ---- checks

    def walk_window(self, window, title=None):
        title = title or window.name
        if self.dump:
            print("\n".join(self.a.dump(window)))
        walk = self.a.Walk(title)
        walk.add(window)
        # Pages of a tab control are shown one after the other.
        for tabs in self.find_all(window, "page tab list"):
            for tab in self.a.children(tabs):
                if tab is None or tab.getRoleName() != "page tab":
                    continue
                if not self.a.is_current_tab(tab):
                    self.a.do_action(tab, "Press", "Switch", "SetFocus")
                    self.bus.wait(lambda t=tab: self.a.is_current_tab(t), f"{title}: page '{tab.name}' to show")
                if self.dump:
                    print(f"-- page {tab.name}")
                    print("\n".join(self.a.dump(window)))
                walk.add(window)
        found = walk.finish()
        self.problems.extend(found)
        self.covered.append(title)
        print(f"walked {title}: {len(walk.controls)} controls, {len(found)} problems", flush=True)
        for p in found:
            print("  ", p, flush=True)
        return walk

    def find_all(self, acc, role):
        found = []

        def visit(a):
            if a is None or not self.a.visible(a):
                return
            if a.getRoleName() == role:
                found.append(a)
            if a.getRoleName() in self.a.ITEM_ROLES:
                return
            for c in self.a.children(a):
                visit(c)

        visit(acc)
        return found

    def check_tree(self, window, tree_name):
        tree = self.a.find_named(window, tree_name, "tree")
        if tree is None:
            self.problems.append(f"{window.name}: no tree '{tree_name}'")
            return None
        rows = self.a.children(tree)
        if not rows:
            self.problems.append(f"{tree_name}: no rows")
        for r in rows:
            if r.getRoleName() not in ("tree item", "table cell"):
                self.problems.append(f"{tree_name}: child {self.a.describe(r)} is not a row (a header?)")
                continue
            if not r.name.strip():
                self.problems.append(f"{tree_name}: a row without a name")
            if "级" not in (r.description or ""):
                self.problems.append(f"{tree_name}: row '{r.name}' does not tell its level ('{r.description}')")
            st = r.getState()
            acts = self.a.actions(r)
            if st.contains(self.a.pyatspi.STATE_EXPANDABLE) and not ({"Expand", "Collapse"} & set(acts)):
                self.problems.append(f"{tree_name}: row '{r.name}' has children but no expand action ({acts})")
        return tree


def run(args):
    desktop = Desktop(args.server, args.client)
    try:
        try:
            import pyatspi  # noqa: F401
        except ImportError as e:
            raise MissingPeer(f"python3-pyatspi is missing (scripts/setup installs it): {e}")
        desktop.start_display()
        desktop.start_buses()
        desktop.start_server()
        import atspi

        bus = atspi.Bus()
        desktop.start_client()
        bus.watch_exit(desktop.client_gone_fd, "tavik-client")
        app = bus.app("tavik", timeout=60, alive=lambda: desktop.client.poll() is None)
        w = Walker(bus, app, args.dump)
        walk_all(w, desktop)
        for p in w.problems:
            print("FAIL:", p)
        print("walked:", ", ".join(w.covered))
        return 1 if w.problems else 0
    except MissingPeer as e:
        print("FAIL:", e)
        # As the other tests: skipped only where a missing peer is meant.
        return 77 if os.environ.get("TAVIK_ALLOW_MISSING_PEERS") == "1" else 1
    except (PeerError, atspi_timeout()) as e:
        print("FAIL:", e)
        print(desktop.logs())
        return 1
    except Exception:
        traceback.print_exc()
        print(desktop.logs())
        return 1
    finally:
        desktop.close()


def atspi_timeout():
    try:
        import atspi

        return atspi.Timeout
    except Exception:
        return PeerError


def send_message(w, window):
    """消息发送 as a user does it: the picker chooses the user himself, then
    subject, text, 发送. The message comes back to the sender: its reader
    window and the history viewer are walked too."""
    a = w.a
    before = w.shown_windows()
    a.do_action(a.find_named(window, "选择接收者", "push button"), "Press")
    picker = w.wait_new_window(before, "选择接收者")
    w.walk_window(picker, picker.name)
    tree = w.check_tree(picker, "用户树")
    if tree is None:
        return
    # Open departments until the user's own row shows, then tick it.
    for _ in range(10):
        me = next((r for r in a.children(tree) if r.name.startswith("张伟")), None)
        if me is not None:
            break
        closed = next((r for r in a.children(tree) if "Expand" in a.actions(r)), None)
        if closed is None:
            break
        count = tree.childCount
        a.do_action(closed, "Expand")
        w.bus.wait(lambda: tree.childCount > count, "a department of the picker to open")
    if me is None:
        w.problems.append("选择用户: the user's own row is not in the tree")
        w.close(picker)
        return
    a.do_action(me, "Toggle")
    w.bus.wait(lambda: me.getState().contains(a.pyatspi.STATE_CHECKED), "the tick on the user's row")
    key = w.key(picker)
    a.do_action(a.find_named(picker, "确定", "push button"), "Press")
    w.wait_gone(key, "选择用户")
    recipients = a.find_named(window, "接收者")
    w.bus.wait(lambda: "张伟" in (a.text_of(recipients) or ""), "the recipient in 消息发送")
    a.set_text(a.find_named(window, "主题"), "无障碍检查")
    a.set_text(a.find_named(window, "内容"), "通过屏幕阅读器发送的消息。")
    before = w.shown_windows()
    key = w.key(window)
    a.do_action(a.find_named(window, "发送", "push button"), "Press")
    w.wait_gone(key, "消息发送 after 发送")
    # The message arrives: its reader opens by itself.
    w.walk_opened(before, "the arriving message")


SCENARIOS = {"消息发送": send_message}


def walk_all(w, desktop):
    a = w.a
    login = w.wait_window("任务提示登录")
    w.walk_window(login)

    # 系统设置 from the login dialog, every page.
    before = w.shown_windows()
    a.do_action(a.find_named(login, "系统设置", "push button"), "Press")
    settings = w.wait_new_window(before, "系统设置")
    w.walk_window(settings)
    w.close(settings)

    # Logging in as a user would: the two fields, then 登录.
    a.set_text(a.find_named(login, "用户名:"), ACCOUNT)
    a.set_text(a.find_named(login, "密码:"), desktop.password)
    a.do_action(a.find_named(login, "登录", "push button"), "Press")
    main = w.bus.wait(lambda: next((x for x in a.windows(w.app) if a.find_named(x, "部门工作", "page tab")), None),
                      "the main window logged in", 60)
    w.walk_window(main, "主窗口")

    # The organisation: presence and level of every row, expand by action.
    dept_tab = a.find_named(main, "部门工作", "page tab")
    a.do_action(dept_tab, "Press")
    w.bus.wait(lambda: a.is_current_tab(dept_tab) and a.find_named(main, "部门工作树", "tree"), "the department tree")
    tree = w.check_tree(main, "部门工作树")
    closed = next((r for r in a.children(tree) if "Expand" in a.actions(r)), None)
    if closed is None:
        w.problems.append("部门工作树: no collapsed department to expand")
    else:
        name = closed.name
        a.do_action(closed, "Expand")
        w.bus.wait(lambda: any(r.name == name and r.getState().contains(a.pyatspi.STATE_EXPANDED)
                               for r in a.children(tree)), f"'{name}' to expand")
        w.check_tree(main, "部门工作树")
    me = next((r for r in a.children(tree) if r.name.startswith("张伟")), None)
    if me is None or not me.description.startswith("联机"):
        w.problems.append(f"部门工作树: the user's own row does not say 联机 ({a.describe(me)})")

    # The tree's pop-up menu, opened on a person as a right click would.
    before = w.shown_windows()
    a.do_action(me, "ShowMenu")
    popup = w.wait_new_menu(before, "the department tree's menu")
    w.walk_window(popup, "部门工作菜单")
    a.do_action(a.find_named(popup, "工作安排"), "Press")
    w.walk_opened(before, "部门工作菜单 工作安排")

    # Every command of the file menu that opens a window.
    w.open_file_menu(main)
    menu = w.wait_new_menu(set(), "the file menu")
    w.walk_window(menu, "文件菜单")
    items = [(m.name, m.getState().contains(a.pyatspi.STATE_ENABLED)) for m in a.children(menu)
             if m is not None and m.getRoleName().endswith("menu item") and a.visible(m)]
    for name, enabled in items:
        if name in NOT_WINDOWS:
            continue
        if not enabled:
            w.problems.append(f"文件菜单: '{name}' is disabled for {ACCOUNT}")
            continue
        before = {k for k in w.shown_windows() if k[0] != "popup menu"}
        menu = next((x for x in a.windows(w.app) if x.getRoleName() == "popup menu"), None)
        if menu is None:
            w.open_file_menu(main)
            menu = w.wait_new_menu(before, "the file menu")
        a.do_action(a.find_named(menu, name), "Press")
        w.walk_opened(before, name)


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--server", required=True)
    p.add_argument("--client", required=True)
    p.add_argument("--dump", action="store_true", help="print each window's accessible tree")
    return run(p.parse_args())


if __name__ == "__main__":
    sys.exit(main())
