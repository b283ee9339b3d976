// The directory lists: arrival order, the id indexes, Me, the name lookup and
// the department subtree walk.
#include "directory/directory.h"

#include <QTest>

using namespace tavik;

namespace {

// Only the id and the two names are set; nothing below reads other fields.
Employee person(qint32 id, const QString &login, const QString &name)
{
    Employee e;
    e.ID = id;
    e.LoginName = login;
    e.Name = name;
    return e;
}

Branch department(qint32 id, qint32 parent)
{
    Branch b;
    b.ID = id;
    b.ParentID = parent;
    b.Name = QStringLiteral("部门%1").arg(id);
    return b;
}

// A small organisation, in arrival order:
//   1 (parent 0, missing)     top
//   ├─ 2                       first child of 1
//   │   └─ 4
//   ├─ 3                       second child of 1
//   │   └─ 6 (arrives before 5)
//   5 (parent 99, missing)     a second top
//   7 <-> 8                    a cycle in ParentID
//   9 (parent 9)               its own parent
void fillTree(Directory &d)
{
    // The arrival order puts 6 before 4 and 5 after both, so the walks below show whether children
    // follow list order or id order.
    for (const auto &[id, parent] :
         {std::pair{1, 0}, {2, 1}, {3, 1}, {6, 3}, {4, 2}, {5, 99}, {7, 8}, {8, 7}, {9, 9}})
        d.addBranch(department(id, parent));
}

} // namespace

class TestDirectory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // addEmployee stores its own copy and returns a pointer to it. The pointer still points at the
    // same block after 1000 more additions. Index 500 is the 500th person added after the first,
    // so its id is 100 + 499 = 599.
    void keepsArrivalOrderAndStableCopies()
    {
        Directory d;
        Employee source = person(7, QStringLiteral("li"), QStringLiteral("李四"));
        Employee *first = d.addEmployee(source);
        source.Name = QStringLiteral("changed");
        QCOMPARE(first->Name, QStringLiteral("李四")); // a copy, not the caller's record
        // Growing the list must not move the blocks others point to.
        for (int i = 0; i < 1000; ++i)
            d.addEmployee(person(100 + i, QString::number(i), QString::number(i)));
        QCOMPARE(d.Employees().size(), 1001u);
        QCOMPARE(d.Employees().front().get(), first);
        QCOMPARE(d.Employees()[500]->ID, 599);
        QCOMPARE(d.FindEmployeeByID(7), first);
    }

    // With duplicate ids, both lookups return the earliest block, and an id that is absent gives
    // nullptr.
    void indexFindsFirstOfDuplicateIDs()
    {
        Directory d;
        Employee *a = d.addEmployee(person(5, QStringLiteral("a"), QStringLiteral("A")));
        d.addEmployee(person(5, QStringLiteral("b"), QStringLiteral("B")));
        QCOMPARE(d.FindEmployeeByID(5), a);
        QCOMPARE(d.FindEmployeeByID(6), nullptr);

        const Branch *top = d.addBranch(department(3, 0));
        d.addBranch(department(3, 1));
        QCOMPARE(d.branchByID(3), top);
        QCOMPARE(d.branchByID(4), nullptr);
    }

    // Clearing empties both lists, both id indexes, the name lookup and Me. An id that is no
    // longer known still yields itself from branchAndDescendants.
    void clearEmptiesListsIndexesAndMe()
    {
        Directory d;
        d.Me = d.addEmployee(person(1, QStringLiteral("me"), QStringLiteral("我")));
        const Employee *shown = d.Me; // as a tree node of the previous batch would hold it
        fillTree(d);
        const Branch *shownBranch = d.branchByID(3);
        d.clearEmployees();
        d.clearBranchs();
        QVERIFY(d.Employees().empty());
        QVERIFY(d.Branchs().empty());
        QCOMPARE(d.Me, nullptr);
        QCOMPARE(d.FindEmployeeByID(1), nullptr);
        QCOMPARE(d.FindEmployeeByName(QStringLiteral("me")), nullptr);
        QCOMPARE(d.branchByID(1), nullptr);
        QVERIFY(d.childBranchs(1).empty());
        QCOMPARE(d.branchAndDescendants(1), QSet<qint32>{1});
        // Blocks of the emptied batch stay readable until reset (checked by
        // the sanitizer build).
        QCOMPARE(shown->Name, QStringLiteral("我"));
        QCOMPARE(shownBranch->ParentID, 1);

        // A new batch after a clear indexes afresh.
        Employee *again = d.addEmployee(person(1, QStringLiteral("x"), QStringLiteral("X")));
        d.addBranch(department(1, 0));
        QCOMPARE(d.FindEmployeeByID(1), again);
        QCOMPARE(d.branchAndDescendants(1), QSet<qint32>{1});
    }

    // reset drops everything, including people added after an earlier clear.
    void resetEmptiesEverything()
    {
        Directory d;
        d.Me = d.addEmployee(person(1, QStringLiteral("me"), QStringLiteral("我")));
        fillTree(d);
        d.clearEmployees();
        d.addEmployee(person(2, QStringLiteral("b"), QStringLiteral("B")));
        d.reset();
        QVERIFY(d.Employees().empty());
        QVERIFY(d.Branchs().empty());
        QCOMPARE(d.Me, nullptr);
        QCOMPARE(d.FindEmployeeByID(2), nullptr);
        QCOMPARE(d.branchByID(1), nullptr);
    }

    // People are tried in arrival order. Each one is matched on both names, and the first person
    // who matches wins. Matching is exact: case-sensitive, untrimmed, and the empty text finds no
    // one here.
    void findEmployeeByName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expectedID"); // 0: none

        // Arrival order: 1 "zhang"/"王五", 2 "wang"/"王五", 3 "王五"/"赵六", 4 "Zhao"/"zhao"
        QTest::newRow("display name of the earlier person beats a later account name") << "王五" << 1;
        QTest::newRow("account name") << "wang" << 2;
        QTest::newRow("display name only") << "赵六" << 3;
        QTest::newRow("case-sensitive account") << "Zhao" << 4;
        QTest::newRow("case-sensitive display") << "zhao" << 4;
        QTest::newRow("no case folding") << "WANG" << 0;
        QTest::newRow("no trimming") << " wang" << 0;
        QTest::newRow("empty text") << "" << 0;
    }
    void findEmployeeByName()
    {
        QFETCH(QString, text);
        QFETCH(int, expectedID);
        Directory d;
        d.addEmployee(person(1, QStringLiteral("zhang"), QStringLiteral("王五")));
        d.addEmployee(person(2, QStringLiteral("wang"), QStringLiteral("王五")));
        d.addEmployee(person(3, QStringLiteral("王五"), QStringLiteral("赵六")));
        d.addEmployee(person(4, QStringLiteral("Zhao"), QStringLiteral("zhao")));
        const Employee *found = d.FindEmployeeByName(text);
        QCOMPARE(found ? found->ID : 0, expectedID);
    }

    void accountNameTestedBeforeDisplayNameInListOrder()
    {
        // The first person's account name equals a later person's display name:
        // the earlier block wins, by its account name.
        Directory d;
        d.addEmployee(person(1, QStringLiteral("lisi"), QStringLiteral("李四")));
        d.addEmployee(person(2, QStringLiteral("li"), QStringLiteral("lisi")));
        QCOMPARE(d.FindEmployeeByName(QStringLiteral("lisi"))->ID, 1);
        // A name changed after arrival is found under the new name.
        d.Employees()[1]->Name = QStringLiteral("新名");
        // The lookup reads the Name as it is now, not as it was when the person arrived.
        QCOMPARE(d.FindEmployeeByName(QStringLiteral("新名"))->ID, 2);
    }

    // FindBranchsByID overwrites out with the id, then its descendants depth first, children in
    // list order. Each id it adds also goes onto seen. An id already in seen is skipped together
    // with its subtree. This skipping is also what ends the 7/8 cycle and the self-parent 9.
    // Tokens in seen must match exactly: "03" and " 2" do not block 3 or 2, so those rows give the
    // full walk. For example, with seen "3", starting at 1 gives 1,2,4 and seen becomes "3,1,2,4".
    void findBranchsByID_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("seenBefore");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("seenAfter");

        QTest::newRow("whole subtree, children in list order") << 1 << ""
                                                               << "1,2,4,3,6"
                                                               << "1,2,4,3,6";
        QTest::newRow("inner department") << 3 << ""
                                          << "3,6"
                                          << "3,6";
        QTest::newRow("leaf") << 4 << ""
                              << "4"
                              << "4";
        QTest::newRow("parent missing: a top of its own") << 5 << ""
                                                          << "5"
                                                          << "5";
        QTest::newRow("unknown id still names itself") << 42 << ""
                                                       << "42"
                                                       << "42";
        QTest::newRow("cycle ends") << 7 << ""
                                    << "7,8"
                                    << "7,8";
        QTest::newRow("own parent") << 9 << ""
                                    << "9"
                                    << "9";
        QTest::newRow("already seen: nothing") << 3 << "1,3"
                                               << ""
                                               << "1,3";
        QTest::newRow("seen branch is skipped") << 1 << "3"
                                                << "1,2,4"
                                                << "3,1,2,4";
        QTest::newRow("seen tokens compare exactly") << 1 << "03, 2,x"
                                                     << "1,2,4,3,6"
                                                     << "03, 2,x,1,2,4,3,6";
        QTest::newRow("negative ids") << -1 << ""
                                      << "-1"
                                      << "-1";
    }
    void findBranchsByID()
    {
        QFETCH(int, id);
        QFETCH(QString, seenBefore);
        QFETCH(QString, result);
        QFETCH(QString, seenAfter);
        Directory d;
        fillTree(d);
        QString seen = seenBefore;
        // out starts non-empty to show the result replaces it rather than appending to it.
        QString out = QStringLiteral("stale");
        d.FindBranchsByID(id, seen, out);
        QCOMPARE(out, result);
        // Membership, not spelling, is what callers read from seen.
        const QStringList expected = seenAfter.split(u',', Qt::SkipEmptyParts);
        const QStringList actual = seen.split(u',', Qt::SkipEmptyParts);
        QCOMPARE(QSet<QString>(actual.begin(), actual.end()),
                 QSet<QString>(expected.begin(), expected.end()));
        // seen only grows at its end; earlier text is never rewritten.
        QVERIFY(seen.startsWith(seenBefore));

        // The fast form gives the same set.
        if (seenBefore.isEmpty()) {
            QSet<qint32> ids;
            for (const QString &t : result.split(u',', Qt::SkipEmptyParts))
                ids.insert(t.toInt());
            QCOMPARE(d.branchAndDescendants(id), ids);
        }
    }

    // A chain 200000 deep would run out of stack with a recursive walk, so both forms must walk it
    // without recursion. Starting two levels from the bottom gives the last three ids.
    void deepChainDoesNotRecurse()
    {
        Directory d;
        constexpr int depth = 200000;
        for (int i = 1; i <= depth; ++i)
            d.addBranch(department(i, i - 1));
        QCOMPARE(d.branchAndDescendants(1).size(), depth);
        QString seen, result;
        d.FindBranchsByID(depth - 2, seen, result);
        QCOMPARE(result, QStringLiteral("%1,%2,%3").arg(depth - 2).arg(depth - 1).arg(depth));
    }

    // An id matches only a whole comma-separated token. 2 is not found in "1,12,3" although "12"
    // contains it, and an empty list finds nothing, even for 0.
    void idInList_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("found");
        QTest::newRow("middle") << 12 << "1,12,3" << true;
        QTest::newRow("first") << 1 << "1,12,3" << true;
        QTest::newRow("last") << 3 << "1,12,3" << true;
        QTest::newRow("prefix of another id") << 2 << "1,12,3" << false;
        QTest::newRow("empty list") << 0 << "" << false;
        QTest::newRow("negative") << -4 << "-4" << true;
    }
    void idInList()
    {
        QFETCH(int, id);
        QFETCH(QString, list);
        QFETCH(bool, found);
        QCOMPARE(tavik::idInList(id, list), found);
    }
};

QTEST_GUILESS_MAIN(TestDirectory)
#include "tst_directory.moc"
