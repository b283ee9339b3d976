// A plan's life between two people and their leaders: due dates, creation
// for several assignees with long texts, progress, checks, grading,
// deletion and handover, with the rights each step needs.
#include "test_plans_support.h"

#include "server/handlers/plans.h"

#include <limits>
#include <map>

using namespace tavik;
using namespace tavik::test;

namespace {

// Scans in list order and returns the id of the first plan addressed to toId, or 0 when none is;
// lifeCycle uses it to pick the second assignee's plan out of the issuer's copies, where a 0 would
// fail the following check.
qint32 planFor(const QList<TCBPlan> &plans, qint32 toId)
{
    for (const TCBPlan &p : plans)
        if (p.ToID == toId)
            return p.id;
    return 0;
}

// Takes a copy of a plan as last shown and sets only its TypeID. In these tests TypeID 2 goes with
// progress by the assignee, 3 with grading and 4 with a check; the other fields stay as shown
// unless a caller changes them.
TCBPlan update(const TCBPlan &shown, qint32 typeId)
{
    TCBPlan u = shown;
    u.TypeID = typeId;
    return u;
}

} // namespace

// Each test slot starts its own ServerFixture, so no plan, login or calendar setting carries over
// from one slot to the next.
class TestPlansLifecycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The due-date rule itself, from a table of starts, day counts and
    // calendars; days are day numbers (whole days since 1899-12-30).
    void dueDateRule_data()
    {
        // The begin and due columns hold day numbers; weekend holds weekday numbers, where the
        // rows use 6 and 7 for Saturday and Sunday and 5 for Friday; holidays hold ISO date
        // strings.
        QTest::addColumn<double>("begin");
        QTest::addColumn<int>("days");
        QTest::addColumn<QList<int>>("weekend");
        QTest::addColumn<QStringList>("holidays");
        QTest::addColumn<double>("due");
        const QList<int> satSun{6, 7};
        const QStringList none;
        const double inf = std::numeric_limits<double>::infinity();
        // The qint32 bounds give the largest and smallest day counts for the rows that test the
        // cap and negative counts.
        const int most = std::numeric_limits<qint32>::max();
        const int least = std::numeric_limits<qint32>::min();
        // 2024-03-01, a Friday, is day 45352; 9999-12-31 is 2958465 and
        // 1900-01-01 is 2.
        QTest::newRow("no days: the start day") << 45352.0 << 0 << satSun << none << 45352.0;
        // The fraction 0.4 is the time of day; it is dropped, so 45352.4 with no days gives 45352.
        QTest::newRow("the time of day goes") << 45352.4 << 0 << satSun << none << 45352.0;
        // Friday 45352 plus one working day: Saturday 45353 and Sunday 45354 are skipped, giving
        // Monday 45355.
        QTest::newRow("friday + 1 skips the weekend") << 45352.0 << 1 << satSun << none << 45355.0;
        QTest::newRow("thursday + 1") << 45351.0 << 1 << satSun << none << 45352.0;
        // Counting from a day off: Saturday 45353 plus one lands on Monday 45355, not Sunday.
        QTest::newRow("saturday + 1") << 45353.0 << 1 << satSun << none << 45355.0;
        // Sunday 45354 plus two: Monday 45355 is the first day and Tuesday 45356 the second.
        QTest::newRow("sunday + 2") << 45354.0 << 2 << satSun << none << 45356.0;
        // Monday 45355 plus five: Tuesday to Friday are four days, the weekend is skipped, and the
        // next Monday 45362 is the fifth.
        QTest::newRow("a working week") << 45355.0 << 5 << satSun << none << 45362.0;
        // Friday plus ten: Monday 45355 to Friday 45359 are days one to five, and Monday 45362 to
        // Friday 45366 are days six to ten.
        QTest::newRow("two weekends") << 45352.0 << 10 << satSun << none << 45366.0;
        // A negative count is treated as zero, so the result is the start day.
        QTest::newRow("negative days count as none") << 45352.0 << -3 << satSun << none << 45352.0;
        // The qint32 minimum also gives the start day, the same as zero days.
        QTest::newRow("smallest day count") << 45352.0 << least << satSun << none << 45352.0;
        // Monday 2024-03-04 (45355) is a holiday, so Friday plus one moves on to Tuesday 45356.
        QTest::newRow("holiday on monday")
            << 45352.0 << 1 << satSun << QStringList{QStringLiteral("2024-03-04")} << 45356.0;
        // Holidays that fall on weekend days skip nothing extra, so the result stays Monday 45355.
        QTest::newRow("holidays on a weekend change nothing")
            << 45352.0 << 1 << satSun
            << QStringList{QStringLiteral("2024-03-02"), QStringLiteral("2024-03-03")} << 45355.0;
        // Strings that do not parse as dates, such as a 30 February or a weekday name, are dropped
        // and have no effect.
        QTest::newRow("a holiday that is no date is ignored")
            << 45352.0 << 1 << satSun << QStringList{QStringLiteral("2024-02-30"), QStringLiteral("monday")}
            << 45355.0;
        // With Friday, Saturday and Sunday off, Thursday 45351 plus one skips 45352 to 45354 and
        // lands on Monday 45355.
        QTest::newRow("friday off") << 45351.0 << 1 << QList<int>{5, 6, 7} << none << 45355.0;
        // With no weekend, Friday plus two counts Saturday and Sunday as working days and gives
        // Sunday 45354.
        QTest::newRow("no weekend") << 45352.0 << 2 << QList<int>{} << none << 45354.0;
        // A weekend of all seven days is treated like an empty one, so the result matches the row
        // before.
        QTest::newRow("every day off is taken as none off")
            << 45352.0 << 2 << QList<int>{1, 2, 3, 4, 5, 6, 7} << none << 45354.0;
        // The day count is capped at 3650 working days. With Saturday and Sunday off, Friday plus
        // five working days is the next Friday, so 3650 days is 730 weeks of 7 days: 45352 + 5110
        // = 50462.
        QTest::newRow("largest day count: ten years of working days")
            << 45352.0 << most << satSun << none << 50462.0; // 2038-02-26
        // 3651 gives the same 50462 as the qint32 maximum. That shows the cap is 3650 rather than
        // anything above it.
        QTest::newRow("day count just over the limit") << 45352.0 << 3651 << satSun << none << 50462.0;
        // With no weekend the cap counts calendar days: 45352 + 3650 = 49002.
        QTest::newRow("at most ten years also with no weekend")
            << 45352.0 << most << QList<int>{} << none << 49002.0; // 2034-02-27
        // NaN gives 0.0, which is the value these tests treat as the empty date.
        QTest::newRow("NaN: the empty date")
            << std::numeric_limits<double>::quiet_NaN() << 1 << satSun << none << 0.0;
        // Starts outside the calendar are clamped: infinities and huge values go to 2958465, the
        // last day, or to 2, the first.
        QTest::newRow("+infinity") << inf << 0 << satSun << none << 2958465.0;
        QTest::newRow("-infinity") << -inf << 0 << satSun << none << 2.0;
        QTest::newRow("far future") << 1e300 << 0 << satSun << none << 2958465.0;
        QTest::newRow("far past") << -1e9 << 0 << satSun << none << 2.0;
        // Adding days to the last day stays on 2958465 instead of running past it.
        QTest::newRow("past the last day") << 2958465.0 << 5 << satSun << none << 2958465.0;
    }
    void dueDateRule()
    {
        QFETCH(double, begin);
        QFETCH(int, days);
        QFETCH(QList<int>, weekend);
        QFETCH(QStringList, holidays);
        QFETCH(double, due);
        // The calendar reaches dueDay only through ServerConfig, so weekendDays and holidays are
        // set on a fresh config for each row.
        server::ServerConfig config;
        config.weekendDays = weekend;
        config.holidays = holidays;
        QCOMPARE(server::plans::dueDay(begin, days, config), due);
    }

    // The rule as a client meets it, with the server's calendar.
    void dueDateIsAnswered()
    {
        // The holiday is set on the fixture's config before start, so the running server uses this
        // calendar for its answer.
        ServerFixture f;
        f.config.holidays = {QStringLiteral("2024-03-04")};
        QVERIFY(f.start());
        User u = logIn(f, QStringLiteral("yangmin"));
        QVERIFY(u.c);
        // The expected reply equals one working day from Friday noon under the configured
        // calendar. The noon is dropped, the weekend is skipped and Monday is a holiday, so
        // BeginDate comes back as Tuesday 45356. TheDay and DayHours are returned unchanged.
        TCBHo ho;
        ho.TheDay = 1;
        ho.DayHours = 8;
        ho.BeginDate = 45352.5; // Friday 2024-03-01, noon
        u->send(skHoDay, ho);
        const auto answer = u->waitForRecord<TCBHo>(skHoDay);
        QVERIFY(answer);
        QCOMPARE(answer->BeginDate, 45356.0); // Tuesday 2024-03-05
        QCOMPARE(answer->TheDay, 1);
        QCOMPARE(answer->DayHours, 8);
    }

    // This follows one plan from creation to a second login. Texts and plans are created, the plan
    // is opened, progressed, checked and finished, then graded. Refused steps, such as deleting,
    // grading too early, self-grading and checks by outsiders, are tested by counting that no
    // message reached anyone.
    void lifeCycle()
    {
        ServerFixture f;
        QVERIFY(f.start());
        User issuer = logIn(f, QStringLiteral("liuyang"));     // level 2, 技术部
        User worker = logIn(f, QStringLiteral("yangmin"));     // staff, 开发组 (below 技术部)
        User other = logIn(f, QStringLiteral("zhaolei"));      // staff, 开发组
        User groupLead = logIn(f, QStringLiteral("chenjing")); // level 1, 开发组
        User outsider = logIn(f, QStringLiteral("wuxia"));     // level 2, 销售部
        QVERIFY(issuer.c && worker.c && other.c && groupLead.c && outsider.c);
        const QList<const User *> all{&issuer, &worker, &other, &groupLead, &outsider};
        // This settles the actor first and then every other user, one at a time. The && stops at
        // the first settle that fails, and the result is false.
        auto settleAll = [&](const User &actor) {
            QList<const User *> order{&actor};
            for (const User *u : all)
                if (u != &actor)
                    order << u;
            bool ok = true;
            for (const User *u : order)
                ok = ok && settle({u});
            return ok;
        };
        // Login traffic is settled and cleared so that the later takePlans and countKind calls see
        // only what this test causes.
        QVERIFY(settleAll(issuer));
        for (const User *u : all)
            u->c->clearPending();

        // Texts first, under provisional ids, then one plan per assignee,
        // naming somebody else as its issuer.
        issuer->send(skUpdateText, longText(-1, 1, 1, 0, QStringLiteral("计划全文：重构登录模块")));
        issuer->send(skUpdateText, longText(-4, 1, 4, 0, QStringLiteral("处理全文")));
        // The server ignores the client's PlanDate of friday + 30 and works out its own. The
        // created plan is due Monday 2024-03-04, one working day after this Friday.
        const double friday = daynumber::fromDateTime(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
        TCBPlan plan = newPlan(worker.id, QStringLiteral("重构登录模块"), friday, 1);
        // The sent FromID names another user, but the created plan carries the sender's id.
        plan.FromID = f.idOf(QStringLiteral("zhangwei"));
        plan.PlanDate = friday + 30; // the client's copy does not count
        issuer->send(skSendPlan, plan);
        // The same record is sent again with only ToID changed, which makes a second, separate
        // plan with its own id.
        plan.ToID = other.id;
        issuer->send(skSendPlan, plan);
        QVERIFY(settleAll(issuer));

        // takePlans takes the messages of that kind from the user's pending list, so each user's
        // plans are counted only once.
        const QList<TCBPlan> workerGot = takePlans(worker, skSendPlan);
        QCOMPARE(workerGot.size(), 1);
        const TCBPlan created = workerGot[0];
        QVERIFY(created.id > 0);
        QCOMPARE(created.FromID, issuer.id);
        QCOMPARE(created.FromName, QStringLiteral("刘洋"));
        QCOMPARE(created.ToName, QStringLiteral("杨敏"));
        QCOMPARE(created.DeptName, QStringLiteral("开发组"));
        QCOMPARE(daynumber::toDate(created.PlanDate), QDate(2024, 3, 4));
        QCOMPARE(created.Status, 0);
        QVERIFY(created.isNew);
        // All five text ids are given out when the plan is created, even though only two texts
        // were written.
        for (qint32 id : {created.IDP, created.IDD, created.IDC, created.IDA, created.IDL})
            QVERIFY(id > 0);
        const QList<TCBPlan> issued = takePlans(issuer, skSendOverPlan);
        QCOMPARE(issued.size(), 2);
        const qint32 otherPlan = planFor(issued, other.id);
        QVERIFY(otherPlan > 0 && otherPlan != created.id);
        QCOMPARE(takePlans(other, skSendPlan).size(), 1);
        // The group's leader sees both in department work; another
        // department's leader sees nothing.
        QCOMPARE(takePlans(groupLead, skMySendPlan).size(), 2);
        QCOMPARE(takePlans(outsider, skMySendPlan).size(), 0);

        // The assignee reads the long texts: one record per stored text.
        TCBTextList ask;
        // The ids are joined with commas in the order IDP, IDD, IDC, IDA, IDL. Texts come back in
        // this order, and only for ids that have stored text.
        ask.IDList = QStringLiteral("%1,%2,%3,%4,%5")
                         .arg(created.IDP)
                         .arg(created.IDD)
                         .arg(created.IDC)
                         .arg(created.IDA)
                         .arg(created.IDL);
        worker->send(skTextInfo, ask);
        QVERIFY(settle({&worker}));
        QList<TCBText> texts;
        for (const Received &r : worker->pending())
            if (r.kind == skUpdateText)
                texts << r.as<TCBText>();
        worker->clearPending();
        // Five ids were asked for but only two texts exist, so exactly two records arrive.
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[0].id, created.IDP);
        QCOMPARE(texts[0].TypeID, 1);
        QCOMPARE(texts[0].Seq, 1);
        QCOMPARE(texts[0].PID, created.id);
        QCOMPARE(textOf(texts[0]), QStringLiteral("计划全文：重构登录模块"));
        QCOMPARE(texts[1].Seq, 4);
        QCOMPARE(textOf(texts[1]), QStringLiteral("处理全文"));
        // Someone who may not see the plan gets nothing.
        outsider->send(skTextInfo, ask);
        QVERIFY(settle({&outsider}));
        QCOMPARE(countKind(outsider, skUpdateText), 0);

        // Opening it clears "new" for the assignee.
        worker->send(skPlanInfo, idOnly(created.id));
        auto shown = worker->waitForRecord<TCBPlan>(skPlanInfo);
        QVERIFY(shown);
        QVERIFY(!shown->isNew);
        QCOMPARE(shown->Title, QStringLiteral("重构登录模块"));

        // Only the issuer deletes: the assignee's attempt changes nothing.
        worker->send(skDelPlan, idOnly(created.id));
        QVERIFY(settleAll(worker));
        QCOMPARE(countKind(worker, skDelPlan) + countKind(issuer, skDelPlan), 0);

        // Progress by the assignee, with the do text.
        worker->send(skUpdateText, longText(created.IDD, 1, 2, created.id, QStringLiteral("已完成一半")));
        TCBPlan progress = update(*shown, 2);
        progress.Status = 1;
        progress.Quality = -1;
        progress.Process = 1;
        progress.DoText = QStringLiteral("已完成一半");
        worker->send(skUpdatePlan, progress);
        QVERIFY(settleAll(worker));
        // An accepted update comes back to the assignee as skUpdatePlan and reaches the issuer as
        // skSendOverPlan.
        auto mine = takePlans(worker, skUpdatePlan);
        QCOMPARE(mine.size(), 1);
        QCOMPARE(mine[0].Status, 1);
        QCOMPARE(mine[0].DoText, QStringLiteral("已完成一半"));
        auto over = takePlans(issuer, skSendOverPlan);
        QCOMPARE(over.size(), 1);
        QCOMPARE(over[0].Status, 1);

        // Touched now: the issuer can no longer delete it. The untouched
        // one goes, for its assignee and its issuer.
        issuer->send(skDelPlan, idOnly(created.id));
        issuer->send(skDelPlan, idOnly(otherPlan));
        QVERIFY(settleAll(issuer));
        const auto gone = takePlans(issuer, skDelPlan);
        QCOMPARE(gone.size(), 1);
        QCOMPARE(gone[0].id, otherPlan);
        QCOMPARE(takePlans(other, skDelPlan).size(), 1);
        QCOMPARE(takePlans(worker, skDelPlan).size(), 0);
        // A deleted plan gets no answer, so the single waitForRecord returns the reply about
        // created.id, as the comparison below checks.
        issuer->send(skPlanInfo, idOnly(otherPlan));
        issuer->send(skPlanInfo, idOnly(created.id));
        const auto still = issuer->waitForRecord<TCBPlan>(skPlanInfo);
        QVERIFY(still);
        QCOMPARE(still->id, created.id); // the deleted one got no answer

        // A check by the group's leader: check text and TypeID 4.
        groupLead->send(skUpdateText, longText(created.IDC, 1, 3, created.id, QStringLiteral("检查意见")));
        TCBPlan check = update(*still, 4);
        check.CheckText = QStringLiteral("检查意见");
        check.Status = 0; // a check carries the status it saw, which must not count
        groupLead->send(skUpdatePlan, check);
        QVERIFY(settleAll(groupLead));
        mine = takePlans(worker, skUpdatePlan);
        QCOMPARE(mine.size(), 1);
        QCOMPARE(mine[0].CheckText, QStringLiteral("检查意见"));
        QCOMPARE(mine[0].Status, 1);
        // Someone outside cannot check, nor write its texts.
        outsider->send(skUpdateText, longText(created.IDC, 1, 3, created.id, QStringLiteral("乱写")));
        TCBPlan badCheck = update(*still, 4);
        badCheck.CheckText = QStringLiteral("乱写");
        outsider->send(skUpdatePlan, badCheck);
        QVERIFY(settleAll(outsider));
        QCOMPARE(countKind(worker, skUpdatePlan), 0);

        // Grading an unfinished plan is refused.
        TCBPlan grade = update(*still, 3);
        grade.Status = -1;
        grade.Quality = 2;
        grade.Inte = 80;
        grade.ReText = QStringLiteral("很好");
        issuer->send(skUpdatePlan, grade);
        QVERIFY(settleAll(issuer));
        QCOMPARE(countKind(worker, skUpdatePlan), 0);

        // Finished: an end date from the server, no days left.
        TCBPlan finish = update(mine[0], 2);
        finish.Status = 2;
        finish.Quality = -1;
        finish.Process = 4;
        finish.EndDate = 1; // not trusted
        worker->send(skUpdatePlan, finish);
        QVERIFY(settleAll(worker));
        mine = takePlans(worker, skUpdatePlan);
        QCOMPARE(mine.size(), 1);
        QCOMPARE(mine[0].Status, 2);
        QCOMPARE(mine[0].Process, 0);
        QCOMPARE(daynumber::toDate(mine[0].EndDate), QDate::currentDate());
        QCOMPARE(mine[0].Quality, 0);

        // The assignee cannot grade their own work; the issuer can.
        issuer->clearPending();
        TCBPlan selfGrade = update(mine[0], 3);
        selfGrade.Status = -1;
        selfGrade.Quality = 1;
        worker->send(skUpdatePlan, selfGrade);
        QVERIFY(settleAll(worker));
        QCOMPARE(countKind(issuer, skSendOverPlan), 0);
        // The review text goes under IDL with Seq 5. Then the earlier grade is accepted, because
        // the plan is now finished.
        issuer->send(skUpdateText, longText(created.IDL, 1, 5, created.id, QStringLiteral("点评全文")));
        issuer->send(skUpdatePlan, grade);
        QVERIFY(settleAll(issuer));
        mine = takePlans(worker, skUpdatePlan);
        QCOMPARE(mine.size(), 1);
        QCOMPARE(mine[0].Quality, 2);
        QCOMPARE(mine[0].Inte, 80);
        QCOMPARE(mine[0].ReText, QStringLiteral("很好"));
        // The grade record carried Status -1, yet the stored Status stays 2.
        QCOMPARE(mine[0].Status, 2);
        over = takePlans(issuer, skSendOverPlan);
        QCOMPARE(over.size(), 1);
        QCOMPARE(over[0].Quality, 2);

        // Graded: read-only for the assignee, and never deletable.
        TCBPlan reopen = update(mine[0], 2);
        reopen.Status = 1;
        worker->send(skUpdatePlan, reopen);
        issuer->send(skDelPlan, idOnly(created.id));
        QVERIFY(settleAll(worker));
        QVERIFY(settleAll(issuer));
        QCOMPARE(countKind(worker, skUpdatePlan) + countKind(worker, skDelPlan), 0);

        // Every text as written, seen by the issuer.
        issuer->clearPending();
        issuer->send(skTextInfo, ask);
        QVERIFY(settle({&issuer}));
        QStringList seen;
        for (const Received &r : issuer->pending())
            if (r.kind == skUpdateText)
                seen << QString::number(r.as<TCBText>().Seq) + QLatin1Char(':') + textOf(r.as<TCBText>());
        QCOMPARE(seen, QStringList({QStringLiteral("1:计划全文：重构登录模块"),
                                    QStringLiteral("2:已完成一半"), QStringLiteral("3:检查意见"),
                                    QStringLiteral("4:处理全文"), QStringLiteral("5:点评全文")}));

        // At the next login the assignee gets it as work done, the issuer
        // as work issued.
        worker->disconnectNow();
        issuer->disconnectNow();
        User again = logIn(f, QStringLiteral("yangmin"));
        User issuerAgain = logIn(f, QStringLiteral("liuyang"));
        QVERIFY(again.c && issuerAgain.c);
        QVERIFY(settle({&again, &issuerAgain}));
        const auto atLogin = takePlans(again, skSendPlan);
        QCOMPARE(atLogin.size(), 1);
        QCOMPARE(atLogin[0].id, created.id);
        QCOMPARE(atLogin[0].Status, 2);
        QCOMPARE(takePlans(issuerAgain, skSendOverPlan).size(), 1);
    }

    // Each row is a handover of one open and one finished plan. typeId 1 moves only the open one
    // and 0 moves both. isLevel hides ranks and raises zhaolei to level 1.
    void handover_data()
    {
        QTest::addColumn<bool>("isLevel"); // and zhaolei raised to level 1
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("typeId");
        QTest::addColumn<int>("moved"); // of one open and one finished plan; -1: refused

        // The first two rows differ only in typeId: a value of 1 moves only the unfinished plan,
        // and 0 moves both plans.
        QTest::newRow("own unfinished work") << false << "zhaolei"
                                             << "zhaolei"
                                             << "yangmin" << 1 << 1;
        QTest::newRow("own work, all of it") << false << "zhaolei"
                                             << "zhaolei"
                                             << "yangmin" << 0 << 2;
        QTest::newRow("a level-3 leader for someone else") << false << "zhangwei"
                                                           << "zhaolei"
                                                           << "yangmin" << 1 << 1;
        // A level-2 leader may not hand over someone else's work, while the level-3 leader in the
        // row above may.
        QTest::newRow("a level-2 leader for someone else") << false << "liuyang"
                                                           << "zhaolei"
                                                           << "yangmin" << 0 << -1;
        QTest::newRow("staff for a colleague") << false << "yangmin"
                                               << "zhaolei"
                                               << "yangmin" << 0 << -1;
        QTest::newRow("staff to another department") << false << "zhaolei"
                                                     << "zhaolei"
                                                     << "sunli" << 1 << -1;
        QTest::newRow("level 2 to a department beside") << false << "liuyang"
                                                        << "liuyang"
                                                        << "wuxia" << 1 << -1;
        QTest::newRow("level 2 to a department below") << false << "liuyang"
                                                       << "liuyang"
                                                       << "yangmin" << 1 << 1;
        QTest::newRow("level 1 to a department beside") << false << "chenjing"
                                                        << "chenjing"
                                                        << "zhoujie" << 1 << -1;
        // The OutDept rows allow a handover inside the actor's own department and refuse one to
        // the department beside it.
        QTest::newRow("staff with OutDept within the department") << false << "xuming"
                                                                  << "xuming"
                                                                  << "sunli" << 1 << 1;
        QTest::newRow("staff with OutDept beside the own department") << false << "xuming"
                                                                      << "xuming"
                                                                      << "yangmin" << 1 << -1;
        QTest::newRow("a level-3 leader to another department") << false << "zhangwei"
                                                                << "zhaolei"
                                                                << "sunli" << 1 << 1;
        QTest::newRow("level 1 to a colleague of rank, ranks hidden") << true << "chenjing"
                                                                      << "chenjing"
                                                                      << "zhaolei" << 1 << -1;
        QTest::newRow("level 1 to staff, ranks hidden") << true << "chenjing"
                                                        << "chenjing"
                                                        << "yangmin" << 1 << 1;
    }
    void handover()
    {
        QFETCH(bool, isLevel);
        QFETCH(QString, actor);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, typeId);
        QFETCH(int, moved);
        ServerFixture f;
        f.config.isLevel = isLevel;
        QVERIFY(f.start());
        // The user is promoted through the admin call, whose empty result counts as success.
        // reloadDirectory makes the running server see the new level.
        if (isLevel) {
            QString text;
            QTextStream out(&text);
            server::admin::AccountFields rank;
            rank.levelId = 1;
            QVERIFY(server::admin::changeUser(*f.storage, QStringLiteral("zhaolei"), rank, out).isEmpty());
            QVERIFY(f.server->reloadDirectory());
        }
        // The issuer may give work to everyone who hands over here.
        const QString issuerName = QStringLiteral("zhangwei");
        // The actor, the giver and the taker may be the same person, so each name is logged in
        // only once.
        std::map<QString, User> users;
        for (const QString &name : {issuerName, actor, from, to})
            if (!users.contains(name)) {
                users[name] = logIn(f, name);
                QVERIFY(users[name].c);
            }
        const User &issuer = users[issuerName];
        const User &giver = users[from];
        const User &taker = users[to];
        const User &who = users[actor];
        const double today = daynumber::fromDate(QDate::currentDate());
        // The second plan is finished by its assignee, so that each handover starts from one open
        // and one finished plan.
        issuer->send(skSendPlan, newPlan(giver.id, QStringLiteral("未完成"), today, 2));
        issuer->send(skSendPlan, newPlan(giver.id, QStringLiteral("将完成"), today, 2, -6));
        QVERIFY(settle({&issuer, &giver}));
        const auto given = takePlans(giver, skSendPlan);
        QCOMPARE(given.size(), 2);
        TCBPlan done = given[1];
        done.TypeID = 2;
        done.Status = 2;
        giver->send(skUpdatePlan, done);
        QVERIFY(settle({&giver}));
        // Every user is settled and then cleared, so only messages caused by the handover are
        // counted.
        for (const auto &[name, u] : users)
            QVERIFY(settle({&u}));
        for (const auto &[name, u] : users)
            u->clearPending();

        TCBMove move;
        move.FromID = giver.id;
        move.ToID = taker.id;
        move.TypeID = typeId;
        who->send(skMove, move);
        QVERIFY(settle({&who}));
        for (const auto &[name, u] : users)
            QVERIFY(settle({&u}));
        // A refused row (-1) expects no messages of any kind, so it counts as 0.
        const int expected = qMax(0, moved);
        // One user may play several parts: look without taking.
        auto plansOf = [](const User &u, quint8 kind) {
            QList<TCBPlan> out;
            for (const Received &r : u->pending())
                if (r.kind == kind)
                    out << r.as<TCBPlan>();
            return out;
        };
        // The giver gets one skDelPlan per moved plan. The taker gets each plan with ToID and
        // ToName rewritten, but FromID still names the issuer.
        QCOMPARE(plansOf(giver, skDelPlan).size(), expected);
        const auto arrived = plansOf(taker, skSendPlan);
        QCOMPARE(arrived.size(), expected);
        // The expected ToName comes from the server's directory for the taker's id.
        const QString takerName = f.server->directory().account(taker.id)->name;
        for (const TCBPlan &p : arrived) {
            QCOMPARE(p.ToID, taker.id);
            QCOMPARE(p.ToName, takerName);
            QCOMPARE(p.FromID, issuer.id);
        }
        // The issuer sees each moved plan once, as issued to the taker.
        const auto issuedView = plansOf(issuer, skSendOverPlan);
        QCOMPARE(issuedView.size(), expected);
        for (const TCBPlan &p : issuedView)
            QCOMPARE(p.ToID, taker.id);
        if (moved == 1)
            QCOMPARE(arrived[0].Title, QStringLiteral("未完成"));
        // The work stays with whoever held it when the handover is refused.
        const auto held = f.storage->plans().select(QStringLiteral("p.to_id = ?"), {giver.id}, 10);
        QVERIFY(held);
        QCOMPARE(held->size(), 2 - expected);
    }
};

// QTEST_GUILESS_MAIN runs the slots without creating a GUI application object.
QTEST_GUILESS_MAIN(TestPlansLifecycle)
#include "test_plans_lifecycle.moc"
