#!/usr/bin/python3
# Reports, diary entries and bulletins end to end as their users meet them:
# tavik-server with the demo organisation on 127.0.0.1 and one tavik-client
# process per account on a private desktop (Xvfb, session bus, accessibility
# bus), every window driven through AT-SPI as a screen reader does.
#
# - A weekly report of 王芳 reaches her default superior 张伟, who reviews it
#   with a comment and a score; she then sees the score and can neither
#   change nor delete the report.
# - A diary entry of each visibility by 陈静 (开发组) reaches exactly its
#   readers: her colleague 杨敏, her superior 张伟, 王芳 of another department.
# - A bulletin of 张伟 to 开发组 pops up at its reminder time for 陈静 and 杨敏
#   and never reaches 王芳.
#   endtoend.py --server PATH --client PATH
import argparse
import datetime
import os
import sys
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "a11y"))
sys.path.insert(0, HERE)

from desktop import Desktop, MissingPeer  # noqa: E402

PASSWORD = "items-e2e-1"
ACCOUNTS = ("zhangwei", "wangfang", "chenjing", "yangmin")
WEEKDAYS = "一二三四五六日"


def weekly_report(c):
    """王芳's weekly report, 张伟's review, and what 王芳 sees afterwards."""
    from e2e_clients import check, editable, field, set_field, shown_button, text
    import atspi as a

    author, leader = c["wangfang"], c["zhangwei"]
    today = datetime.date.today()
    title = f"W-{today.year:04d}{today.isocalendar()[1]:02d}"
    # Longer than the 255 bytes the report record holds: the whole text
    # travels as a long text beside it.
    content = "本周完成了登录模块的评审，修正了三处缺陷。" * 20
    w = author.menu("工作报告录入", "工作报告")
    author.check_radio(w, "周工作")
    author.wait(lambda: text(w, "标题") == title, f"the weekly title {title}")
    set_field(w, "内容", content)
    set_field(w, "总结", "按计划完成")
    check(a.find_named(w, "默认上级", "radio button").getState().contains(a.pyatspi.STATE_CHECKED),
          "a new report goes to the default superior")
    author.press_and_close(w, "确定")
    # A monthly report after it: the weekly one, once scored, comes back
    # as a new node at the end of her list.
    w = author.menu("工作报告录入", "工作报告")
    author.check_radio(w, "月工作")
    month = f"M-{today.year:04d}{today.month:02d}"
    author.wait(lambda: text(w, "标题") == month, f"the monthly title {month}")
    author.press_and_close(w, "确定")

    def report(r):
        return r.name.startswith(f"(wangfang){title}(周工作报告)")

    def monthly(r):
        return r.name.startswith(f"(wangfang){month}(月工作报告)")

    trees = {}
    for who, heading in ((leader, "提交上来的报告"), (author, "提交上去的报告")):
        who.select_tab("工作报告")
        trees[who.who] = who.tree("工作报告树")
        who.wait_row(trees[who.who], monthly, f"the monthly report under {heading}", heading=heading)
        names = [r.name for r in who.rows_under(trees[who.who], heading)]
        check(len(names) == 2 and report(who.rows_under(trees[who.who], heading)[0]),
              f"{who.who}: '{heading}' holds {names}, not the weekly and the monthly report")

    # The leader opens it: the whole text arrives, and he reviews it.
    before = leader.shown()
    a.do_action(leader.wait_row(trees["zhangwei"], report, "the report").acc, "Press")
    review = leader.new_window(before, "opening the report", "工作报告")
    leader.wait(lambda: text(review, "内容") == content, "the report's whole text in the review")
    check(not editable(field(review, "内容")), "the reviewer can change the report's text")
    set_field(review, "领导意见", "写得很好，继续保持")
    set_field(review, "领导评分", "88")
    leader.press_and_close(review, "确定")

    # Opened again by the leader on the same connection: once this shows
    # the score, the server has stored the review and told the author.
    before = leader.shown()
    a.do_action(leader.wait_row(trees["zhangwei"], report, "the report").acc, "Press")
    again = leader.new_window(before, "opening the reviewed report", "工作报告")
    leader.wait(lambda: text(again, "领导评分") == "88", "the score in the reviewed report")

    # The author's node is replaced by the scored one, after the monthly
    # report; she opens that.
    def scored():
        rows = author.rows_under(trees["wangfang"], "提交上去的报告")
        return rows[-1] if len(rows) == 2 and report(rows[-1]) and monthly(rows[0]) else None

    row = author.wait(scored, "the scored report after the monthly one")
    before = author.shown()
    a.do_action(row.acc, "Press")
    mine = author.new_window(before, "opening the scored report", "工作报告")
    author.wait(lambda: text(mine, "内容") == content, "the report's whole text for its author")
    check(text(mine, "领导评分") == "88", f"the author sees the score '{text(mine, '领导评分')}'")
    check(text(mine, "领导意见") == "写得很好，继续保持", f"the author sees the comment '{text(mine, '领导意见')}'")
    check(text(mine, "领导") == "zhangwei", f"the author sees the reviewer '{text(mine, '领导')}'")
    check(shown_button(mine, "确定") is None, "a scored report offers its author 确定")
    check(shown_button(mine, "删除") is None, "a scored report offers its author 删除")
    for name in ("标题", "内容", "总结"):
        check(not editable(field(mine, name)), f"the author can still change '{name}' of a scored report")


def diary_visibility(c):
    """陈静 writes one entry of each visibility and a public marker after them;
    once the marker is in every reader's list, each list holds exactly the
    entries its reader may see."""
    from e2e_clients import check, set_field

    author = c["chenjing"]
    entries = (("公开", "公开日志"), ("个人", "个人日志"), ("本部门", "部门日志"), ("上级", "上级日志"),
               ("公开", "日志标记"))
    for visibility, title in entries:
        w = author.menu("工作日记录入", "工作日志")
        author.check_radio(w, visibility)
        set_field(w, "标题", title)
        set_field(w, "内容", f"{visibility}可见的工作日志。")
        author.press_and_close(w, "确定")

    weekday = " 星期" + WEEKDAYS[datetime.date.today().weekday()]
    expected = {
        "chenjing": {"公开日志", "个人日志", "部门日志", "上级日志"},  # the author
        "yangmin": {"公开日志", "部门日志"},  # 开发组, staff
        "zhangwei": {"公开日志", "上级日志"},  # above 开发组
        "wangfang": {"公开日志"},  # 行政部
    }
    for account, titles in expected.items():
        who = c[account]
        who.select_tab("工作日记")
        tree = who.tree("工作日记树")
        who.wait_row(tree, lambda r: r.name.startswith("日志标记 "), "the diary marker")
        rows = [r.name for r in who.rows(tree)]
        seen = {r.split(" ")[0] for r in rows} - {"日志标记"}
        check(seen == titles, f"{account} sees the diary entries {sorted(seen)}, not {sorted(titles)}")
        for r in rows:
            check(r.endswith(weekday), f"{account}: diary row '{r}' does not end with today's{weekday}")


def reminder_time(lead=20):
    """A reminder a little ahead, and whether a pop-up before it is a fault:
    only the time of day is compared, so a reminder that falls past
    midnight is due at once."""
    start = datetime.datetime.now().replace(microsecond=0)
    at = start + datetime.timedelta(seconds=lead)
    if at.time() == datetime.time(0, 0, 0):
        at += datetime.timedelta(seconds=1)  # midnight is no reminder
    return at, at.date() == start.date()


def department_bulletin(c):
    """张伟 publishes a bulletin to 开发组 with a reminder a little ahead: it
    pops up for the members 陈静 and 杨敏 once that time of day has come. A
    later bulletin to everybody reaches 王芳 without the first."""
    from e2e_clients import check, set_field, text
    import atspi as a

    publisher = c["zhangwei"]
    members = (c["chenjing"], c["yangmin"])
    outsider = c["wangfang"]
    title = "开发组(周会)提醒"
    due, strict = reminder_time()
    due_text = due.strftime("%H:%M:%S")

    w = publisher.menu("公告发送", "公告板发送")
    publisher.check_radio(w, "部门")
    before = publisher.shown()
    publisher.press(w, "选择接收者")
    picker = publisher.new_window(before, "选择接收者", "选择用户")
    tree = publisher.control(picker, "用户树", "tree")
    # Open departments until 开发组 shows, then tick it.
    for _ in range(10):
        dept = next((r.acc for r in publisher.rows(tree) if r.name.startswith("开发组")), None)
        if dept is not None:
            break
        closed = next((r.acc for r in publisher.rows(tree) if "Expand" in a.actions(r.acc)), None)
        check(closed is not None, "开发组 is not in the picker")
        count = tree.childCount
        a.do_action(closed, "Expand")
        publisher.wait(lambda: tree.childCount > count, "a department of the picker to open")
    a.do_action(dept, "Toggle")
    publisher.wait(lambda: dept.getState().contains(a.pyatspi.STATE_CHECKED), "the tick on 开发组")
    publisher.press_and_close(picker, "确定")
    publisher.wait(lambda: text(w, "接收者") == "开发组", "开发组 as the receiver")
    set_field(w, "标题", title)
    set_field(w, "内容", "周五下午三点开发组周会，请准时参加。")
    set_field(w, "提示时间", due_text)
    publisher.press_and_close(w, "确定")

    # The members list it at once; the pop-up waits for its time.
    info = None
    for m in members:
        row = m.wait_row(m.tree("公告"), lambda r: r.name.startswith(title + "("), "the bulletin in the strip")
        check(f" {due_text} 发布人:zhangwei" in row.name, f"{m.who}: the bulletin row reads '{row.name}'")
        info = row.name
        if strict and datetime.datetime.now() < due:
            check(not m.alert_showing("公告", info), f"{m.who}: the bulletin popped up before its time")
    listed = datetime.datetime.now()

    # A bulletin to everybody after it, without a reminder (midnight never
    # pops up): once it is in 王芳's strip, the first would be there too.
    w = publisher.menu("公告发送", "公告板发送")
    set_field(w, "标题", "全体通知")
    publisher.press_and_close(w, "确定")
    strip = outsider.tree("公告")
    outsider.wait_row(strip, lambda r: r.name.startswith("全体通知("), "the bulletin to everybody")
    rows = [r.name for r in outsider.rows(strip)]
    check(not any(r.startswith(title) for r in rows), f"wangfang got the bulletin to 开发组: {rows}")

    # Each member's reminder ticks once a minute from its login, so both
    # pop-ups come within a minute after the reminder time. They are
    # watched together, as each stays only a few seconds.
    popped = {}

    def both():
        for m in members:
            if m.who not in popped and m.alert_showing("公告", info):
                popped[m.who] = datetime.datetime.now()
        return len(popped) == len(members)

    bound = max(0.0, (due - datetime.datetime.now()).total_seconds()) + 60 + 60
    try:
        publisher.wait(both, "the bulletin to pop up for its members", bound)
    except a.Timeout as e:
        raise AssertionError(f"{e}: due {due_text}, popped up for {sorted(popped) or 'nobody'}")
    if strict:
        for account, at in popped.items():
            check(at >= due, f"{account}: the bulletin due at {due_text} popped up at {at:%H:%M:%S}")
    print(f"   due {due_text}, listed {listed:%H:%M:%S}, popped " +
          ", ".join(f"{k} {v:%H:%M:%S}" for k, v in popped.items()), flush=True)


FLOWS = (("weekly report", weekly_report), ("diary visibility", diary_visibility),
         ("department bulletin", department_bulletin))


def run(args):
    desktop = Desktop(args.server, args.client, password=PASSWORD)
    clients = {}
    try:
        try:
            import pyatspi  # noqa: F401
        except ImportError as e:
            raise MissingPeer(f"python3-pyatspi is missing (scripts/setup installs it): {e}")
        desktop.start_display()
        desktop.start_buses()
        desktop.start_server()
        import atspi
        from e2e_clients import Account

        bus = atspi.Bus()
        for account in ACCOUNTS:
            clients[account] = Account(desktop, bus, account, PASSWORD)
        for cl in clients.values():
            cl.attach()
        print("logged in:", ", ".join(clients), flush=True)
        failed = []
        for name, flow in FLOWS:
            print(f"-- {name}", flush=True)
            try:
                flow(clients)
                print(f"   {name}: passed", flush=True)
            except (AssertionError, atspi.Timeout) as e:
                failed.append(name)
                print(f"FAIL: {name}: {e}", flush=True)
                traceback.print_exc()
        if failed:
            print_logs(desktop, clients)
        return 1 if failed else 0
    except MissingPeer as e:
        print("FAIL:", e)
        return 77 if os.environ.get("TAVIK_ALLOW_MISSING_PEERS") == "1" else 1
    except Exception as e:
        print("FAIL:", e)
        traceback.print_exc()
        print_logs(desktop, clients)
        return 1
    finally:
        desktop.close()


def print_logs(desktop, clients):
    print(desktop.logs())
    for cl in clients.values():
        print(f"--- {cl.who}\n{cl.log_text()[-3000:]}")
    try:
        with open(os.path.join(desktop.tmp, "server.log"), "rb") as f:
            print("--- server.log\n" + f.read().decode(errors="replace")[-3000:])
    except OSError:
        pass


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--server", required=True)
    p.add_argument("--client", required=True)
    return run(p.parse_args())


if __name__ == "__main__":
    sys.exit(main())
