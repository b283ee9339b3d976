// Bulletin rules without windows: the node text, reminders before, at and
// after their time of day, at midnight and with "(" in the title, the
// receivers list with more than 16 ticked, the reminder moment, the query.
#include "bulletins/bulletinlist.h"
#include "bulletins/bulletinrules.h"
#include "directory/trees/treemodel.h"
#include "protocol/daynumber.h"

#include <QTest>

using namespace tavik;
using namespace tavik::bulletins;

namespace {

// Builds a bulletin record whose publisher and responsible names are fixed, so the expected node
// texts below can spell them out; the hint moment is stored in day-number form through
// daynumber::fromDateTime.
TCBBoardSub board(qint32 id, const QString &title, QDateTime hint)
{
    TCBBoardSub b;
    b.id = id;
    b.Title = title;
    b.HintDate = daynumber::fromDateTime(hint);
    b.FromName = QStringLiteral("zhang");
    b.WhoName = QStringLiteral("李四");
    return b;
}

} // namespace

class TestBulletinRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The node text is the title, then in parentheses the hint date and time, the publisher and
    // the person responsible; a hint at exactly 00:00 drops the time and shows the date alone.
    void nodeText()
    {
        const TCBBoardSub b = board(1, QStringLiteral("开会"), QDateTime(QDate(2006, 8, 5), QTime(9, 0)));
        QCOMPARE(boardNodeText(b), QStringLiteral("开会(2006-08-05 09:00:00 发布人:zhang 责任人:李四)"));
        const TCBBoardSub m = board(1, QStringLiteral("开会"), QDateTime(QDate(2006, 8, 5), QTime(0, 0)));
        QCOMPARE(boardNodeText(m), QStringLiteral("开会(2006-08-05 发布人:zhang 责任人:李四)"));
    }

    // Whether a reminder is due depends only on the time of day: it is due once now reaches the
    // hint time. A hint of exactly 00:00:00 is never due, even at 23:59:59, while 00:00:01 is. The
    // "(" rows put "(12:00:00" in the title: with a 15:30 hint the reminder is not due at 13:00,
    // so the title's time is not the one used.
    void reminders_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QTime>("hint");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<bool>("due");
        QTest::newRow("before") << "a" << QTime(9, 0) << QTime(8, 59, 59) << false;
        QTest::newRow("at") << "a" << QTime(9, 0) << QTime(9, 0) << true;
        QTest::newRow("after") << "a" << QTime(9, 0) << QTime(10, 0) << true;
        QTest::newRow("midnight never") << "a" << QTime(0, 0) << QTime(23, 59, 59) << false;
        QTest::newRow("one second past midnight") << "a" << QTime(0, 0, 1) << QTime(0, 0, 1) << true;
        QTest::newRow("title with (") << "会议(重要) (12:00:00" << QTime(15, 30) << QTime(13, 0) << false;
        QTest::newRow("title with (, due")
            << "会议(重要) (12:00:00" << QTime(15, 30) << QTime(15, 30) << true;
    }
    void reminders()
    {
        QFETCH(QString, title);
        QFETCH(QTime, hint);
        QFETCH(QTime, now);
        QFETCH(bool, due);
        // The date of the reminder plays no part: yesterday's and tomorrow's alike.
        for (int days : {-1, 0, 1}) {
            // The same time of day on 2006-08-03, 08-04 and 08-05 must give the same answer every
            // time.
            const TCBBoardSub b = board(5, title, QDateTime(QDate(2006, 8, 4).addDays(days), hint));
            // The bare rule on the stored hint value must agree with the expected flag before the
            // list is checked.
            QCOMPARE(reminderDue(b.HintDate, now), due);
            TreeModel m;
            BulletinList list(m);
            list.add(b);
            QStringList shown;
            const auto announce = [&](const QString &t) { shown << t; };
            // tick returns how many reminders it raised in this pass, so a due row gives 1 and any
            // other row gives 0.
            QCOMPARE(list.tick(now, announce), due ? 1 : 0);
            // Once alerted, never again; otherwise as its time says an hour later.
            const bool later = !due && reminderDue(b.HintDate, now.addSecs(3600));
            QCOMPARE(list.tick(now.addSecs(3600), announce), later ? 1 : 0);
            // The announced text is the row's node text, the same string boardNodeText builds.
            if (due)
                QCOMPARE(shown.first(), boardNodeText(b));
        }
    }

    // Adding the same record twice gives two separate rows, each alerted on its own, and remove
    // takes away only the first row with that id.
    void sameBulletinTwiceAlertsTwiceAndRemovesFirst()
    {
        TreeModel m;
        BulletinList list(m);
        const TCBBoardSub b = board(5, QStringLiteral("t"), QDateTime(QDate(2006, 8, 4), QTime(9, 0)));
        list.add(b);
        list.add(board(6, QStringLiteral("u"), QDateTime(QDate(2006, 8, 4), QTime(9, 0))));
        list.add(b);
        QCOMPARE(m.rowCount(), 3);
        int n = 0;
        // At 09:00:30 all three rows are due and each is announced once.
        QCOMPARE(list.tick(QTime(9, 0, 30), [&](const QString &) { ++n; }), 3);
        // A minute later nothing is raised again, because every row now carries its alerted mark.
        QCOMPARE(list.tick(QTime(9, 1, 30), [&](const QString &) { ++n; }), 0);
        // The alerted mark is read back from the tree node itself.
        QVERIFY(BulletinList::alerted(*m.root()->children[0]));
        // Removing id 5 drops the first row only, so the order becomes 6 then the second 5; an id
        // that is not present returns false.
        QVERIFY(list.remove(5));
        QCOMPARE(m.rowCount(), 2);
        QCOMPARE(m.root()->children[0]->itemId, 6);
        QCOMPARE(m.root()->children[1]->itemId, 5);
        QVERIFY(!list.remove(9));
    }

    // With 17 picks the list stops at 16 and sets overflow. ToList has a comma before, between and
    // after the ids, while names are joined by commas with none at either end.
    void toListStopsAt16()
    {
        QList<Receiver> picked;
        for (int i = 1; i <= 17; ++i)
            picked.append({i, QStringLiteral("p%1").arg(i)});
        const Receivers r = buildToList(picked);
        QVERIFY(r.overflow);
        QCOMPARE(r.count, 16);
        QCOMPARE(r.ToList, QStringLiteral(",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,"));
        QVERIFY(r.names.startsWith(QStringLiteral("p1,p2,")));
        QVERIFY(r.names.endsWith(QStringLiteral(",p16")));
        // Picks keep their given order, 12 before 5, and are not sorted.
        const Receivers two = buildToList({{12, QStringLiteral("张三")}, {5, QStringLiteral("李四")}});
        QVERIFY(!two.overflow);
        QCOMPARE(two.ToList, QStringLiteral(",12,5,"));
        QCOMPARE(two.names, QStringLiteral("张三,李四"));
        // No picks give an empty ToList, not a lone comma.
        QCOMPARE(buildToList({}).ToList, QString());
        // Exactly 16 picks fit without overflow.
        picked.removeLast();
        QVERIFY(!buildToList(picked).overflow);
    }

    // hintDateOf joins the date with the time text. An invalid time such as 25:00:00, or the blank
    // mask, falls back to now as a whole, so its date 08-04 replaces the given 08-05.
    void hintDates()
    {
        const QDateTime now(QDate(2006, 8, 4), QTime(10, 11, 12));
        QCOMPARE(daynumber::toDateTime(hintDateOf(QDate(2006, 8, 5), QStringLiteral("09:30:00"), now)),
                 QDateTime(QDate(2006, 8, 5), QTime(9, 30)));
        QCOMPARE(daynumber::toDateTime(hintDateOf(QDate(2006, 8, 5), QStringLiteral("25:00:00"), now)), now);
        QCOMPARE(daynumber::toDateTime(hintDateOf(QDate(2006, 8, 5), QStringLiteral("  :  :  "), now)), now);
    }

    // Fields are trimmed, and a blank one becomes empty. Without a date range BeginDate1 is -1 and
    // BeginDate2 is 0.
    void queryRecord()
    {
        BoardQuery q;
        q.WhoName = QStringLiteral(" ");
        q.FromName = QStringLiteral(" zhang ");
        q.Title = QStringLiteral(" ");
        TCBBoardCon r = boardQueryRecord(q);
        QCOMPARE(r.BeginDate1, -1.0);
        QCOMPARE(r.BeginDate2, 0.0);
        QCOMPARE(r.WhoName, QString());
        QCOMPARE(r.FromName, QStringLiteral("zhang"));
        QCOMPARE(r.Title, QString());
        q.dateRange = true;
        q.from = QDate(2006, 8, 1);
        q.to = QDate(2006, 8, 4);
        r = boardQueryRecord(q);
        // With a range, both bounds are the day numbers of the dates alone, with no time of day.
        QCOMPARE(r.BeginDate1, daynumber::fromDate(QDate(2006, 8, 1)));
        QCOMPARE(r.BeginDate2, daynumber::fromDate(QDate(2006, 8, 4))); // whole days
        const TCBBoardSub b = board(1, QStringLiteral("t"), QDateTime(QDate(2006, 8, 5), QTime(9, 0)));
        // A result row holds the hint date, the person responsible, the publisher and the title,
        // in that order.
        QCOMPARE(boardRow(b), (QStringList{QStringLiteral("2006-08-05"), QStringLiteral("李四"),
                                           QStringLiteral("zhang"), QStringLiteral("t")}));
    }
};

// A core application is enough here, because no test in this file opens a window.
QTEST_GUILESS_MAIN(TestBulletinRules)
#include "tst_bulletinrules.moc"
