// Work plans end to end against a real tavik-server on loopback: a leader
// assigns a plan with Chinese stage texts to a staff member, who sees it in
// "待办工作", opens it (the long texts fill the memos), progresses and
// finishes it; the leader grades it; the statistics count it, the query
// finds it, and the result list exports with the right cells. Department
// work, handover and deletion ride along.
#include "planclient.h"

#include "directory/contacttreeview.h"
#include "directory/trees/treemodel.h"
#include "plans/planmemo.h"
#include "plans/planreminder.h"
#include "plans/plantrees.h"
#include "plans/results.h"
#include "plans/tfmove.h"
#include "plans/tfplansave.h"
#include "plans/tfplanset.h"
#include "plans/tfquery.h"
#include "plans/tfresultlist.h"
#include "settings/messages.h"
#include "shell/eventsound.h"
#include "support/testclient.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

using namespace tavik;
using namespace tavik::test;

namespace {

const QString Program = QStringLiteral(TAVIK_SERVER_BIN);
const QString Password = QStringLiteral("plans-e2e-1");

// scripts/plan-screenshots sets TAVIK_SHOT_DIR: the windows met on the way
// are saved there as pictures.
void shot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("TAVIK_SHOT_DIR");
    if (dir.isEmpty())
        return;
    w->show();
    w->adjustSize();
    QCoreApplication::processEvents();
    // A failed save records a failure and returns from shot only, so the calling test keeps
    // running and is reported as failed.
    QVERIFY(w->grab().save(dir + u'/' + name + QStringLiteral(".png")));
}

// Gives the texts of a heading's direct children in order; a null heading gives an empty list, so
// a QTRY can keep comparing sizes before the heading exists.
QStringList titles(const TreeNode *heading)
{
    QStringList out;
    if (heading)
        for (const auto &c : heading->children)
            out << c->text;
    return out;
}

} // namespace

class TestPlansEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The database and config live in one temporary directory that goes away with the test
        // object.
        QVERIFY(m_tmp.isValid());
        m_db = m_tmp.filePath(QStringLiteral("plans.db"));
        m_config = m_tmp.filePath(QStringLiteral("server.ini"));
        // Besides the empty weekend, the config sets a low pbkdf2 iteration count, which keeps the
        // password hashing at each login short.
        QFile c(m_config);
        QVERIFY(c.open(QIODevice::WriteOnly));
        // Every day a working day: due dates do not depend on the weekday the test runs.
        c.write("[security]\npbkdf2_iterations = 1000\n[calendar]\nweekend = \n");
        c.close();
        // Demo data are written by a separate run of the server binary, which must exit with 0
        // before the listening server opens the same database.
        QCOMPARE(runServerCommand(Program, {QStringLiteral("--config"), m_config, QStringLiteral("--db"),
                                            m_db, QStringLiteral("--init-demo"),
                                            QStringLiteral("--demo-password"), Password}),
                 0);
        // Listening on port 0 lets the system choose a free port, which the clients read back
        // through m_server.port(); if the start fails, the server's output is printed.
        QVERIFY2(m_server.start(Program, {QStringLiteral("--config"), m_config, QStringLiteral("--db"), m_db,
                                          QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")}),
                 qPrintable(m_server.output()));
    }

    void lifeCycle()
    {
        // Two clients log in to the same server as different accounts, so whatever one changes
        // reaches the other only through the server's packets.
        PlanClient leader, staff;
        QVERIFY(leader.logIn(m_server.port(), QStringLiteral("liuyang"), Password));
        QVERIFY(staff.logIn(m_server.port(), QStringLiteral("zhaolei"), Password));
        // The assignee is looked up in the leader's own directory, since openAssignment is given
        // that Employee.
        const Employee *zhao = leader.dir.FindEmployeeByName(QStringLiteral("zhaolei"));
        QVERIFY(zhao);

        // The leader assigns a plan: due date from the server, texts first.
        const QString title = QStringLiteral("编写季度总结");
        bool assigned = false;
        // The check of assigned right after openAssignment relies on this handler having run on
        // the dialog within that call.
        leader.onDialog = [&](QDialog *d) {
            auto *save = qobject_cast<ui::TFPlanSave *>(d);
            QVERIFY(save);
            // A new plan is being written, not an existing one edited: the dialog's IDP is below
            // zero.
            QVERIFY(save->CBPlan.IDP < 0);
            save->prepare();
            // OK stays disabled until prepare's answer from the server arrives; typing 3 into
            // theDay disables it again until the new due date comes back.
            QTRY_VERIFY_WITH_TIMEOUT(save->OK->isEnabled(), 10000);
            save->theDay->setText(QStringLiteral("3"));
            QVERIFY(!save->OK->isEnabled());
            QTRY_VERIFY_WITH_TIMEOUT(save->OK->isEnabled(), 10000);
            // With no weekend days configured, three days count as exactly three calendar days,
            // whichever weekday the run falls on.
            QCOMPARE(save->PlanDate->date(), QDate::currentDate().addDays(3));
            save->Title->setText(title);
            save->PlanText->setText(QStringLiteral("整理三个月的数据"));
            save->DoText->setText(QStringLiteral("写成报告"));
            shot(save, QStringLiteral("plan-assignment"));
            save->OKClick();
            // The test only goes on if OKClick accepted the dialog.
            assigned = save->result() == QDialog::Accepted;
        };
        leader.plans.openAssignment(zhao);
        QVERIFY(assigned);

        TreeModel &staffWork = *staff.main.myWorkTree();
        // The plan reaches the staff client in a later packet, so the count of the wait heading's
        // children is polled for up to 10 s.
        QTRY_COMPARE_WITH_TIMEOUT(PlanTrees::waitNode(staffWork)->children.size(), size_t(1), 10000);
        const TreeNode *node = PlanTrees::waitNode(staffWork)->children.front().get();
        // A copy of the plan is kept because later steps need its id and isNew after the node is
        // replaced or moved.
        const TCBPlan sent = *PlanTrees::planOf(node);
        QCOMPARE(sent.Title, title);
        // An unhandled plan in the assignee's tree shows image 11 and ends in "未处理"; the text is
        // title, "(" with the dates, then the status word.
        QCOMPARE(node->image, 11);
        QVERIFY(node->text.startsWith(QString(title + u'(')));
        QVERIFY(node->text.endsWith(QStringLiteral("未处理")));
        // isNew is what makes the reminder below use the new-plan sentence.
        QVERIFY(sent.isNew);
        TreeModel &issued = *leader.main.mySentTree();
        QTRY_COMPARE_WITH_TIMEOUT(issued.itemNodes(sent.id).size(), 1, 10000);
        // In the issuer's tree the assignee's name in parentheses comes before the title.
        QVERIFY(issued.firstItemNode(sent.id)->text.startsWith(QString(QStringLiteral("(赵磊)") + title)));

        // The reminder walk announces it as new, with the message sound.
        QSignalSpy sound(&ui::EventSound::instance(), &ui::EventSound::requested);
        // Calling the timer slot directly runs one reminder step at once instead of waiting for
        // the timer.
        staff.plans.reminder().talertPlanTimer();
        QCOMPARE(sound.size(), 1);
        // The requested sound is SoundPath and MsgSound joined as they stand, with no separator
        // added.
        QCOMPARE(sound.first().first().toString(), staff.v.SoundPath + staff.v.MsgSound);
        QCOMPARE(staff.alert.calls.size(), 1);
        QCOMPARE(staff.alert.calls[0].planId, sent.id);
        QVERIFY(staff.alert.calls[0].info.startsWith(QStringLiteral("你有一个新的工作安排,要求")));

        // Department work of the leader after "刷新部门工作".
        leader.main.deptRefreshAction()->trigger();
        // Department work arrives only after the refresh command, as a reply that fills deptTree
        // later.
        QTRY_COMPARE_WITH_TIMEOUT(leader.main.deptTree()->itemNodes(sent.id).size(), 1, 10000);
        // The plan hangs under the assignee's person node in the department tree.
        QCOMPARE(leader.main.deptTree()->firstItemNode(sent.id)->parent->employee->ID, zhao->ID);

        // The staff member opens it: the long texts fill the memos.
        QSignalSpy opened(&staff.plans, &ui::PlanController::windowOpened);
        QVERIFY(staff.plans.requestPlan(sent.id));
        // The detail window opens after the server answers; wait gives up after 10 s.
        QVERIFY(opened.wait(10000));
        ui::TFPlanSet *w = staff.plans.windowOf(sent.id);
        QVERIFY(w);
        // The memo texts arrive after the window opens, so they are polled.
        QTRY_COMPARE_WITH_TIMEOUT(w->PlanText->text(), QStringLiteral("整理三个月的数据"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(w->doText->text(), QStringLiteral("写成报告"), 10000);
        // The assignee may change the status but not the grade.
        QVERIFY(w->status->isEnabled());
        QVERIFY(!w->quality->isEnabled());
        // Opening it again raises the same window.
        QSignalSpy answered(&staff.plans.trees(), &PlanTrees::planInfo);
        // A second request for a plan already open still gets an answer from the server (planInfo)
        // but opens no second window: opened stays at one and FormList holds one window.
        QVERIFY(staff.plans.requestPlan(sent.id));
        QVERIFY(answered.wait(10000));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(staff.plans.FormList().size(), 1);

        shot(w, QStringLiteral("plan-detail-assignee"));
        // Progress: the memo changed and the status set to "进行中".
        w->ActionText->setText(QStringLiteral("按时提交"));
        // Index 1 of the status box is the in-progress status.
        w->status->setCurrentIndex(1);
        w->OKClick();
        // OK closes the detail window, so windowOf gives null again and the next requestPlan must
        // open a new one.
        QTRY_VERIFY_WITH_TIMEOUT(staff.plans.windowOf(sent.id) == nullptr, 5000);
        // Image 9 marks a plan in progress; the issuer's tree follows once its packet arrives.
        QTRY_COMPARE_WITH_TIMEOUT(staffWork.firstItemNode(sent.id)->image, 9, 10000);
        QVERIFY(staffWork.firstItemNode(sent.id)->text.endsWith(QStringLiteral("进行中")));
        QTRY_COMPARE_WITH_TIMEOUT(issued.firstItemNode(sent.id)->image, 9, 10000);

        // Finish: the node moves under "已办工作".
        QVERIFY(staff.plans.requestPlan(sent.id));
        // The window pointer is reassigned inside the poll, since the old window is gone.
        QTRY_VERIFY_WITH_TIMEOUT((w = staff.plans.windowOf(sent.id)) != nullptr, 10000);
        // The reopened window shows the action text saved before, so the server kept it.
        QTRY_COMPARE_WITH_TIMEOUT(w->ActionText->text(), QStringLiteral("按时提交"), 10000);
        // Index 2 finishes the plan, which moves its node from the wait heading to the over
        // heading.
        w->status->setCurrentIndex(2);
        w->OKClick();
        QTRY_COMPARE_WITH_TIMEOUT(titles(PlanTrees::overNode(staffWork)).size(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(PlanTrees::waitNode(staffWork)->children.empty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            titles(PlanTrees::overNode(staffWork)).value(0).endsWith(QStringLiteral("已办理")), 10000);
        // Image 12 marks a finished plan not yet graded in the issuer's tree.
        QTRY_COMPARE_WITH_TIMEOUT(issued.firstItemNode(sent.id)->image, 12, 10000);

        // The leader grades it.
        QVERIFY(leader.plans.requestPlan(sent.id));
        ui::TFPlanSet *g = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((g = leader.plans.windowOf(sent.id)) != nullptr, 10000);
        // Only the issuer of a finished plan gets the grading fields enabled, with OK reading
        // "确定".
        QVERIFY(g->quality->isEnabled());
        QVERIFY(g->score->isEnabled());
        QCOMPARE(g->OK->text(), QStringLiteral("确定"));
        // Quality index 2 comes back in the export as "标准完成" and as Quality 2 in the staff tree.
        g->quality->setCurrentIndex(2);
        g->score->setText(QStringLiteral("80"));
        g->ReText->setText(QStringLiteral("很好"));
        shot(g, QStringLiteral("plan-detail-grading"));
        g->OKClick();
        // Image 13 marks a graded plan in the issuer's tree.
        QTRY_COMPARE_WITH_TIMEOUT(issued.firstItemNode(sent.id)->image, 13, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(issued.firstItemNode(sent.id)->text.endsWith(QStringLiteral(")已完成")),
                                 10000);
        // The staff node's plan is checked for null before its Quality is read, since the node may
        // be replaced while the poll repeats.
        QTRY_VERIFY_WITH_TIMEOUT(PlanTrees::planOf(staffWork.firstItemNode(sent.id)) &&
                                     PlanTrees::planOf(staffWork.firstItemNode(sent.id))->Quality == 2,
                                 10000);

        // Statistics count it.
        QSignalSpy shown(&leader.plans, &ui::PlanController::resultShown);
        leader.onDialog = [&](QDialog *d) {
            auto *con = qobject_cast<ui::TFQueryCon *>(d);
            QVERIFY(con);
            con->user->setText(QStringLiteral("赵磊"));
            shot(con, QStringLiteral("plan-statistics-conditions"));
            con->btQuery->click();
        };
        // The handler filters the statistics by the assignee's name and starts the query; the
        // result window arrives later through resultShown.
        leader.plans.openStatistics(0);
        QVERIFY(shown.wait(10000));
        auto *status = shown.last().at(0).value<ui::TFResultList *>();
        QCOMPARE(status->kind(), ui::TFResultList::PlanStatus);
        // The name filter leaves a single row, the assignee's.
        QCOMPARE(status->table()->rows().size(), 1);
        const QStringList row = status->table()->rows().first();
        QCOMPARE(row.at(1), QStringLiteral("赵磊"));
        QCOMPARE(row.at(4), QStringLiteral("1")); // "已办理件数"
        QCOMPARE(row.at(6), QStringLiteral("1")); // "合计件数"
        shot(status, QStringLiteral("plan-status-statistics"));

        // The query finds it; the export carries the cells shown.
        leader.onDialog = [&](QDialog *d) {
            auto *q = qobject_cast<ui::TFQuery *>(d);
            QVERIFY(q);
            q->title->setText(QStringLiteral("季度"));
            shot(q, QStringLiteral("plan-query"));
            q->queryClick();
        };
        // The title fragment "季度" is part of the plan's title, so the query finds exactly this
        // plan.
        leader.plans.openQuery();
        QVERIFY(shown.wait(10000));
        auto *found = shown.last().at(0).value<ui::TFResultList *>();
        QCOMPARE(found->kind(), ui::TFResultList::PlanPrint);
        QCOMPARE(found->table()->rowCount(), 1);
        // idOf maps a table row back to the plan id it shows.
        QCOMPARE(found->table()->idOf(0), sent.id);
        // The result window and the main window are sized and the sent-work page shown before the
        // pictures are taken.
        found->showNormal();
        found->resize(1000, 200);
        shot(found, QStringLiteral("plan-query-results"));
        leader.window.resize(300, 600);
        leader.window.pages()->setCurrentWidget(leader.window.page(ui::TFMain::PageMySend));
        shot(&leader.window, QStringLiteral("plan-trees"));
        // The export goes to the client's exporter, which keeps each exported list for the checks
        // below.
        found->exportButton()->click();
        QCOMPARE(leader.exporter.lists.size(), 1);
        const ExportList &list = leader.exporter.lists.first();
        QCOMPARE(list.title, QStringLiteral("工作报表"));
        // Of the 19 columns the checks use: 2 assignee, 3 title, 10 status, 12 the three days, 15
        // issuer, 17 score, 18 grade.
        QCOMPARE(list.columns.size(), 19);
        QCOMPARE(list.rows.size(), 1);
        const QStringList cells = list.rows.first();
        QCOMPARE(cells.at(2), QStringLiteral("赵磊"));
        QCOMPARE(cells.at(3), title);
        QCOMPARE(cells.at(10), QStringLiteral("已办理"));
        QCOMPARE(cells.at(12), QStringLiteral("3"));
        QCOMPARE(cells.at(15), QStringLiteral("刘洋"));
        QCOMPARE(cells.at(17), QStringLiteral("80"));
        QCOMPARE(cells.at(18), QStringLiteral("标准完成"));
        // Double click opens the plan.
        QSignalSpy leaderOpened(&leader.plans, &ui::PlanController::windowOpened);
        // Emitting doubleClicked on a cell of column 3 stands in for a mouse double click on that
        // row.
        Q_EMIT found->list()->doubleClicked(found->table()->index(0, 3));
        QVERIFY(leaderOpened.wait(10000));
    }

    void deleteAndHandover()
    {
        // A third client logs in as the colleague who will receive the handover.
        PlanClient leader, staff, other;
        QVERIFY(leader.logIn(m_server.port(), QStringLiteral("liuyang"), Password));
        QVERIFY(staff.logIn(m_server.port(), QStringLiteral("yangmin"), Password));
        QVERIFY(other.logIn(m_server.port(), QStringLiteral("chenjing"), Password));
        const Employee *yang = leader.dir.FindEmployeeByName(QStringLiteral("yangmin"));
        const Employee *chen = leader.dir.FindEmployeeByName(QStringLiteral("chenjing"));
        QVERIFY(yang && chen);
        // The inner handler captures title by value because it is kept in onDialog after this
        // lambda's parameter is gone.
        auto assign = [&](const QString &title) {
            leader.onDialog = [&, title](QDialog *d) {
                auto *save = qobject_cast<ui::TFPlanSave *>(d);
                save->prepare();
                QTRY_VERIFY_WITH_TIMEOUT(save->OK->isEnabled(), 10000);
                save->Title->setText(title);
                save->OKClick();
            };
            leader.plans.openAssignment(yang);
        };
        assign(QStringLiteral("删掉的工作"));
        assign(QStringLiteral("移交的工作"));
        TreeModel &mine = *staff.main.myWorkTree();
        QTRY_COMPARE_WITH_TIMEOUT(PlanTrees::waitNode(mine)->children.size(), size_t(2), 10000);
        // The test relies on the children keeping the order of assignment: the first plan is
        // deleted, the second handed over.
        const qint32 gone = PlanTrees::planOf(PlanTrees::waitNode(mine)->children[0].get())->id;
        const qint32 moved = PlanTrees::planOf(PlanTrees::waitNode(mine)->children[1].get())->id;

        // The issuer deletes the untouched plan: both trees lose it.
        QVERIFY(leader.plans.requestPlan(gone));
        ui::TFPlanSet *w = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((w = leader.plans.windowOf(gone)) != nullptr, 10000);
        // The issuer of a plan nobody has touched sees the delete button, and OK reads "检查".
        QVERIFY(!w->btDelete->isHidden());
        QCOMPARE(w->OK->text(), QStringLiteral("检查"));
        // The message handler answers the delete confirmation and the handover question with Yes
        // and everything else with Ok, so no message box waits for a click.
        ui::setMessageHandler([](QWidget *, QMessageBox::Icon, const QString &, const QString &text,
                                 QMessageBox::StandardButtons) {
            return text == QStringLiteral("真的要删除吗") || text.startsWith(QStringLiteral("你真的要把"))
                       ? QMessageBox::Yes
                       : QMessageBox::Ok;
        });
        w->DelClick();
        // Both the assignee's tree and the issuer's sent tree must lose the plan.
        QTRY_VERIFY_WITH_TIMEOUT(mine.itemNodes(gone).isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(leader.main.mySentTree()->itemNodes(gone).isEmpty(), 10000);

        // The staff member hands the rest over to a colleague.
        staff.onDialog = [&](QDialog *d) {
            auto *move = qobject_cast<ui::TFMove *>(d);
            QVERIFY(move);
            // The handover starts from the logged-in user, whose name is shown and cannot be
            // changed; the target is set by id and name instead of through a picker.
            QVERIFY(!move->bselect->isEnabled());
            QCOMPARE(move->toFrom->text(), QStringLiteral("杨敏"));
            move->ObjID = chen->ID;
            move->ToObj->setText(QStringLiteral("陈静"));
            shot(move, QStringLiteral("plan-handover"));
            move->OKClick();
        };
        staff.plans.openHandover();
        // The handler is reset only after openHandover, because the handover question goes through
        // it; later tests get the normal message boxes.
        ui::setMessageHandler(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(mine.itemNodes(moved).isEmpty(), 10000);
        // The colleague's client receives the moved plan in its own tree.
        QTRY_COMPARE_WITH_TIMEOUT(other.main.myWorkTree()->itemNodes(moved).size(), 1, 10000);
    }

    // The department tree's "工作安排" assigns to the person the menu opens
    // over (the right press moves the highlight there), not to the person
    // left-clicked before.
    void deptMenuAssignsThePersonUnderIt()
    {
        PlanClient leader;
        QVERIFY(leader.logIn(m_server.port(), QStringLiteral("liuyang"), Password));
        const Employee *a = leader.dir.FindEmployeeByName(QStringLiteral("chenjing"));
        const Employee *b = leader.dir.FindEmployeeByName(QStringLiteral("zhaolei"));
        QVERIFY(a && b);
        TreeModel *tree = leader.main.deptTree();
        // The department tree is filled after login, so both person rows are polled for.
        QTRY_VERIFY_WITH_TIMEOUT(!tree->personNodes(a->ID).isEmpty() && !tree->personNodes(b->ID).isEmpty(),
                                 10000);
        // The window is shown and made tall so that real mouse events can hit both person rows.
        leader.window.resize(400, 900);
        leader.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&leader.window));
        leader.window.pages()->setCurrentWidget(leader.window.page(ui::TFMain::PageDept));
        ui::ContactTreeView *view = leader.main.deptView();
        const QModelIndex ia = tree->indexOf(tree->personNodes(a->ID).first());
        const QModelIndex ib = tree->indexOf(tree->personNodes(b->ID).first());
        view->scrollTo(ia);
        view->scrollTo(ib);
        // Both row centres must lie in the viewport, otherwise the clicks below would land
        // elsewhere.
        QVERIFY(view->viewport()->rect().contains(view->visualRect(ia).center()));
        QVERIFY(view->viewport()->rect().contains(view->visualRect(ib).center()));

        // Each assignment dialog opened appends the ids it would assign to.
        QList<QList<qint32>> assigned;
        leader.onDialog = [&](QDialog *d) {
            auto *save = qobject_cast<ui::TFPlanSave *>(d);
            QVERIFY(save);
            assigned << save->RoomInfo;
        };
        // A left click selects a; the right press on b must then move the current row to b.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(ia).center());
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, view->visualRect(ib).center());
        QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, view->visualRect(ib).center());
        QCOMPARE(view->currentIndex(), ib);
        QAction *plan = leader.main.deptPlanAction();
        QVERIFY(plan->isEnabled());
        plan->trigger();
        // Exactly one dialog opened, for b alone.
        QCOMPARE(assigned, QList<QList<qint32>>{{b->ID}});

        // Moved to a department, the command has no one to assign to.
        view->setCurrentIndex(tree->index(0, 0));
        // A department row as current disables the command; triggering a disabled QAction does
        // nothing, so no second dialog opens.
        QVERIFY(!plan->isEnabled());
        plan->trigger();
        QCOMPARE(assigned.size(), 1);
    }

private:
    // Members are destroyed in reverse order, so m_server goes before m_tmp removes the files it
    // uses.
    QTemporaryDir m_tmp;
    QString m_db, m_config;
    ServerProcess m_server;
};

QTEST_MAIN(TestPlansEndToEnd)
#include "tst_plansendtoend.moc"
