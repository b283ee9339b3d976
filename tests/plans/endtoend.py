#!/usr/bin/python3
# The life cycle of a work plan with two real tavik-client processes on a
# private desktop and tavik-server on 127.0.0.1, driven only through AT-SPI as
# a person or a UI automation tool would: 刘洋 (技术总监) assigns a plan with
# Chinese stage texts to 赵磊 from the department tree; 赵磊 finds it under
# "待办工作", progresses and finishes it (it moves under "已办工作"); 刘洋
# grades it (")已完成", the graded image); the status statistics count it,
# the query finds it, and the result list's export reads back with the cells
# the window showed.
#   endtoend.py --server PATH --client PATH
import argparse
import datetime
import json
import os
import subprocess
import sys
import traceback
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "a11y"))

from desktop import Desktop, MissingPeer, PeerError  # noqa: E402

try:
    import atspi  # noqa: E402
    from drive import Driver, enabled  # noqa: E402
except ImportError as missing:  # python3-pyatspi, gir1.2-atspi-2.0
    atspi = None
    MISSING = missing

READBACK = os.path.join(HERE, "..", "export", "readback.py")
PASSWORD = "plans-e2e-1"
# Every day a working day: the due date does not depend on the weekday the
# test runs; few key-stretching rounds keep the logins quick.
SERVER_CONFIG = "[security]\npbkdf2_iterations = 1000\n[calendar]\nweekend = \n"
LEADER, LEADER_NAME = "liuyang", "刘洋"
STAFF, STAFF_NAME = "zhaolei", "赵磊"
TITLE = "编写季度总结"
STAGES = {
    "计划(P)": "整理第三季度的销售数据",
    "执行(D)": "写成报告并附上图表",
    "检查(C)": "对照年初目标逐项核对",
}
ACTION = "按时提交，下季度继续跟进"
COMMENT = "内容完整，数据准确"
DAYS = 3


class Failure(Exception):
    pass


def check(cond, text):
    if not cond:
        raise Failure(text)


class Opener:
    """Stands in for the desktop's opener (xdg-open, first on the clients'
    PATH): it launches nothing and writes the path it was asked to open into
    a FIFO that the test reads; the test holds both ends, so the FIFO never
    blocks the stub and never hangs up."""

    def __init__(self, tmp):
        self.bin = os.path.join(tmp, "opener-bin")
        os.makedirs(self.bin)
        self.fifo = os.path.join(tmp, "opened")
        os.mkfifo(self.fifo)
        self.fd = os.open(self.fifo, os.O_RDWR | os.O_NONBLOCK)
        stub = os.path.join(self.bin, "xdg-open")
        with open(stub, "w") as f:
            f.write("#!/bin/sh\n# Opens nothing: tells the test what it was asked to open.\n"
                    f"printf '%s\\n' \"$*\" > '{self.fifo}'\n")
        os.chmod(stub, 0o755)
        self.buf = b""

    def env(self):
        return {"PATH": self.bin + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")}

    def line(self):
        """A whole line written so far, or None."""
        try:
            self.buf += os.read(self.fd, 4096)
        except BlockingIOError:
            pass
        if b"\n" not in self.buf:
            return None
        line, self.buf = self.buf.split(b"\n", 1)
        return line.decode()

    def close(self):
        os.close(self.fd)


def cell(columns, row, caption):
    check(caption in columns, f"no column '{caption}' in {columns}")
    return row[columns.index(caption)]


def assign(lead, main):
    """刘洋 opens "工作安排" on 赵磊's row of the department tree and sends the plan."""
    lead.select_tab(main, "部门工作")
    tree = lead.control(main, "部门工作树", "tree")

    def staff_row():
        # Opens one closed department after the other until the row shows.
        for r in lead.rows(tree):
            if r.name.startswith(STAFF_NAME):
                return r
        closed = next((r for r in lead.rows(tree) if "Expand" in atspi.actions(r.acc)), None)
        if closed is not None:
            atspi.do_action(closed.acc, "Expand")
        return None

    row = lead.wait(staff_row, f"{STAFF_NAME}'s row in the department tree (opening departments)")
    before = lead.shown()
    atspi.do_action(row.acc, "ShowMenu")
    menu = lead.new_window(before, "the department tree's menu", roles=("popup menu", "menu"))
    dialog = lead.open(menu, "工作安排", "工作分配", role="menu item")

    lead.wait(lambda: atspi.text_of(lead.control(dialog, "任务对像")) == STAFF_NAME, "the preset assignee")
    ok = lead.control(dialog, "确定", "push button")
    # The due date is the server's answer; the button waits for it.
    due = (datetime.date.today() + datetime.timedelta(days=DAYS)).isoformat()
    lead.type_into(dialog, "限办天数", str(DAYS))
    planned = lead.control(dialog, "要求完成时间")
    lead.wait(lambda: atspi.text_of(planned) == due and enabled(ok),
              f"the server's due date {due} and 确定 enabled")
    lead.type_into(dialog, "标题", TITLE)
    for caption, text in STAGES.items():
        lead.type_into(dialog, caption, text)
    lead.press(dialog, "确定")
    lead.gone(dialog, "工作分配")
    # The issuer's own list has it, waiting.
    lead.select_tab(main, "我发布的工作")
    issued = lead.control(main, "我发布的工作树", "tree")
    row = lead.wait_row(issued, lambda r: r.name.startswith(f"({STAFF_NAME}){TITLE}(") and r.name.endswith("未处理"),
                        "the plan under the issuer's 待办工作", heading="待办工作")
    check(row.description.startswith("未处理，"), f"issued row says '{row.description}'")


def open_plan(d, row, what):
    """Opens a plan as a double click does; returns its detail window."""
    before = d.shown()
    atspi.do_action(row.acc, "Press")
    return d.new_window(before, what, "工作任务")


def memo_reads(d, window, caption, text):
    memo = d.control(window, caption)
    d.wait(lambda: atspi.text_of(memo) == text, f"'{caption}' to read '{text}'")


def work_through(staff, main):
    """赵磊 finds the plan under "待办工作", progresses it, then finishes it."""
    staff.select_tab(main, "我的工作")
    tree = staff.control(main, "我的工作树", "tree")
    row = staff.wait_row(tree, lambda r: r.name.startswith(TITLE + "(") and r.name.endswith("未处理"),
                         "the new plan under 待办工作", heading="待办工作")
    check(row.description.startswith("未处理，"), f"new plan's row says '{row.description}'")

    # Progress: the memos hold the issuer's texts; 处理(A) and 进行中.
    w = open_plan(staff, row, "the new plan")
    for caption, text in STAGES.items():
        memo_reads(staff, w, caption, text)
    check(atspi.text_of(staff.control(w, "发布者")) == LEADER_NAME, "issuer of the plan")
    staff.type_into(w, "处理(A)", ACTION)
    staff.choose(staff.control(w, "状态", "combo box"), "进行中")
    staff.press(w, "确定")
    staff.gone(w, "工作任务")
    row = staff.wait_row(tree, lambda r: r.name.startswith(TITLE + "(") and r.name.endswith("进行中"),
                         "the plan in progress under 待办工作", heading="待办工作")
    check(row.description.startswith("进行中，"), f"row in progress says '{row.description}'")

    # Finish: it moves under "已办工作".
    w = open_plan(staff, row, "the plan in progress")
    memo_reads(staff, w, "处理(A)", ACTION)
    staff.choose(staff.control(w, "状态", "combo box"), "已办理")
    staff.press(w, "确定")
    staff.gone(w, "工作任务")
    staff.wait_row(tree, lambda r: r.name.startswith(TITLE + "(") and r.name.endswith("已办理"),
                   "the finished plan under 已办工作", heading="已办工作")
    staff.wait(lambda: not any(r.name.startswith(TITLE + "(") for r in staff.rows_under(tree, "待办工作")),
               "the plan to leave 待办工作")
    return tree


def grade(lead, main):
    """刘洋 grades the finished plan from "我发布的工作"."""
    lead.select_tab(main, "我发布的工作")
    tree = lead.control(main, "我发布的工作树", "tree")
    issued = f"({STAFF_NAME}){TITLE}("
    row = lead.wait_row(tree, lambda r: r.name.startswith(issued) and r.name.endswith(")已办理"),
                        "the finished plan under the issuer's 已办工作", heading="已办工作")
    check(row.description.startswith("已结束，"), f"finished row says '{row.description}'")
    w = open_plan(lead, row, "the finished plan")
    memo_reads(lead, w, "处理(A)", ACTION)
    status = lead.control(w, "状态", "combo box")
    check(not enabled(status), "状态 is open to the grader")
    lead.choose(lead.control(w, "质量", "combo box"), "标准完成")
    lead.type_into(w, "领导评分", "80")
    lead.type_into(w, "领导意见", COMMENT)
    lead.press(w, "确定")
    lead.gone(w, "工作任务")
    row = lead.wait_row(tree, lambda r: r.name.startswith(issued) and r.name.endswith(")已完成"),
                        "the graded plan (')已完成')", heading="已办工作")
    # The graded image, as a screen reader hears it.
    check(row.description.startswith("已评定，"), f"graded row says '{row.description}'")
    return row


def statistics(lead, main):
    opener = lead.control(main, "文件", "push button")
    con = lead.menu_command(opener, "工作状态统计", "查询统计")
    lead.type_into(con, "姓名", STAFF_NAME)
    before = lead.shown()
    lead.press(con, "查询")
    result = lead.new_window(before, "查询 of 查询统计", "计划状态统计")
    view = lead.control(result, "计划状态统计", "tree")
    columns, rows = lead.wait(lambda: _filled(lead.table(view)), "the statistics rows")
    check(len(rows) == 1, f"statistics rows {rows}")
    check(cell(columns, rows[0], "姓名") == STAFF_NAME, f"statistics row {rows[0]} is not {STAFF_NAME}'s")
    check(cell(columns, rows[0], "已办理件数") == "1", f"已办理件数 in {rows[0]}")
    check(cell(columns, rows[0], "合计件数") == "1", f"合计件数 in {rows[0]}")
    return result


def query_and_export(lead, main, opener_stub, home):
    opener = lead.control(main, "文件", "push button")
    q = lead.menu_command(opener, "工作查询", "工作记录查询")
    lead.type_into(q, "标题", "季度")
    before = lead.shown()
    lead.press(q, "查询")
    result = lead.new_window(before, "查询 of 工作记录查询", "任务查询")
    view = lead.control(result, "任务查询", "tree")
    columns, rows = lead.wait(lambda: _filled(lead.table(view)), "the query's rows")
    check(len(rows) == 1, f"query rows {rows}")
    shown = rows[0]
    expected = {"对像": STAFF_NAME, "标题": TITLE, "状态": "已办理", "限办时间": str(DAYS), "发布者": LEADER_NAME,
                "分数": "80", "质量": "标准完成", "计划": STAGES["计划(P)"], "执行": STAGES["执行(D)"],
                "检查": STAGES["检查(C)"], "处理": ACTION, "领导点评": COMMENT}
    for caption, value in expected.items():
        check(cell(columns, shown, caption) == value, f"{caption} is '{cell(columns, shown, caption)}', not '{value}'")

    # The export: the save dialog proposes the documents folder of the
    # client's private home; the opener stub says which file was opened.
    dialog = lead.open(result, "导入Excel", "导出到Excel")
    save = lead.wait(lambda: _save_button(dialog), "the save button of 导出到Excel")
    atspi.do_action(save, "Press", "Click")
    url = lead.wait(opener_stub.line, "the written workbook to be opened", 60, fds=(opener_stub.fd,))
    check(url.startswith("file://"), f"opened '{url}', not a file")
    path = urllib.parse.unquote(urllib.parse.urlsplit(url).path)
    documents = os.path.join(home, "Documents") + os.sep
    check(path.startswith(documents) and path.endswith(".xlsx"), f"exported to {path}, not into {documents}")
    check(os.path.isfile(path), f"{path} does not exist")
    out = subprocess.run([sys.executable, READBACK, path], capture_output=True, text=True, timeout=120)
    check(out.returncode == 0, f"readback failed: {out.stderr}")
    book = json.loads(out.stdout)
    cells = book["cells"]

    def value(col, row):
        c = cells.get(f"{_letter(col)}{row}")
        return "" if c is None or c["value"] is None else str(c["value"])

    check(value(1, 1) == "工作报表", f"title cell B1 {cells.get('B1')}")
    check([value(c, 2) for c in range(len(columns))] == columns, "header row of the workbook")
    check([value(c, 3) for c in range(len(columns))] == shown,
          f"data row {[value(c, 3) for c in range(len(columns))]} != shown {shown}")
    check(book["maxRow"] == 3, f"workbook has {book['maxRow']} rows")


def _filled(table):
    """The table (columns, rows) once it has rows, else None."""
    return table if table[1] else None


def _letter(col):
    s = ""
    col += 1
    while col:
        col, r = divmod(col - 1, 26)
        s = chr(65 + r) + s
    return s


def _save_button(dialog):
    b = atspi.find(dialog, lambda a: a.getRoleName() == "push button" and
                   (a.name.startswith("保存") or a.name.replace("&", "").startswith("Save")))
    return b if b is not None and enabled(b) else None


def run(args):
    desktop = Desktop(args.server, args.client, PASSWORD, server_config=SERVER_CONFIG)
    opener = None
    drivers = []
    try:
        if atspi is None:
            raise MissingPeer(f"python3-pyatspi is missing (scripts/setup installs it): {MISSING}")
        desktop.start_display()
        desktop.start_buses()
        desktop.start_server()
        opener = Opener(desktop.tmp)
        bus = atspi.Bus()
        leader = desktop.add_client("leader", env=opener.env())
        staff = desktop.add_client("staff", env=opener.env())
        for c in (leader, staff):
            bus.watch_exit(c.gone_fd, f"tavik-client {c.name}")
        lead = Driver(bus, bus.app_of(leader.pid, alive=leader.alive), LEADER_NAME)
        work = Driver(bus, bus.app_of(staff.pid, alive=staff.alive), STAFF_NAME)
        drivers += [lead, work]
        lead_main = lead.login(LEADER, PASSWORD)
        staff_main = work.login(STAFF, PASSWORD)
        print("logged in: 刘洋 and 赵磊", flush=True)

        assign(lead, lead_main)
        print("assigned", flush=True)
        staff_tree = work_through(work, staff_main)
        print("progressed and finished", flush=True)
        grade(lead, lead_main)
        # The assignee's own row says it is done too.
        work.wait_row(staff_tree, lambda r: r.name.startswith(TITLE + "(") and r.name.endswith(")已完成"),
                      "the graded plan in 赵磊's 已办工作", heading="已办工作")
        print("graded", flush=True)
        statistics(lead, lead_main)
        print("statistics", flush=True)
        query_and_export(lead, lead_main, opener, leader.home)
        print("query and export: ok", flush=True)
        return 0
    except MissingPeer as e:
        print("FAIL:", e)
        return 77 if os.environ.get("TAVIK_ALLOW_MISSING_PEERS") == "1" else 1
    except Exception as e:
        if isinstance(e, (Failure, PeerError)) or type(e).__name__ == "Timeout":
            print("FAIL:", e)
        else:
            traceback.print_exc()
        if args.dump:
            for d in drivers:
                for w in atspi.windows(d.app):
                    print(f"--- {d.who}: {atspi.describe(w)}")
                    print("\n".join(atspi.dump(w)))
        print(desktop.logs())
        return 1
    finally:
        desktop.close()
        if opener is not None:
            opener.close()


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--server", required=True)
    p.add_argument("--client", required=True)
    p.add_argument("--dump", action="store_true", help="on a failure, print what AT-SPI shows of each client")
    return run(p.parse_args())


if __name__ == "__main__":
    sys.exit(main())
