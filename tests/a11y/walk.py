#!/usr/bin/python3
# The accessibility walk: tavik-client on a private desktop, driven only
# through AT-SPI as a screen reader or a UI automation tool would. It logs in
# through the login dialog, opens every window the file menu and the windows'
# own buttons reach, and fails on any control without a name, on names that
# repeat within a window or carry surrounding spaces, on trees that do not say
# a row's level and a person's presence, and on a window that cannot be
# reached. On the way it gives the user work of each kind (a plan to himself,
# a report, a diary entry, a bulletin), so that the plan window, every query's
# result window and the pop-up menus of the work trees and the bulletin strip
# (opened by the keyboard's menu key) are walked too.
#   walk.py --server PATH --client PATH [--dump]
import argparse
import os
import re
import shutil
import subprocess
import sys
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop, MissingPeer, PeerError  # noqa: E402

ACCOUNT = "zhangwei"  # 总经理: level 3, every right, sees the whole organisation

# How long a call into the client waits for its answer (as atspi.Bus sets
# it), and for the answer to an action that opens a window (see open_with).
REPLY_MS, OPENING_REPLY_MS, APP_START_MS = 3000, 500, 15000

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
        self.pid = None  # the client's, to find its X windows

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

    def activate(self, window):
        """Makes a window the active one, as a window manager does when the
        user clicks it (this desktop has none): the X input focus goes to it
        (xdotool, by the client's id and the window's title), then the wait
        is for the window to say it is active."""
        active = self.a.pyatspi.STATE_ACTIVE
        if window.getState().contains(active):
            return True
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid), "--name",
                                "^" + re.escape(window.name) + "$"], capture_output=True, text=True, timeout=30)
        ids = found.stdout.split()
        if not ids:
            return False
        subprocess.run(["xdotool", "windowfocus", ids[-1]], capture_output=True, timeout=30)
        try:
            self.bus.wait(lambda: window.getState().contains(active), f"'{window.name}' to be active", 10)
        except self.a.Timeout:
            return False
        return True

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
        self.activate(window)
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

    def open_with(self, acc, *names):
        """An action that opens a window. The toolkit answers an action that
        opens a modal window only when that window closes: the call stops
        waiting for the answer soon, and the caller waits for the window."""
        self.a.Atspi.set_timeout(OPENING_REPLY_MS, APP_START_MS)
        try:
            return self.a.do_action(acc, *names)
        finally:
            self.a.Atspi.set_timeout(REPLY_MS, APP_START_MS)

    def open_file_menu(self, main):
        self.a.do_action(self.a.find_named(main, "文件", "push button"), "Press")

    def walk_opened(self, before, what, scenario=None):
        """Walks the window a command opened, and the windows it opens in turn,
        then closes it (or leaves it to the scenario, which uses it as a user
        would)."""
        window = self.wait_new_window(before, what)
        title = window.name or what
        self.walk_window(window, title)
        scenario = scenario or SCENARIOS.get(title)
        if scenario:
            scenario(self, window)
            return
        for opener in OPENS.get(title, ()):
            button = self.a.find_named(window, opener, "push button")
            if button is None:
                self.problems.append(f"{title}: no button '{opener}'")
                continue
            inner = self.shown_windows()
            self.open_with(button, "Press")
            self.walk_opened(inner, f"{title} {opener}")
        self.close(window)

    def press_and_wait_gone(self, window, button):
        """Presses a button that ends its window (sends and closes it)."""
        b = self.a.find_named(window, button, "push button")
        title = window.name
        if b is None:
            self.problems.append(f"{title}: no button '{button}'")
            return False
        self.bus.wait(lambda: b.getState().contains(self.a.pyatspi.STATE_ENABLED), f"{title}: '{button}' enabled")
        key = self.key(window)
        self.a.do_action(b, "Press")
        self.wait_gone(key, f"'{title}' after '{button}'")
        return True

    def focus_row(self, main, row, what):
        """Gives a tree row the keyboard focus, as a user who clicked it or
        moved to it with the arrow keys; the main window is activated first."""
        if not self.activate(main):
            raise self.a.Timeout(f"{what}: the main window cannot be activated")
        self.a.do_action(row, "SetFocus")
        self.bus.wait(lambda: row.getState().contains(self.a.pyatspi.STATE_FOCUSED), f"{what}: the focus on a row")

    def menu_by_key(self, main, tree_name, row, title):
        """Opens a tree's pop-up menu by the keyboard's menu key on one of its
        rows, walks it (a pop-up menu on the bus, every item named) and
        closes it by Escape."""
        self.focus_row(main, row, tree_name)
        before = self.shown_windows()
        self.a.press_key("Menu")
        popup = self.wait_new_menu(before, f"the menu of {tree_name} by the menu key")
        if popup.getRoleName() != "popup menu":
            self.problems.append(f"{title}: shown as {popup.getRoleName()}, not as a popup menu")
        items = [m for m in self.a.children(popup) if m.getRoleName().endswith("menu item") and self.a.visible(m)]
        if not items:
            self.problems.append(f"{title}: no items")
        self.walk_window(popup, title)
        key = self.key(popup)
        self.a.press_key("Escape")
        self.wait_gone(key, f"{title} to close by Escape")

    def open_tab(self, main, name):
        tab = self.a.find_named(main, name, "page tab")
        if not self.a.is_current_tab(tab):
            self.a.do_action(tab, "Press", "Switch", "SetFocus")
        self.bus.wait(lambda: self.a.is_current_tab(tab), f"the page '{name}'")

    def find_row(self, tree, pred, what, timeout=30):
        """The first row that pred accepts, opening closed rows until it
        shows; waits for it as the server's packets fill the tree."""

        def look():
            for _ in range(10):
                rows = self.a.children(tree)
                hit = next((r for r in rows if pred(r)), None)
                if hit is not None:
                    return hit
                closed = next((r for r in rows if "Expand" in self.a.actions(r)), None)
                if closed is None:
                    return None
                self.a.do_action(closed, "Expand")
            return None

        return self.bus.wait(look, what, timeout)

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
        if not shutil.which("xdotool"):
            raise MissingPeer("xdotool is missing (scripts/setup installs it)")
        desktop.start_display()
        desktop.start_buses()
        desktop.start_server()
        import atspi

        bus = atspi.Bus()
        desktop.start_client()
        bus.watch_exit(desktop.client_gone_fd, "tavik-client")
        app = bus.app("tavik", timeout=60, alive=lambda: desktop.client.poll() is None)
        w = Walker(bus, app, args.dump)
        w.pid = desktop.client.pid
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
    w.open_with(a.find_named(window, "选择接收者", "push button"), "Press")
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


PLAN_TITLE = "无障碍检查计划"


def assign_plan(w, window):
    """工作分配 opened on the user's own row: a title, then 确定 once the
    server has given the due date. The plan comes back to the user himself."""
    w.a.set_text(w.a.find_named(window, "标题", "text"), PLAN_TITLE)
    w.press_and_wait_gone(window, "确定")


def send_item(field=None, text=None):
    """A new report, diary entry or bulletin as its window offers it (the
    title is preset for reports and diary entries), sent with 确定."""

    def scenario(w, window):
        if field:
            w.a.set_text(w.a.find_named(window, field, "text"), text)
        w.press_and_wait_gone(window, "确定")

    return scenario


def run_query(result):
    """A query dialog as it opens, sent with 查询: the server's answer opens
    the result window, walked and closed in turn."""

    def scenario(w, window):
        before = w.shown_windows()
        if not w.press_and_wait_gone(window, "查询"):
            return
        shown = w.wait_new_window(before, f"the result of {window.name}", 60)
        if shown.name != result:
            w.problems.append(f"{window.name}: the result window is '{shown.name}', not '{result}'")
        w.walk_opened(before, f"the result of {window.name}")

    return scenario


SCENARIOS = {"消息发送": send_message}
# File menu commands whose window is used, not only walked: the entries
# come before their queries in the menu, so every query finds something.
COMMANDS = {
    "公告发送": send_item("标题", "无障碍检查公告"),
    "公告查询": run_query("FBoardPrint"),
    "工作查询": run_query("任务查询"),
    "工作状态统计": run_query("计划状态统计"),
    "工作质量统计": run_query("工作质量统计"),
    "工作报告录入": send_item(),
    "工作报告查询": run_query("工作报告"),
    "工作日记录入": send_item(),
    "工作日记查询": run_query("工作日志查询"),
}


def walk_all(w, desktop):
    a = w.a
    login = w.wait_window("任务提示登录")
    w.walk_window(login)

    # 系统设置 from the login dialog, every page.
    before = w.shown_windows()
    w.open_with(a.find_named(login, "系统设置", "push button"), "Press")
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
    w.open_with(a.find_named(popup, "工作安排"), "Press")
    w.walk_opened(before, "部门工作菜单 工作安排", assign_plan)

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
        w.open_with(a.find_named(menu, name), "Press")
        w.walk_opened(before, name, COMMANDS.get(name))

    walk_work(w, main)


def walk_work(w, main):
    """The plan window and the pop-up menus of the work trees and the
    bulletin strip, on the work the walk gave the user."""
    a = w.a
    w.open_tab(main, "我的工作")
    tree = a.find_named(main, "我的工作树", "tree")
    plan = w.find_row(tree, lambda r: PLAN_TITLE in r.name, "the plan in 我的工作")
    w.check_tree(main, "我的工作树")
    before = w.shown_windows()
    a.do_action(plan, "Press")
    w.walk_opened(before, "the plan opened from 我的工作")
    w.menu_by_key(main, "我的工作树", plan, "我的工作菜单")

    # The report stands under its heading (level 2), a diary entry at the top.
    for tab, tree_name, level, title in (("工作报告", "工作报告树", "第2级", "工作报告菜单"),
                                         ("工作日记", "工作日记树", "第1级", "工作日记菜单")):
        w.open_tab(main, tab)
        tree = a.find_named(main, tree_name, "tree")
        row = w.find_row(tree, lambda r, lv=level: (r.description or "").startswith(lv), f"an entry in {tree_name}")
        w.check_tree(main, tree_name)
        w.menu_by_key(main, tree_name, row, title)

    strip = a.find_named(main, "公告", "tree")
    if strip is None:
        w.problems.append("主窗口: no bulletin strip '公告'")
        return
    row = w.find_row(strip, lambda r: "无障碍检查公告" in r.name, "the bulletin in the strip")
    w.menu_by_key(main, "公告", row, "公告菜单")


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--server", required=True)
    p.add_argument("--client", required=True)
    p.add_argument("--dump", action="store_true", help="print each window's accessible tree")
    return run(p.parse_args())


if __name__ == "__main__":
    sys.exit(main())
