// Report rules without windows: period titles around the year's edges,
// who may do what with an opened report, node texts, the report tree's
// add-or-replace, the query record and the result rows.
#include "directory/trees/treemodel.h"
#include "protocol/daynumber.h"
#include "protocol/gbk.h"
#include "reports/logtree.h"
#include "reports/reportrules.h"

#include <QTest>

using namespace tavik;
using namespace tavik::reports;

namespace {

// Builds a report summary dated 2006-08-04 with the user name "u" plus the id, so node texts in
// the tree test read "(u5)…" or "(u8)…" and end in "2006-08-04"; the type defaults to a day
// report.
TCBLogSub sub(qint32 id, qint32 user, const QString &title, qint32 type = pDay)
{
    TCBLogSub s;
    s.Logid = id;
    s.UserID = user;
    s.UserName = QStringLiteral("u%1").arg(user);
    s.Title = title;
    s.TypeID = type;
    s.LogDate = daynumber::fromDate(QDate(2006, 8, 4));
    return s;
}

// Gives the model a root with two heading nodes; addLog needs them, since before this it returns
// false, and the own-reports root is the first child.
void makeRoots(TreeModel &m)
{
    auto root = std::make_unique<TreeNode>();
    for (const QString &t : {QStringLiteral("提交上去的报告"), QStringLiteral("提交上来的报告")}) {
        auto n = std::make_unique<TreeNode>();
        n->kind = nkHeading;
        n->text = t;
        root->addChild(std::move(n));
    }
    // resetTo takes the whole new tree, dropping whatever the model held.
    m.resetTo(std::move(root));
}

// Keeps the children's order, so a comparison checks where a node sits as well as its text.
QStringList texts(const TreeNode *parent)
{
    QStringList out;
    for (const auto &c : parent->children)
        out << c->text;
    return out;
}

} // namespace

class TestReportRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Weeks pair the date's calendar year with the ISO week: 2007-12-31 is a Monday in ISO week 1
    // of 2008, yet the title is "W-200701"; 2010-01-01 lies in ISO week 53 of 2009, yet the title
    // is "W-201053". Quarters follow the month (March gives 01, April 02), and a type outside the
    // known ones falls back to the day format.
    void periodTitles_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("title");
        QTest::newRow("day") << int(pDay) << QDate(2006, 8, 4) << "D-20060804";
        QTest::newRow("week") << int(pWeek) << QDate(2006, 8, 4) << "W-200631";
        QTest::newRow("week 1 in december") << int(pWeek) << QDate(2007, 12, 31) << "W-200701";
        QTest::newRow("week 53 in january") << int(pWeek) << QDate(2010, 1, 1) << "W-201053";
        QTest::newRow("week 1 padded") << int(pWeek) << QDate(2009, 1, 1) << "W-200901";
        QTest::newRow("month") << int(pMonth) << QDate(2006, 8, 4) << "M-200608";
        QTest::newRow("month 12") << int(pMonth) << QDate(2006, 12, 31) << "M-200612";
        QTest::newRow("quarter march") << int(pQuarter) << QDate(2009, 3, 31) << "Q-200901";
        QTest::newRow("quarter april") << int(pQuarter) << QDate(2009, 4, 1) << "Q-200902";
        QTest::newRow("quarter september") << int(pQuarter) << QDate(2009, 9, 30) << "Q-200903";
        QTest::newRow("quarter october") << int(pQuarter) << QDate(2009, 10, 1) << "Q-200904";
        QTest::newRow("year") << int(pYear) << QDate(2006, 8, 4) << "Y-2006";
        QTest::newRow("unknown period is a day") << 9 << QDate(2006, 1, 2) << "D-20060102";
    }
    // periodTitle takes the type as a plain int, so the unknown value 9 reaches it unchanged.
    void periodTitles()
    {
        QFETCH(int, type);
        QFETCH(QDate, date);
        QFETCH(QString, title);
        QCOMPARE(periodTitle(type, date), title);
    }

    // zerostr pads to two digits and leaves longer numbers whole; the table pins Qstr for every
    // month from 0 to 13, including the two outside 1 to 12.
    void zerostrAndQstr()
    {
        QCOMPARE(zerostr(0), QStringLiteral("00"));
        QCOMPARE(zerostr(7), QStringLiteral("07"));
        QCOMPARE(zerostr(53), QStringLiteral("53"));
        QCOMPARE(zerostr(2006), QStringLiteral("2006"));
        const int quarters[] = {3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 3};
        for (int m = 0; m <= 13; ++m)
            QCOMPARE(Qstr(m), quarters[m]);
    }

    // me is the viewer's id, level the viewer's level, daysOld the report date's age against a
    // fixed today, inte the score; the record in modes() is always by user 5. At level 1 a daily
    // report is still editable at 3 days old and locked at 4, while a weekly one stays editable at
    // 4. A score locks the author out. At level 3, another's report opens for review, the viewer's
    // own report in ReviewOwn, and deletion is hidden once scored.
    void modes_data()
    {
        QTest::addColumn<int>("me");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("daysOld");
        QTest::addColumn<int>("inte");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("del");
        QTest::addColumn<bool>("texts");
        QTest::addColumn<bool>("review");
        const int author = 5;
        using M = LogMode;
        QTest::newRow("author editable")
            << author << 0 << int(pWeek) << 30 << 0 << int(M::Editable) << true << true << true << false;
        QTest::newRow("author scored")
            << author << 0 << int(pWeek) << 0 << 80 << int(M::Locked) << false << false << false << false;
        QTest::newRow("daily 3 days old")
            << author << 1 << int(pDay) << 3 << 0 << int(M::Editable) << true << true << true << false;
        QTest::newRow("daily 4 days old")
            << author << 1 << int(pDay) << 4 << 0 << int(M::Locked) << false << false << false << false;
        QTest::newRow("weekly 4 days old")
            << author << 1 << int(pWeek) << 4 << 0 << int(M::Editable) << true << true << true << false;
        QTest::newRow("leader reviews")
            << 9 << 3 << int(pDay) << 10 << 0 << int(M::Review) << true << true << false << true;
        QTest::newRow("leader, scored")
            << 9 << 3 << int(pDay) << 0 << 60 << int(M::Review) << true << false << false << true;
        QTest::newRow("leader's own")
            << author << 3 << int(pDay) << 10 << 0 << int(M::ReviewOwn) << true << true << false << true;
        QTest::newRow("other, not leader")
            << 9 << 2 << int(pDay) << 0 << 0 << int(M::ReadOnly) << false << false << false << true;
        QTest::newRow("other, scored")
            << 9 << 1 << int(pDay) << 0 << 70 << int(M::ReadOnly) << false << false << false << true;
    }
    // The last argument to logMode is false here; dayLogLiftsTheLock shows that true overrides the
    // age lock.
    void modes()
    {
        QFETCH(int, me);
        QFETCH(int, level);
        QFETCH(int, type);
        QFETCH(int, daysOld);
        QFETCH(int, inte);
        // A fixed today keeps the ages, and so the lock cases, the same on every run.
        const QDate today(2010, 1, 10);
        TCBLog r;
        r.Logid = 11;
        r.UserID = 5;
        r.TypeID = type;
        r.Inte = inte;
        r.LogDate = daynumber::fromDate(today.addDays(-daysOld));
        const LogMode mode = logMode(r, me, level, today, false);
        QTEST(int(mode), "mode");
        const LogControls c = controlsOf(mode, inte);
        QTEST(c.okVisible, "ok");
        QTEST(c.deleteVisible, "del");
        QTEST(c.textsEditable, "texts");
        QTEST(c.reviewEditable, "review");
        // The period buttons follow the text fields: enabled exactly when the texts are editable.
        QCOMPARE(c.periodEnabled, c.textsEditable);
    }

    // The report is 19 days old: with the flag set the author may still edit, without it the
    // report is locked, and a Logid of 0 (not yet saved) gives New whatever the age.
    void dayLogLiftsTheLock()
    {
        TCBLog r;
        r.Logid = 1;
        r.UserID = 5;
        r.LogDate = daynumber::fromDate(QDate(2010, 1, 1));
        QCOMPARE(logMode(r, 5, 0, QDate(2010, 1, 20), true), LogMode::Editable);
        QCOMPARE(logMode(r, 5, 0, QDate(2010, 1, 20), false), LogMode::Locked);
        r.Logid = 0;
        QCOMPARE(logMode(r, 5, 0, QDate(2010, 1, 20), false), LogMode::New);
    }

    // Another user's saved report is a review at level 3 and at level 1; the author's own report
    // becomes a review only at level 3 with a non-empty comment; an unsaved report (Logid 0) never
    // is.
    void reviewOrAuthor()
    {
        TCBLog r;
        r.Logid = 3;
        r.UserID = 5;
        QVERIFY(isReview(r, 9, 3, QString()));
        QVERIFY(isReview(r, 9, 1, QString()));
        QVERIFY(!isReview(r, 5, 3, QString())); // a leader's own report without comment: as author
        QVERIFY(isReview(r, 5, 3, QStringLiteral("好")));
        QVERIFY(!isReview(r, 5, 1, QStringLiteral("好")));
        r.Logid = 0;
        QVERIFY(!isReview(r, 9, 3, QStringLiteral("好")));
    }

    // logNodeText trims the title and joins "(name)", the title, the type's period text and the
    // date as yyyy-MM-dd; periodText covers types 0 to 4, and anything outside gets the text of 0.
    void nodeTexts()
    {
        TCBLogSub s = sub(1, 5, QStringLiteral("  D-20060804 "));
        s.UserName = QStringLiteral("zhang");
        QCOMPARE(logNodeText(s), QStringLiteral("(zhang)D-20060804(日工作报告)2006-08-04"));
        const QString periods[] = {QStringLiteral("日工作报告"), QStringLiteral("周工作报告"),
                                   QStringLiteral("月工作报告"), QStringLiteral("年工作报告"),
                                   QStringLiteral("季工作报告"), QStringLiteral("日工作报告")};
        for (int t = 0; t <= 4; ++t)
            QCOMPARE(periodText(t), periods[t]);
        QCOMPARE(periodText(7), periods[5]);
        QCOMPARE(periodText(-1), periods[5]);
    }

    // addLog places a report by comparing its UserID with the given id (5): user 5 goes under the
    // first root, anyone else under the second. Adding a known Logid replaces its node and appends
    // it at the end, even across roots.
    void treeAddReplaceMoveRemove()
    {
        TreeModel m;
        QVERIFY(!addLog(m, sub(1, 5, QStringLiteral("a")), 5)); // no roots before the login
        makeRoots(m);
        TreeNode *mine = myLogNode(m);
        TreeNode *his = hisLogNode(m);
        QVERIFY(addLog(m, sub(1, 5, QStringLiteral("a")), 5));
        QVERIFY(addLog(m, sub(2, 5, QStringLiteral("b")), 5));
        QVERIFY(addLog(m, sub(3, 8, QStringLiteral("c")), 5));
        QVERIFY(mine->expanded && his->expanded);
        QCOMPARE(texts(mine).size(), 2);
        // The same report again (scored): one node, now last, with the new text.
        QVERIFY(addLog(m, sub(1, 5, QStringLiteral("a2")), 5));
        QCOMPARE(texts(mine), (QStringList{QStringLiteral("(u5)b(日工作报告)2006-08-04"),
                                           QStringLiteral("(u5)a2(日工作报告)2006-08-04")}));
        QCOMPARE(m.itemNodes(1).size(), 1);
        // A report node gets kReportNodeKind and image 0, and itemNodes finds exactly one node for
        // the id after the replacement.
        QCOMPARE(m.firstItemNode(1)->kind, kReportNodeKind);
        QCOMPARE(TreeModel::imageOf(*m.firstItemNode(1)), 0);
        // A report of the user's id under the other root moves there.
        QVERIFY(addLog(m, sub(2, 8, QStringLiteral("b")), 5));
        QCOMPARE(texts(mine).size(), 1);
        QCOMPARE(texts(his).size(), 2);
        // Removing: unknown ids change nothing.
        QVERIFY(!removeLog(m, 99));
        QVERIFY(removeLog(m, 3));
        QCOMPARE(texts(his), (QStringList{QStringLiteral("(u8)b(日工作报告)2006-08-04")}));
        QVERIFY(m.itemNodes(3).isEmpty());
    }

    // With no date range, the record carries LogDate -1 and CreateDate 0, and TypeID -1 stays the
    // unset value; a blank title passes through as it is.
    void queryRecord()
    {
        LogQuery q;
        q.Title = QStringLiteral(" ");
        TCBLog r = logQueryRecord(q);
        QCOMPARE(r.LogDate, -1.0);
        QCOMPARE(r.CreateDate, 0.0);
        QCOMPARE(r.Title, QStringLiteral(" "));
        QCOMPARE(r.TypeID, -1);
        // With a range, from becomes LogDate at 00:00 and to becomes CreateDate at 23:59:59, so a
        // single day covers the whole of it; TypeID and WeekSeq pass through and Logid stays 0.
        q.dateRange = true;
        q.from = QDate(2006, 8, 4);
        q.to = QDate(2006, 8, 4);
        q.TypeID = 4;
        q.WeekSeq = 31;
        r = logQueryRecord(q);
        QCOMPARE(daynumber::toDateTime(r.LogDate), QDateTime(QDate(2006, 8, 4), QTime(0, 0)));
        QCOMPARE(daynumber::toDateTime(r.CreateDate), QDateTime(QDate(2006, 8, 4), QTime(23, 59, 59)));
        QCOMPARE(r.TypeID, 4);
        QCOMPARE(r.WeekSeq, 31);
        QCOMPARE(r.Logid, 0);
    }

    // logRow cuts Content to Length GBK bytes: four Chinese characters are 8 bytes, plus "ab"
    // makes 10. Type 9 shows the day period text.
    void resultRows()
    {
        TCBLog r;
        r.Logid = 4;
        r.LogDate = daynumber::fromDate(QDate(2006, 8, 4));
        r.Content = QStringLiteral("汉字内容abcdef");
        r.Length = 10;
        r.TypeID = 9;
        r.WeekSeq = 31;
        r.Inte = 85;
        const QStringList row = logRow(r);
        QCOMPARE(row.size(), logColumns().size());
        QCOMPARE(row[0], QStringLiteral("2006-08-04"));
        QCOMPARE(row[4], QStringLiteral("汉字内容ab")); // the first 10 bytes
        QCOMPARE(row[7], QStringLiteral("日工作报告"));
        QCOMPARE(row[8], QStringLiteral("31"));
        QCOMPARE(row[9], QStringLiteral("85"));
        // sortByDate orders by LogDate ascending and keeps equal dates in their order: rows 2 and
        // 3 share a date, and row 1, moved two days later, ends last.
        QList<TCBLog> rows(3, r);
        rows[0].LogDate += 2;
        rows[0].Logid = 1;
        rows[1].Logid = 2;
        rows[2].Logid = 3;
        sortByDate(rows);
        QCOMPARE(rows[0].Logid, 2);
        QCOMPARE(rows[1].Logid, 3);
        QCOMPARE(rows[2].Logid, 1);
    }

    // longText sets Length to the GBK byte count and Seq to 1, so 1800 ASCII bytes stay 1800,
    // while the two Chinese characters count as 4 bytes and Content holds the GBK encoding.
    void longTextCarriesAll1800Bytes()
    {
        const QString text(1800, QLatin1Char('x'));
        TCBText t = longText(-3, 7, 2, 0, text);
        QCOMPARE(t.Length, 1800);
        QCOMPARE(t.Content.size(), 1800);
        QCOMPARE(t.id, -3);
        QCOMPARE(t.TypeID, 2);
        QCOMPARE(t.Seq, 1);
        QCOMPARE(t.PID, 0);
        t = longText(5, 7, 3, 12, QStringLiteral("中文"));
        QCOMPARE(t.Length, 4);
        QCOMPARE(gbk::decode(t.Content), QStringLiteral("中文"));
    }
};

// No QApplication is created, since these rules build no widgets.
QTEST_GUILESS_MAIN(TestReportRules)
#include "tst_reportrules.moc"
