// The plan trees of a busy user: 5,000 plans in "我的工作" and 5,000 in
// "我发布的工作" arriving as packets through the session's dispatch (decoding
// included), one plan update on those trees, and a 10,000-row query result
// filled and sorted by a header. Prints the figures and the resident memory.
#include "directory/directory.h"
#include "directory/trees/listviewdata.h"
#include "directory/trees/treemodel.h"
#include "directory/varnix.h"
#include "plans/plantrees.h"
#include "plans/results.h"
#include "protocol/daynumber.h"
#include "session/session.h"

#include "../resident.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

using namespace tavik;
using bench::residentKiB;

namespace {

// Builds one plan addressed from employee 1 to employee 2 + id % 100, so every recipient lies in
// 2..101 and exists in the directory below (id 2500 goes to employee 2); EndDate is set, one day
// before PlanDate, only for status 2, and is 0 otherwise.
TCBPlan plan(qint32 id, qint32 status)
{
    TCBPlan p;
    p.id = id;
    p.FromID = 1;
    p.ToID = 2 + id % 100;
    p.ToName = QStringLiteral("员工%1").arg(p.ToID);
    p.FromName = QStringLiteral("经理");
    p.DeptName = QStringLiteral("技术部");
    p.Title = QStringLiteral("第%1项工作安排").arg(id);
    p.PlanText = QStringLiteral("计划内容").repeated(20);
    p.DoText = QStringLiteral("执行内容").repeated(20);
    p.Status = status;
    p.BeginDate = daynumber::fromDate(QDate(2024, 3, 1)) + 0.375;
    p.PlanDate = p.BeginDate + 5;
    p.EndDate = status == 2 ? p.PlanDate - 1 : 0;
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Varnix v;
    Directory dir;
    for (int i = 1; i <= 102; ++i) {
        Employee e;
        e.ID = i;
        e.LoginName = QStringLiteral("u%1").arg(i);
        e.Name = QStringLiteral("员工%1").arg(i);
        // Only employee 1 gets LevelID 3; it is also Me and the FromID of every plan.
        e.LevelID = i == 1 ? 3 : 0;
        dir.addEmployee(e);
    }
    dir.Me = dir.FindEmployeeByID(1);
    Session session(v, dir);
    TreeModel myWork, issued, dept;
    // The two trees are built empty before PlanTrees takes them, the state a login reply leaves
    // them in.
    GetListViewData(myWork, tsMyWork, dir, v);
    GetListViewData(issued, tsMySentWork, dir, v);
    PlanTrees trees(myWork, issued, dept, dir, v);
    trees.registerHandlers(session);

    QList<QByteArray> packets;
    for (int i = 1; i <= 5000; ++i)
        packets << packet(skSendPlan, plan(i, i % 4));
    for (int i = 5001; i <= 10000; ++i)
        packets << packet(skSendOverPlan, plan(i, i % 4));
    // Taken after all 10,000 packets are encoded, so their buffers already count in this figure.
    const long before = residentKiB();
    QElapsedTimer t;
    t.start();
    for (const QByteArray &p : std::as_const(packets))
        session.dispatch(quint8(p.at(0)), p.constData() + 1, int(p.size() - 1));
    const double build = t.nsecsElapsed() / 1e6;

    // One update in the middle of "我的工作", many times.
    const QByteArray update = packet(skUpdatePlan, plan(2500, 1));
    // Plan 7500 is already in the issued tree, so each round repeats a known plan rather than
    // adding one.
    const QByteArray over = packet(skSendOverPlan, plan(7500, 2));
    constexpr int Rounds = 2000;
    t.restart();
    for (int i = 0; i < Rounds; ++i) {
        session.dispatch(skUpdatePlan, update.constData() + 1, int(update.size() - 1));
        session.dispatch(skSendOverPlan, over.constData() + 1, int(over.size() - 1));
    }
    // Each round dispatches two packets, so the time is divided by 4,000 dispatches.
    const double perUpdate = t.nsecsElapsed() / 1e6 / (2 * Rounds);

    // A query answer of 10,000 rows: the rows, then a sort by a header.
    QList<QStringList> rows;
    QList<qint32> ids;
    const double now = daynumber::fromDateTime(QDateTime::currentDateTime());
    t.restart();
    for (int i = 1; i <= 10000; ++i) {
        // 7919 shares no factor with 10000, so the plan ids run through 1..10000 once each, out of
        // order (i = 1 gives 7920, i = 2 gives 5839), which leaves the sort real work.
        rows << plans::planPrintRow(plan((i * 7919) % 10000 + 1, i % 4), now);
        ids << i;
    }
    plans::ResultTable table;
    // rows and ids are moved in and must not be used after this.
    table.setRows(plans::planPrintColumns(), std::move(rows), std::move(ids));
    const double fill = t.nsecsElapsed() / 1e6;
    t.restart();
    table.headerClicked(3);
    const double sort = t.nsecsElapsed() / 1e6;

    std::printf("plan trees, 5,000 + 5,000 plans through dispatch: %.1f ms\n", build);
    std::printf("one plan update on those trees: %.3f ms\n", perUpdate);
    std::printf("query result of 10,000 rows filled: %.1f ms, sorted by a header: %.1f ms\n", fill, sort);
    std::printf("resident memory: %lld KiB (%ld KiB before the plans arrived)\n", residentKiB(), before);
    return 0;
}
