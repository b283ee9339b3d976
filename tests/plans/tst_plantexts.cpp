// The words, node texts and images of plans, the reminder sentences, and the
// records the plan windows build (detail window roles, updates, new plans,
// query conditions).
#include "plans/planrules.h"
#include "plans/plantexts.h"
#include "plans/results.h"
#include "protocol/daynumber.h"

#include <QTest>

using namespace tavik;
using namespace tavik::plans;

// Lets PlanTree be used as a QTest data column.
Q_DECLARE_METATYPE(tavik::plans::PlanTree)

namespace {

// Gives the day number of a local date and time, the form in which the plan records hold their
// dates.
double at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return daynumber::fromDateTime(QDateTime(QDate(y, m, d), QTime(h, min, s)));
}

// A fixed plan: begin with a time of day, due at midnight, end with seconds, and an assignee name
// padded with spaces.
TCBPlan plan(qint32 status, qint32 quality)
{
    TCBPlan p;
    p.id = 7;
    p.Title = QStringLiteral("季度报表");
    p.ToName = QStringLiteral("  李四 ");
    p.Status = status;
    p.Quality = quality;
    p.BeginDate = at(2024, 3, 1, 9, 30, 0);
    p.PlanDate = at(2024, 3, 5);
    p.EndDate = at(2024, 3, 4, 17, 0, 5);
    return p;
}

} // namespace

class TestPlanTexts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nodeTextsAndImages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("quality");
        QTest::addColumn<PlanTree>("tree");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("image");
        const PlanTree my = PlanTree::MyWork, issued = PlanTree::Issued, dept = PlanTree::Department;
        // Open plans show begin and due date, finished ones begin and end date; begin keeps its
        // time, while the due date at midnight drops it.
        const QString open = QStringLiteral("季度报表(2024-03-01 09:30:00至2024-03-05)");
        const QString done = QStringLiteral("季度报表(2024-03-01 09:30:00至2024-03-04 17:00:05)");
        QTest::newRow("new, my work") << 0 << 0 << my << QString(open + QStringLiteral("未处理")) << 11;
        QTest::newRow("in progress") << 1 << 0 << my << QString(open + QStringLiteral("进行中")) << 9;
        QTest::newRow("paused") << 3 << 0 << my << QString(open + QStringLiteral("暂停")) << 10;
        // An unknown status 5 is shown like an unhandled plan.
        QTest::newRow("status 5") << 5 << 0 << my << QString(open + QStringLiteral("未处理")) << 11;
        QTest::newRow("finished, ungraded") << 2 << 0 << my << QString(done + QStringLiteral("已办理")) << 12;
        // In the assignee's tree a graded plan says "已完成" but keeps image 12.
        QTest::newRow("finished, graded, my work")
            << 2 << 3 << my << QString(done + QStringLiteral("已完成")) << 12;
        // Quality -1 counts as ungraded; the issued text starts with the assignee's name, its
        // spaces trimmed.
        QTest::newRow("finished, -1, issued")
            << 2 << -1 << issued << QString(QStringLiteral("(李四)") + done + QStringLiteral("已办理")) << 12;
        QTest::newRow("finished, graded, issued")
            << 2 << 3 << issued << QString(QStringLiteral("(李四)") + done + QStringLiteral("已完成")) << 13;
        QTest::newRow("issued, open")
            << 1 << 0 << issued << QString(QStringLiteral("(李四)") + open + QStringLiteral("进行中")) << 9;
        // Department texts show dates without times and put a space before the status word.
        QTest::newRow("department, open")
            << 0 << 0 << dept << QStringLiteral("季度报表(2024-03-01至2024-03-05) 未处理") << 11;
        QTest::newRow("department, finished")
            << 2 << 2 << dept << QStringLiteral("季度报表(2024-03-01至2024-03-04) 已完成") << 12;
    }
    void nodeTextsAndImages()
    {
        QFETCH(int, status);
        QFETCH(int, quality);
        QFETCH(PlanTree, tree);
        const TCBPlan p = plan(status, quality);
        QTEST(nodeText(p, tree), "text");
        QTEST(nodeImage(p, tree), "image");
    }

    // DT drops the time exactly at midnight and keeps it a second either side.
    void datesAroundMidnight_data()
    {
        QTest::addColumn<double>("begin");
        QTest::addColumn<QString>("text");
        // Exactly 00:00:00 drops the time; one second either side keeps it, and the second before
        // also changes the day.
        QTest::newRow("midnight") << at(2024, 3, 1) << QStringLiteral("x(2024-03-01至2024-03-05)未处理");
        QTest::newRow("a second after")
            << at(2024, 3, 1, 0, 0, 1) << QStringLiteral("x(2024-03-01 00:00:01至2024-03-05)未处理");
        QTest::newRow("a second before")
            << at(2024, 2, 29, 23, 59, 59) << QStringLiteral("x(2024-02-29 23:59:59至2024-03-05)未处理");
    }
    void datesAroundMidnight()
    {
        QFETCH(double, begin);
        TCBPlan p = plan(0, 0);
        p.Title = QStringLiteral("x");
        p.BeginDate = begin;
        QTEST(nodeText(p, PlanTree::MyWork), "text");
    }

    void reminders_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("dueIn"); // days from today
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sound");
        // A fixed today makes the due dates and day counts independent of the run date.
        const QDate today(2024, 3, 10);
        auto due = [&](int d) -> QString {
            return QStringLiteral(",要求") + today.addDays(d).toString(Qt::ISODate);
        };
        // Status 0 and new: the new-plan sentence with the days left, with sound.
        QTest::newRow("new, in three days")
            << true << 0 << 3
            << QString(QStringLiteral("你有一个新的工作安排") + due(3) + QStringLiteral("完成 剩余3天"))
            << true;
        // Due today counts as "逾期0天", not as days left.
        QTest::newRow("new, due today")
            << true << 0 << 0
            << QString(QStringLiteral("你有一个新的工作安排") + due(0) + QStringLiteral("完成 逾期0天"))
            << true;
        // Status 0 but not new uses the unhandled-plan sentence; two days past gives "逾期2天".
        QTest::newRow("not new, not handled, late")
            << false << 0 << -2
            << QString(QStringLiteral("未办工作提示") + due(-2) + QStringLiteral("完成 逾期2天")) << true;
        // Status 1 due in two or more days: the unfinished-plan sentence with sound.
        QTest::newRow("in progress, in two days")
            << false << 1 << 2
            << QString(QStringLiteral("未完成工作提示") + due(2) + QStringLiteral("完成 剩余2天")) << true;
        // Status 1 due tomorrow gives the urgent sentence and no sound; isNew no longer matters
        // once the status is 1.
        QTest::newRow("in progress, tomorrow")
            << true << 1 << 1
            << QString(QStringLiteral("到期工作请赶快办理") + due(1) + QStringLiteral("完成 剩余1天"))
            << false;
        // Status 1 due today or earlier gives the overdue sentence, no sound.
        QTest::newRow("in progress, today")
            << false << 1 << 0
            << QString(QStringLiteral("逾期工作请赶快办理") + due(0) + QStringLiteral("完成 逾期0天"))
            << false;
        QTest::newRow("in progress, three days ago")
            << false << 1 << -3
            << QString(QStringLiteral("逾期工作请赶快办理") + due(-3) + QStringLiteral("完成 逾期3天"))
            << false;
        // Finished, paused or unknown statuses give an empty text and no sound.
        QTest::newRow("finished") << true << 2 << 3 << QString() << false;
        QTest::newRow("paused") << false << 3 << 3 << QString() << false;
        QTest::newRow("status 7") << false << 7 << 3 << QString() << false;
    }
    void reminders()
    {
        QFETCH(bool, isNew);
        QFETCH(int, status);
        QFETCH(int, dueIn);
        const QDate today(2024, 3, 10);
        TCBPlan p;
        p.isNew = isNew;
        p.Status = status;
        // Only isNew, Status and PlanDate are set; reminderFor reads nothing else that these rows
        // vary.
        p.PlanDate = daynumber::fromDate(today.addDays(dueIn));
        const Reminder r = reminderFor(p, today);
        QTEST(r.text, "text");
        QTEST(r.sound, "sound");
    }

    void queryRecords()
    {
        // Nothing ticked: -1 and 0 for every range.
        PlanQueryInput in;
        // The begin range has dates but is not ticked, so they are ignored.
        in.begin = {false, QDate(2024, 3, 1), QDate(2024, 3, 5)};
        TCBQueryPlan q = planQuery(in);
        for (double first : {q.BeginDate1, q.PlanDate1, q.EndDate1})
            QCOMPARE(first, -1.0);
        for (double second : {q.BeginDate2, q.PlanDate2, q.EndDate2})
            QCOMPARE(second, 0.0);
        QCOMPARE(q.Status, -1);
        QCOMPARE(q.Quality, -1);
        QCOMPARE(q.priority, -1);

        // A ticked range runs from 00:00:00 of the first day to 23:59:59 of the second.
        in.begin.ticked = true;
        // Worked values: " 12 " becomes 12, "x" and "9x" become 0, "-9999" is kept; the title is
        // trimmed and cut, dropping its last two characters.
        in.theDay = QStringLiteral(" 12 ");
        in.dayHours = QStringLiteral("x");
        in.overDayBegin = QStringLiteral("-9999");
        in.overDayEnd = QStringLiteral("9x");
        in.title = QStringLiteral("  一二三四五六七八九十甲乙  ");
        in.fromDept = QStringLiteral(" 技术部 ");
        in.status = 2;
        q = planQuery(in);
        QCOMPARE(q.BeginDate1, at(2024, 3, 1));
        QCOMPARE(q.BeginDate2, at(2024, 3, 5, 23, 59, 59));
        QCOMPARE(q.PlanDate1, -1.0);
        QCOMPARE(q.TheDay, 12);
        QCOMPARE(q.DayHours, 0);
        QCOMPARE(q.OverDayBegin, -9999);
        QCOMPARE(q.OverDayEnd, 0);
        QCOMPARE(q.Title, QStringLiteral("一二三四五六七八九十")); // 20 bytes
        QCOMPARE(q.FromDeptName, QStringLiteral("技术部"));
        QCOMPARE(q.Status, 2);
        QCOMPARE(q.AheadBegin, 0);

        // A one-day range runs over the whole day, and both names are trimmed.
        const TCBQueryCon con = statisticsQuery(1, {true, QDate(2024, 3, 1), QDate(2024, 3, 1)},
                                                QStringLiteral(" 销售部"), QStringLiteral("张三 "));
        QCOMPARE(con.typeID, 1);
        QCOMPARE(con.BeginDate1, at(2024, 3, 1));
        QCOMPARE(con.BeginDate2, at(2024, 3, 1, 23, 59, 59));
        QCOMPARE(con.DeptName, QStringLiteral("销售部"));
        QCOMPARE(con.UserName, QStringLiteral("张三"));
        // dayCount differs from the query fields: an empty text gives 0, " 7" gives 7, and "1.5"
        // gives no value instead of 0.
        QCOMPARE(dayCount(QString()), std::optional<qint32>(0));
        QCOMPARE(dayCount(QStringLiteral(" 7")), std::optional<qint32>(7));
        QCOMPARE(dayCount(QStringLiteral("1.5")), std::nullopt);
    }

    void resultRows()
    {
        const double now = at(2024, 3, 10);
        TCBPlan p = plan(2, -1);
        // EndDate 0 stands for no end date and gives an empty cell.
        p.EndDate = 0;
        p.priority = 2;
        QStringList row = planPrintRow(p, now);
        QCOMPARE(row.size(), planPrintColumns().size());
        QCOMPARE(row.at(0), QStringLiteral("2024-03-01"));
        // Priority 2 is shown as "紧急"; status 2 shows "已办理" even while ungraded.
        QCOMPARE(row.at(4), QStringLiteral("紧急"));
        QCOMPARE(row.at(10), QStringLiteral("已办理"));
        QCOMPARE(row.at(11), QStringLiteral("2024-03-05"));
        QVERIFY(row.at(14).isEmpty()); // EndDate 0: no end date
        // A null cell, not merely an empty one, for quality -1.
        QVERIFY(row.at(18).isNull());  // Quality -1: no cell
        p.Quality = 2;
        p.Status = 1;
        p.EndDate = at(2024, 3, 4, 17, 0, 5);
        row = planPrintRow(p, now);
        QCOMPARE(row.at(18), QStringLiteral("标准完成"));
        // Status 1 is shown as "正在处理", and a set end date keeps its time.
        QCOMPARE(row.at(10), QStringLiteral("正在处理"));
        QCOMPARE(row.at(14), QStringLiteral("2024-03-04 17:00:05"));

        ResultTable t;
        const QList<QStringList> rows{
            {QStringLiteral("b")}, {QStringLiteral("B2")}, {QStringLiteral("a")}, {QStringLiteral("中")}};
        // setRows takes the headers, the rows and one id per row; the ids must travel with their
        // rows when sorting.
        t.setRows({QStringLiteral("标题")}, rows, {1, 2, 3, 4});
        // Joins each cell with its row's id, so one comparison checks both the order and that the
        // ids moved with the rows.
        auto column = [&] {
            QStringList out;
            for (int r = 0; r < t.rowCount(); ++r)
                out << t.index(r, 0).data().toString() + QString::number(t.idOf(r));
            return out;
        };
        // The first click sorts ascending: "a", "b", "B2", then the Chinese text, so case does not
        // split "b" from "B2".
        t.headerClicked(0);
        QCOMPARE(column(), (QStringList{QStringLiteral("a3"), QStringLiteral("b1"), QStringLiteral("B22"),
                                        QStringLiteral("中4")}));
        // A second click on the same header reverses the order and clears isascsort.
        t.headerClicked(0);
        QCOMPARE(column(), (QStringList{QStringLiteral("中4"), QStringLiteral("B22"), QStringLiteral("b1"),
                                        QStringLiteral("a3")}));
        QVERIFY(!t.isascsort);
    }
};

QTEST_GUILESS_MAIN(TestPlanTexts)
#include "tst_plantexts.moc"
