// The plan trees as the server's packets change them: where each plan goes,
// what replaces and removes it, the detail window's own changes, and the
// reminder walk over "我的工作", which must survive nodes removed under it.
#include "../trees/treefixture.h"

#include "alert/alert.h"
#include "directory/trees/listviewdata.h"
#include "directory/varnix.h"
#include "plans/planreminder.h"
#include "plans/plantrees.h"
#include "protocol/daynumber.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace tavik;

namespace {

// Records each alert shown, leaving out its MsgKind.
struct Alerts : AlertSink
{
    struct Call
    {
        QString title, info;
        qint32 planId;
    };
    QList<Call> calls;
    void ShowAlert(const QString &title, const QString &info, MsgKind, qint32 planId) override
    {
        calls.append({title, info, planId});
    }
};

// Plans come from issuer 20 to assignee 23 by default; only finished plans get an end date.
TCBPlan plan(qint32 id, qint32 status, qint32 to = 23, qint32 quality = 0)
{
    TCBPlan p;
    p.id = id;
    p.FromID = 20;
    p.ToID = to;
    p.ToName = QStringLiteral("销售员");
    p.Title = QStringLiteral("p%1").arg(id);
    p.Status = status;
    p.Quality = quality;
    p.BeginDate = daynumber::fromDate(QDate(2024, 3, 1));
    p.PlanDate = daynumber::fromDate(QDate(2024, 3, 5));
    p.EndDate = status == 2 ? daynumber::fromDate(QDate(2024, 3, 4)) : 0;
    return p;
}

// The children of a node as "text before the dates:image".
QString kids(const TreeNode *n)
{
    QStringList out;
    for (const auto &c : n->children) {
        // The text up to its dates: "(issuer or assignee)title".
        const QString &t = c->text;
        // Texts in the issued tree start with "(name)", so the date parenthesis is searched for
        // after it: "(销售员)p2(2024-…)进行中" with image 9 gives "(销售员)p2:9".
        const qsizetype start = t.startsWith(u'(') ? t.indexOf(u')') + 1 : 0;
        out << t.left(t.indexOf(u'(', start)) + QStringLiteral(":%1").arg(c->image);
    }
    return out.join(u',');
}

struct Client
{
    Directory dir;
    Varnix v;
    TreeModel myWork, issued, dept;
    // The testers check every model change in the two trees for consistency and fail the test
    // through QtTest.
    QAbstractItemModelTester t1{&myWork, QAbstractItemModelTester::FailureReportingMode::QtTest};
    QAbstractItemModelTester t2{&issued, QAbstractItemModelTester::FailureReportingMode::QtTest};
    // PlanTrees keeps references to the three models, which are declared before it, so they exist
    // when it is built.
    PlanTrees trees{myWork, issued, dept, dir, v};

    explicit Client(qint32 me = 20)
    {
        fixture::fill(dir);
        // Me is set before the trees are built, and the trees are built before any packet, so the
        // headings the packets go under exist.
        dir.Me = dir.FindEmployeeByID(me);
        GetListViewData(myWork, tsMyWork, dir, v);
        GetListViewData(issued, tsMySentWork, dir, v);
        GetListViewData(dept, tsDepartments, dir, v);
    }
    TreeNode *wait(TreeModel &m) { return PlanTrees::waitNode(m); }
    TreeNode *over(TreeModel &m) { return PlanTrees::overNode(m); }
};

} // namespace

class TestPlanTrees : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void myWorkAddsUnderTheHeadingOfItsStatus()
    {
        Client c;
        c.trees.ProcessWaitCBPlan(plan(1, 0));
        c.trees.ProcessWaitCBPlan(plan(2, 1));
        c.trees.ProcessWaitCBPlan(plan(3, 2));
        c.trees.ProcessWaitCBPlan(plan(4, 3));
        // A plan sent twice is not merged: both copies stay.
        c.trees.ProcessWaitCBPlan(plan(1, 0)); // sent twice: shown twice
        // Statuses 0, 1 and 3 go under the wait heading in arrival order, status 2 under the over
        // heading.
        QCOMPARE(kids(c.wait(c.myWork)), QStringLiteral("p1:11,p2:9,p4:10,p1:11"));
        QCOMPARE(kids(c.over(c.myWork)), QStringLiteral("p3:12"));
        QVERIFY(c.wait(c.myWork)->expanded);
        QVERIFY(c.over(c.myWork)->expanded);
        const TreeNode *n = c.myWork.firstItemNode(2);
        QVERIFY(n);
        QCOMPARE(n->kind, int(nkPlan));
        QCOMPARE(PlanTrees::planOf(n)->Title, QStringLiteral("p2"));
        QCOMPARE(c.myWork.data(c.myWork.indexOf(n), TreeRole::ItemID).toInt(), 2);
        QCOMPARE(c.myWork.data(c.myWork.indexOf(n), TreeRole::TextColour).toUInt(), 0x008000u);
        // Headings carry no plan.
        QCOMPARE(PlanTrees::planOf(c.wait(c.myWork)), nullptr);
    }

    void updateReplacesTheFirstCopyOnly()
    {
        Client c;
        c.trees.ProcessWaitCBPlan(plan(1, 0));
        c.trees.ProcessWaitCBPlan(plan(2, 0));
        c.trees.ProcessWaitCBPlan(plan(1, 0));
        // An update replaces only the first copy of plan 1; finished, it moves to the over
        // heading, while the second copy stays under wait.
        c.trees.ProcessInfoUpdateCBPlan(plan(1, 2));
        QCOMPARE(kids(c.wait(c.myWork)), QStringLiteral("p2:11,p1:11"));
        QCOMPARE(kids(c.over(c.myWork)), QStringLiteral("p1:12"));
        // A plan not in the tree is simply added.
        c.trees.ProcessInfoUpdateCBPlan(plan(9, 1));
        QCOMPARE(kids(c.wait(c.myWork)), QStringLiteral("p2:11,p1:11,p9:9"));
        // The other trees are not touched.
        QVERIFY(c.wait(c.issued)->children.empty());
    }

    void issuedReplacesAndMoves()
    {
        Client c;
        // In the issued tree a packet replaces the node of the same id and moves it when its
        // status changes, so one node remains.
        c.trees.ProcessOverCBPlan(plan(1, 0));
        c.trees.ProcessOverCBPlan(plan(2, 1));
        c.trees.ProcessOverCBPlan(plan(1, 2, 23, 0));
        QCOMPARE(kids(c.wait(c.issued)), QStringLiteral("(销售员)p2:9"));
        QCOMPARE(kids(c.over(c.issued)), QStringLiteral("(销售员)p1:12"));
        c.trees.ProcessOverCBPlan(plan(1, 2, 23, 3));
        QCOMPARE(kids(c.over(c.issued)), QStringLiteral("(销售员)p1:13"));
        QCOMPARE(c.issued.itemNodes(1).size(), 1);
    }

    void issuedDroppedForStaffHeldToTheirOwnWork_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("isOnlyUp");
        QTest::addColumn<int>("outDept");
        QTest::addColumn<bool>("shown");
        // Only a staff member held to their own work (level 0, isOnlyUp, OutDept 0) is not shown
        // the issued copy; the same condition decides MayIssuePlans.
        QTest::newRow("staff, isOnlyUp") << 0 << true << 0 << false;
        QTest::newRow("staff, isOnlyUp, outside") << 0 << true << 1 << true;
        QTest::newRow("staff, free") << 0 << false << 0 << true;
        QTest::newRow("leader, isOnlyUp") << 1 << true << 0 << true;
    }
    void issuedDroppedForStaffHeldToTheirOwnWork()
    {
        QFETCH(int, level);
        QFETCH(bool, isOnlyUp);
        QFETCH(int, outDept);
        Client c(23);
        c.dir.Me->LevelID = level;
        c.dir.Me->OutDept = outDept;
        c.v.isOnlyUp = isOnlyUp;
        c.trees.ProcessWaitCBPlan(plan(1, 0));
        // The same plan goes to both trees, so the delete below can be checked on each.
        c.trees.ProcessOverCBPlan(plan(1, 0));
        QTEST(!c.wait(c.issued)->children.empty(), "shown");
        // Deleting: "我发布的工作" follows the same rule, "我的工作" always.
        c.trees.ProcessDelPlan(plan(1, 0));
        QVERIFY(c.wait(c.myWork)->children.empty());
        QVERIFY(c.wait(c.issued)->children.empty());
        // The tree rule and MayIssuePlans agree for every row.
        QCOMPARE(c.trees.MayIssuePlans(), level > 0 || !isOnlyUp || outDept == 1);
    }

    void deleteKeepsIssuedWhenTheUserMayNotIssue()
    {
        Client c(23);
        c.trees.ProcessOverCBPlan(plan(1, 0)); // shown: isOnlyUp is false
        c.v.isOnlyUp = true;                   // a later login reply says otherwise
        c.trees.ProcessDelPlan(plan(1, 0));
        // Deleting checks the flag as it is now, so a node added while it was allowed stays after
        // the flag turns on.
        QCOMPARE(c.issued.itemNodes(1).size(), 1);
    }

    void departmentUnderTheAssignee()
    {
        Client c;
        // The plans go under the assignee's person node in the department tree.
        TreeNode *person = c.dept.personNodes(23).first();
        const size_t before = person->children.size();
        c.trees.ProcessEmpCBPlan(plan(1, 0));
        c.trees.ProcessEmpCBPlan(plan(2, 2));
        c.trees.ProcessEmpCBPlan(plan(3, 1));
        c.trees.ProcessEmpCBPlan(plan(4, 2));
        QCOMPARE(person->children.size(), before + 4);
        // Under the person, in-progress plans come first, then new ones, then finished ones in
        // arrival order.
        QCOMPARE(kids(person), QStringLiteral("p3:9,p1:11,p2:12,p4:12"));
        QCOMPARE(person->children[0]->text, QStringLiteral("p3(2024-03-01至2024-03-05) 进行中"));
        // An assignee the directory does not hold adds nothing.
        c.trees.ProcessEmpCBPlan(plan(5, 0, 999));
        QVERIFY(c.dept.itemNodes(5).isEmpty());
    }

    void treesNotBuiltAbandonThePacket()
    {
        Client c;
        // Cleared models have no headings; every packet is then dropped and nothing is created.
        c.myWork.clear();
        c.issued.clear();
        c.trees.ProcessWaitCBPlan(plan(1, 0));
        c.trees.ProcessOverCBPlan(plan(1, 0));
        c.trees.ProcessInfoUpdateCBPlan(plan(1, 0));
        c.trees.ProcessDelPlan(plan(1, 0));
        QVERIFY(c.myWork.root()->children.empty());
        QVERIFY(c.issued.root()->children.empty());
    }

    void assigneeChangesMoveTheNode_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("wait");
        QTest::addColumn<QString>("over");
        // When the status changes the text is rebuilt with the issuer's name in front; finishing
        // moves the node to the over heading with image 12.
        QTest::newRow("finish") << 0 << 2 << QString() << QStringLiteral("(销售经理)p1:12");
        QTest::newRow("start") << 0 << 1 << QStringLiteral("(销售经理)p1:11") << QString();
        // Starting or pausing from 0 keeps image 11 and the wait heading.
        QTest::newRow("pause") << 0 << 3 << QStringLiteral("(销售经理)p1:11") << QString();
        // An unchanged status leaves the node as it was.
        QTest::newRow("unchanged") << 0 << 0 << QStringLiteral("p1:11") << QString();
        QTest::newRow("reopen") << 2 << 1 << QStringLiteral("(销售经理)p1:11") << QString();
        QTest::newRow("finished stays") << 2 << 2 << QString() << QStringLiteral("p1:12");
        // A plan already in progress stays as it was, under wait with image 9, even when finished.
        QTest::newRow("in progress is passed over") << 1 << 2 << QStringLiteral("p1:9") << QString();
    }
    void assigneeChangesMoveTheNode()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        Client c(23);
        c.trees.ProcessWaitCBPlan(plan(1, from));
        TCBPlan p = plan(1, from);
        // EndDate is cleared so the finish case shows that assigneeChanged sets it to today in the
        // caller's plan.
        p.EndDate = 0;
        c.trees.assigneeChanged(p, to);
        QTEST(kids(c.wait(c.myWork)), "wait");
        QTEST(kids(c.over(c.myWork)), "over");
        if (from == 0 && to == 2) {
            QCOMPARE(p.EndDate, daynumber::fromDate(QDate::currentDate()));
            QCOMPARE(c.myWork.firstItemNode(1)->text, QStringLiteral("(销售经理)p1(2024-03-01至") +
                                                          QDate::currentDate().toString(Qt::ISODate) +
                                                          QStringLiteral(")已办理"));
        } else if (from == 0 && to == 1) {
            QCOMPARE(c.myWork.firstItemNode(1)->text,
                     QStringLiteral("(销售经理)p1(2024-03-01至2024-03-05)进行中"));
        }
    }

    void gradingShowsDone()
    {
        Client c;
        c.trees.ProcessOverCBPlan(plan(1, 2));
        TCBPlan p = plan(1, 2);
        c.trees.graded(p, 0); // no grade: no change
        QCOMPARE(kids(c.over(c.issued)), QStringLiteral("(销售员)p1:12"));
        // Grading with a nonzero quality rebuilds the issued text to end in "已完成" with image 13;
        // quality 0 changes nothing.
        c.trees.graded(p, 2);
        QCOMPARE(c.issued.firstItemNode(1)->text,
                 QStringLiteral("(销售经理)p1(2024-03-01至2024-03-04)已完成"));
        QCOMPARE(c.issued.firstItemNode(1)->image, 13);
        // Plans one gives oneself are left alone.
        TCBPlan own = plan(2, 2, 20);
        c.trees.ProcessOverCBPlan(own);
        // A plan whose assignee is the user themself keeps image 12 when graded.
        c.trees.graded(own, 3);
        QCOMPARE(c.issued.firstItemNode(2)->image, 12);
    }

    // Screen readers hear what the image tells the eye.
    void rowsTellTheirImage_data()
    {
        QTest::addColumn<bool>("issued");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("image");
        QTest::addColumn<QString>("description");
        // The accessible description is the status word and the row's level; issued and own-work
        // rows differ only for graded plans.
        QTest::newRow("new") << false << 0 << 0 << 11 << QStringLiteral("未处理，第2级");
        QTest::newRow("in progress") << false << 1 << 0 << 9 << QStringLiteral("进行中，第2级");
        QTest::newRow("paused") << true << 3 << 0 << 10 << QStringLiteral("暂停，第2级");
        QTest::newRow("unknown status") << true << 5 << 0 << 11 << QStringLiteral("未处理，第2级");
        QTest::newRow("finished") << true << 2 << 0 << 12 << QStringLiteral("已结束，第2级");
        QTest::newRow("graded, issued") << true << 2 << 3 << 13 << QStringLiteral("已评定，第2级");
        QTest::newRow("graded, my work") << false << 2 << 3 << 12 << QStringLiteral("已结束，第2级");
    }

    void rowsTellTheirImage()
    {
        QFETCH(bool, issued);
        QFETCH(int, status);
        QFETCH(int, quality);
        QFETCH(int, image);
        QFETCH(QString, description);
        Client c;
        TreeModel &m = issued ? c.issued : c.myWork;
        if (issued)
            c.trees.ProcessOverCBPlan(plan(1, status, 23, quality));
        else
            c.trees.ProcessWaitCBPlan(plan(1, status, 23, quality));
        const QModelIndex i = m.indexOf(m.firstItemNode(1));
        QCOMPARE(m.data(i, TreeRole::Image).toInt(), image);
        // The row must describe the same status as its image.
        QCOMPARE(m.data(i, Qt::AccessibleDescriptionRole).toString(), description);
        // The heading above tells no image, only its level and that it is open.
        QCOMPARE(m.data(i.parent(), Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("第1级，已展开"));
    }

    void reminderWalk()
    {
        Client c(23);
        Alerts alerts;
        c.v.SoundPath = QStringLiteral("/snd/");
        QStringList sounds;
        PlanReminder r(c.myWork, alerts, c.v);
        // A fixed today of 2024-03-03 against a due date of 2024-03-05 gives "剩余2天".
        r.setToday([] { return QDate(2024, 3, 3); });
        // The sound player records the paths instead of playing them.
        r.setSoundPlayer([&](const QString &path) { sounds << path; });
        c.trees.ProcessWaitCBPlan(plan(1, 0));
        c.trees.ProcessWaitCBPlan(plan(2, 3)); // paused: passed over
        c.trees.ProcessWaitCBPlan(plan(3, 1));
        c.trees.ProcessWaitCBPlan(plan(4, 1));
        c.trees.ProcessWaitCBPlan(plan(5, 2));
        c.trees.ProcessWaitCBPlan(plan(6, 2));
        // Starting arms a 10-second timer; each tick reminds the next plan of status 0 or 1 in
        // tree order.
        r.start();
        QVERIFY(r.active());
        QCOMPARE(r.timer().interval(), 10000);

        r.talertPlanTimer();
        QCOMPARE(alerts.calls.size(), 1);
        QCOMPARE(alerts.calls[0].title, QStringLiteral("p1"));
        QCOMPARE(alerts.calls[0].planId, 1);
        // Plan 1 is not new, so it gets the unhandled-plan sentence.
        QCOMPARE(alerts.calls[0].info, QStringLiteral("未办工作提示,要求2024-03-05完成 剩余2天"));
        // Its sound is "Type.wav" after SoundPath.
        QCOMPARE(sounds, QStringList{QStringLiteral("/snd/Type.wav")});

        // Muted: nothing, and the walk keeps its place.
        c.v.Hint = false;
        // With Hint off a tick shows nothing and does not move the walk on.
        r.talertPlanTimer();
        QCOMPARE(alerts.calls.size(), 1);
        c.v.Hint = true;

        r.talertPlanTimer();
        QCOMPARE(alerts.calls.last().planId, 3); // the paused plan 2 is passed over
        QCOMPARE(alerts.calls.last().info, QStringLiteral("未完成工作提示,要求2024-03-05完成 剩余2天"));
        QCOMPARE(sounds.size(), 2);
        // The reminded node goes away (finished elsewhere) before the next tick.
        c.trees.ProcessDelPlan(plan(3, 1));
        // With DontPlaySound the alerts still show but no sound is asked for.
        c.v.DontPlaySound = true;
        r.talertPlanTimer();
        QCOMPARE(alerts.calls.last().planId, 1); // its plan gone, the walk starts again
        r.talertPlanTimer();
        QCOMPARE(alerts.calls.last().planId, 4);
        QCOMPARE(sounds.size(), 2); // DontPlaySound
        QVERIFY(r.active());
        // The next tick walks over the finished plans and off the end.
        r.talertPlanTimer();
        // Past plan 4 only finished plans remain, so the tick shows nothing and stops the
        // reminder.
        QCOMPARE(alerts.calls.size(), 4);
        QVERIFY(!r.active());
    }

    void reminderWithNothingToRemind()
    {
        Client c(23);
        Alerts alerts;
        PlanReminder r(c.myWork, alerts, c.v);
        // The reminder starts on an empty tree; the plans added afterwards are all paused or
        // finished.
        r.start();
        c.trees.ProcessWaitCBPlan(plan(1, 3));
        c.trees.ProcessWaitCBPlan(plan(2, 2));
        // One tick finds nothing to remind and stops the reminder.
        r.talertPlanTimer();
        QVERIFY(alerts.calls.isEmpty());
        QVERIFY(!r.active());
    }
};

QTEST_GUILESS_MAIN(TestPlanTrees)
#include "tst_plantrees.moc"
