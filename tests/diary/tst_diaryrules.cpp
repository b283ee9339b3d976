// Diary rules without windows: visibility values and texts both ways, the
// lock around its day limits, node texts, the flat tree and the query.
#include "diary/diaryrules.h"
#include "directory/trees/treemodel.h"
#include "protocol/daynumber.h"
#include "protocol/gbk.h"

#include <QTest>

using namespace tavik;
using namespace tavik::diary;

// Each slot checks one free function of tavik::diary with no window; the data slots give one row
// per case, and QFETCH or QTEST read the columns by their names.
class TestDiaryRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Stored 3 is shown as 4, so both rows give the same text. The values 9 and -1 fall back to 0
    // and its text.
    void visibility_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("text");
        QTest::newRow("public") << 0 << 0 << "公开";
        QTest::newRow("personal") << 1 << 1 << "个人";
        QTest::newRow("department") << 2 << 2 << "本部门";
        QTest::newRow("superior, old value") << 3 << 4 << "上级";
        QTest::newRow("superior") << 4 << 4 << "上级";
        QTest::newRow("unknown") << 9 << 0 << "公开";
        QTest::newRow("negative") << -1 << 0 << "公开";
    }
    void visibility()
    {
        QFETCH(int, stored);
        QFETCH(int, shown);
        QFETCH(QString, text);
        QCOMPARE(int(visibilityShown(stored)), shown);
        QCOMPARE(visibilityText(stored), text);
        // The text maps back to the shown value, not the stored one. In the "superior, old value"
        // row, the text of 3 maps back to 4.
        QCOMPARE(visibilityOf(text), shown); // the button of that text writes what is shown
    }
    // A text that no visibility button carries gives -1.
    void visibilityOfOtherText() { QCOMPARE(visibilityOf(QStringLiteral("全部")), -1); }

    // The rows use a fixed today and vary two things: how many days back the entry is dated and
    // when it was created. An entry created today, or at any time yesterday including midnight, is
    // never locked here. One created two days back, even at 23:59:59, is locked when dated 10 days
    // ago. With an old creation time, an entry dated 3 days ago stays open and one dated 4 days
    // ago locks.
    void lock_data()
    {
        QTest::addColumn<int>("workDaysAgo");
        QTest::addColumn<QDateTime>("created");
        QTest::addColumn<bool>("locked");
        const QDate today(2010, 3, 10);
        const QDateTime createdToday(today, QTime(10, 0));
        QTest::newRow("dated 10 days ago, created today") << 10 << createdToday << false;
        QTest::newRow("created yesterday 10:00") << 10 << createdToday.addDays(-1) << false;
        QTest::newRow("created 2 days ago 10:00") << 10 << createdToday.addDays(-2) << true;
        QTest::newRow("created 1 day ago at midnight")
            << 10 << QDateTime(today.addDays(-1), QTime(0, 0)) << false;
        QTest::newRow("created 1 day and a second ago")
            << 10 << QDateTime(today.addDays(-2), QTime(23, 59, 59)) << true;
        QTest::newRow("dated 3 days ago, created long ago") << 3 << createdToday.addDays(-30) << false;
        QTest::newRow("dated 4 days ago, created long ago") << 4 << createdToday.addDays(-30) << true;
        QTest::newRow("dated today") << 0 << createdToday.addDays(-30) << false;
    }
    void lock()
    {
        QFETCH(int, workDaysAgo);
        QFETCH(QDateTime, created);
        // This must be the same day the data slot used, or the created times in the rows would no
        // longer sit at the stated offsets.
        const QDate today(2010, 3, 10);
        TCBWork r;
        r.WorkDate = daynumber::fromDate(today.addDays(-workDaysAgo));
        // The creation time keeps its time of day, which the midnight and 23:59:59 rows depend on.
        r.CreateDate = daynumber::fromDateTime(created);
        QTEST(workLocked(r, today), "locked");
    }

    void nodesReplaceAndRemove()
    {
        TreeModel m;
        TCBWorkSub s;
        s.Workid = 3;
        s.Title = QStringLiteral(" 日志 ");
        s.WorkDate = daynumber::fromDate(QDate(2006, 8, 4));
        // The node text is the trimmed title, then the date, then the weekday text.
        QCOMPARE(workNodeText(s), QStringLiteral("日志 2006-08-04 星期五"));
        addWork(m, s);
        s.Workid = 4;
        addWork(m, s);
        s.Workid = 3;
        s.Title = QStringLiteral("新");
        // Adding id 3 again replaces its node instead of adding a third row. The updated node ends
        // up second, after id 4, not at its old first row.
        addWork(m, s);
        QCOMPARE(m.rowCount(), 2);
        QCOMPARE(m.root()->children[1]->text, QStringLiteral("新 2006-08-04 星期五"));
        // Only one node carries id 3 after the replacement.
        QCOMPARE(m.itemNodes(3).size(), 1);
        // removeWork returns false for an id that is not in the tree and true once it has removed
        // a node.
        QVERIFY(!removeWork(m, 7));
        QVERIFY(removeWork(m, 4));
        QCOMPARE(m.rowCount(), 1);
    }

    // Content holds the encoded bytes, capped at 1000, while Length keeps the full byte count. For
    // example, three double-byte characters give 6 and 6, and 1200 ASCII letters give 1000 bytes
    // with Length 1200.
    void queryRecord_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("length");
        QTest::newRow("6 bytes") << QStringLiteral("工作日") << 6 << 6;
        QTest::newRow("1200 bytes") << QString(1200, QLatin1Char('a')) << 1000 << 1200;
        QTest::newRow("blank") << QStringLiteral(" ") << 1 << 1;
    }
    void queryRecord()
    {
        QFETCH(QString, content);
        WorkQuery q;
        q.Content = content;
        q.Title = QStringLiteral(" ");
        TCBWork r = workQueryRecord(q);
        QTEST(int(r.Content.size()), "bytes");
        QTEST(r.Length, "length");
        // Without dateRange the from and to dates are not used, and WorkDate comes back as -1.0.
        QCOMPARE(r.WorkDate, -1.0);
        // The title passes through as it is, even when it is blank.
        QCOMPARE(r.Title, QStringLiteral(" "));
        q.dateRange = true;
        q.from = QDate(2006, 8, 1);
        q.to = QDate(2006, 8, 4);
        r = workQueryRecord(q);
        // With a range, the start date becomes midnight in WorkDate and the end date becomes
        // 23:59:59 in CreateDate, so the last day is included whole.
        QCOMPARE(daynumber::toDateTime(r.WorkDate), QDateTime(QDate(2006, 8, 1), QTime(0, 0)));
        QCOMPARE(daynumber::toDateTime(r.CreateDate), QDateTime(QDate(2006, 8, 4), QTime(23, 59, 59)));
    }

    void resultRow()
    {
        TCBWork r;
        r.WorkDate = daynumber::fromDate(QDate(2006, 8, 4));
        r.UserName = QStringLiteral("li");
        r.Title = QStringLiteral("t");
        r.Content = gbk::encode(QStringLiteral("一二三四五"));
        r.Length = 6;
        r.Remark = QStringLiteral("r");
        // The row holds the date, user name, title, the first Length bytes of the content decoded,
        // and the remark. Length 6 keeps three of the five double-byte characters.
        QCOMPARE(workRow(r),
                 (QStringList{QStringLiteral("2006-08-04"), QStringLiteral("li"), QStringLiteral("t"),
                              QStringLiteral("一二三"), QStringLiteral("r")}));
        r.Length = 5000; // more than the record holds
        // A Length past the end of the content gives the whole text instead of failing.
        QCOMPARE(workRow(r)[3], QStringLiteral("一二三四五"));
        // There are five column headers, one for each field of the row.
        QCOMPARE(workColumns().size(), 5);
    }
};

QTEST_GUILESS_MAIN(TestDiaryRules)
#include "tst_diaryrules.moc"
