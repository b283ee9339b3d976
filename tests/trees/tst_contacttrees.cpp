// The main window's trees built from the directory: level filters, the
// IsLevel rule, nesting by ParentID, node kinds, images, colours and hints.
#include "treefixture.h"

#include "directory/trees/listviewdata.h"
#include "directory/varnix.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavik;

// Each slot fills a Directory from the fixture, chooses Me, builds a TreeModel with
// GetListViewData and then checks either fixture::dump or the values the model gives per role. In
// the dump, a node shows as its name, its children follow in brackets, and top-level nodes are
// separated by spaces.
class TestContactTrees : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void departmentTree_data()
    {
        // The id given to dir.Me. Per the row names, 10 is level 3, 20 is level 2, 22 is level 1
        // and 30 is staff, and that level decides which departments and colleagues appear.
        QTest::addColumn<qint32>("me");
        QTest::addColumn<bool>("isLevel");
        QTest::addColumn<QString>("expected");
        // Level 3: every department, the one with a missing parent at the top;
        // people first, then sub-departments; 无部门 nowhere.
        QTest::newRow("level 3")
            << 10 << false
            << QStringLiteral(
                   "总部[总经理,销售部[销售经理,销售主管,组长,销售员,华东[华东员]],研发部[程序员]] "
                   "外包[外包员]");
        QTest::newRow("level 2 sees own department and below")
            << 20 << false << QStringLiteral("销售部[销售经理,销售主管,组长,销售员,华东[华东员]]");
        // Worked case: 20 is 销售经理 (L2). With IsLevel on, 销售主管 is dropped as a level 2 or 3
        // colleague, but 20 stays because it is the viewer itself.
        QTest::newRow("level 2 with IsLevel hides level 2 and 3 colleagues")
            << 20 << true << QStringLiteral("销售部[销售经理,组长,销售员,华东[华东员]]");
        QTest::newRow("level 1 sees own department only, at the top")
            << 22 << false << QStringLiteral("销售部[销售经理,销售主管,组长,销售员]");
        // 22 is 组长 (L1). With IsLevel on, 销售经理 and 销售主管 are dropped. Even without IsLevel, a level
        // 1 viewer never sees the sub-department 华东.
        QTest::newRow("level 1 with IsLevel sees level 0 and self")
            << 22 << true << QStringLiteral("销售部[组长,销售员]");
        QTest::newRow("staff sees own department; IsLevel does not apply")
            << 30 << true << QStringLiteral("华东[华东员]");
        QTest::newRow("level 3 with IsLevel hides nobody")
            << 10 << true
            << QStringLiteral(
                   "总部[总经理,销售部[销售经理,销售主管,组长,销售员,华东[华东员]],研发部[程序员]] "
                   "外包[外包员]");
    }
    void departmentTree()
    {
        QFETCH(qint32, me);
        QFETCH(bool, isLevel);
        QFETCH(QString, expected);
        Directory dir;
        fixture::fill(dir);
        // Me has to be set before the tree is built, because the filter reads its level and
        // department from it.
        dir.Me = dir.FindEmployeeByID(me);
        Varnix v;
        v.IsLevel = isLevel;
        TreeModel model;
        GetListViewData(model, tsDepartments, dir, v);
        QCOMPARE(fixture::dump(model), expected);
    }

    void nodesCarryKindsRecordsAndImages()
    {
        Directory dir;
        fixture::fill(dir);
        dir.Me = dir.FindEmployeeByID(10);
        // States are set before building, so the first pass already renders them. 21 shows its
        // state in the text, while 22 in 断开 keeps its level tag but changes colour and image.
        dir.FindEmployeeByID(21)->State = QStringLiteral("忙碌");
        dir.FindEmployeeByID(22)->State = QStringLiteral("断开");
        TreeModel model;
        GetListViewData(model, tsDepartments, dir, Varnix{});

        const QModelIndex top = model.index(0, 0);
        // The first top row is 总部, and its RecordID holds the branch id 1.
        QCOMPARE(top.data(TreeRole::Kind).toInt(), int(nkBranch));
        QCOMPARE(top.data(TreeRole::RecordID).toInt(), 1);
        QCOMPARE(top.data(TreeRole::Image).toInt(), 2); // collapsed department
        // The image follows the node's expanded flag, so it reads 2 before setExpanded and 3 after
        // it.
        model.setExpanded(top, true);
        QCOMPARE(top.data(TreeRole::Image).toInt(), 3);
        // Departments carry no text colour and no hint, so the view falls back to its defaults.
        QVERIFY(!top.data(TreeRole::TextColour).isValid());
        QVERIFY(!top.data(TreeRole::Hint).isValid()); // no hint for departments

        // Each person here must appear in the model's person index exactly once. The lambda checks
        // kind, text, image and colour through the model's roles, not through node fields.
        const auto check = [&](qint32 id, const QString &text, int image, uint colour) {
            const QList<TreeNode *> nodes = model.personNodes(id);
            QCOMPARE(nodes.size(), 1);
            const QModelIndex i = model.indexOf(nodes.first());
            QCOMPARE(i.data(TreeRole::Kind).toInt(), int(nkPerson));
            QCOMPARE(i.data().toString(), text);
            QCOMPARE(i.data(TreeRole::Image).toInt(), image);
            QCOMPARE(i.data(TreeRole::TextColour).toUInt(), colour);
        };
        check(20, QStringLiteral("销售经理(L2)"), 7, 0x008000);
        check(21, QStringLiteral("销售主管(忙碌)"), 9, 0x008000);
        // 断开 is drawn in 0xFF8000 with the main palette. The picker palette in tst_pickertrees
        // paints the same state 0xFF0000.
        check(22, QStringLiteral("组长(L1)"), 6, 0xFF8000);
        // The hint is the display text, a newline, and then the level tag alone.
        QCOMPARE(model.indexOf(model.personNodes(20).first()).data(TreeRole::Hint).toString(),
                 QStringLiteral("销售经理(L2)\nL2"));
    }

    void presenceChangeUpdatesTheNode()
    {
        Directory dir;
        fixture::fill(dir);
        dir.Me = dir.FindEmployeeByID(10);
        TreeModel model;
        GetListViewData(model, tsDepartments, dir, Varnix{});
        // 40 is 程序员. The spy is attached after the build, so only the update below is counted.
        TreeNode *node = model.personNodes(40).first();
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The model does not notice changes to an Employee by itself. updatePersonNode must be
        // called after the state is set. A state outside the known set is shown verbatim with
        // image 8.
        dir.FindEmployeeByID(40)->State = QStringLiteral("喝茶去了"); // not in the table
        model.updatePersonNode(node);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(node->text, QStringLiteral("程序员(喝茶去了)"));
        QCOMPARE(TreeModel::imageOf(*node), 8);
    }

    void workHeadings_data()
    {
        QTest::addColumn<int>("style");
        // Both work styles are expected to produce the same two headings.
        QTest::newRow("my work") << int(tsMyWork);
        QTest::newRow("my published work") << int(tsMySentWork);
    }
    void workHeadings()
    {
        QFETCH(int, style);
        Directory dir;
        fixture::fill(dir);
        TreeModel model;
        // No Me is chosen here. The returned WorkHeadings point straight at the two heading nodes,
        // which are the root's first two children.
        const WorkHeadings h = GetListViewData(model, style, dir, Varnix{});
        QCOMPARE(fixture::dump(model), QStringLiteral("待办工作 已办工作"));
        QCOMPARE(h.wait, model.root()->children[0].get());
        QCOMPARE(h.over, model.root()->children[1].get());
        const QModelIndex wait = model.index(0, 0);
        QCOMPARE(wait.data(TreeRole::Kind).toInt(), int(nkHeading));
        // Headings start expanded (image 4) and collapse to 5, are bold, and use the fixed colour
        // 0x464A93.
        QCOMPARE(wait.data(TreeRole::Image).toInt(), 4); // expanded
        QCOMPARE(wait.data(TreeRole::TextColour).toUInt(), 0x464A93u);
        QVERIFY(wait.data(TreeRole::Bold).toBool());
        model.setExpanded(wait, false);
        QCOMPARE(wait.data(TreeRole::Image).toInt(), 5);
    }

    void parentCyclesAndSelfParentsStayFinite()
    {
        Directory dir;
        // Branch 1 and branch 2 name each other as parent, and 3 names itself. Building has to
        // stop instead of looping.
        dir.addBranch(fixture::branch(1, 2, QStringLiteral("甲")));
        dir.addBranch(fixture::branch(2, 1, QStringLiteral("乙")));
        dir.addBranch(fixture::branch(3, 3, QStringLiteral("丙")));
        // The expected dump "乙[甲[人]] 丙 甲二" shows the outcome: the cycle is cut, leaving 乙 on top
        // with 甲 under it. 丙 becomes a root, and the duplicate 甲二 still shows as a root of its own
        // while person 9 in branch 1 joins 甲.
        dir.addBranch(fixture::branch(1, 0, QStringLiteral("甲二"))); // duplicate id: the first wins
        // The last argument of fixture::person is the level. Level 3 lets Me see every branch.
        dir.Me = dir.addEmployee(fixture::person(9, 1, QStringLiteral("人"), 3));
        TreeModel model;
        GetListViewData(model, tsDepartments, dir, Varnix{});
        QCOMPARE(fixture::dump(model), QStringLiteral("乙[甲[人]] 丙 甲二"));
    }

    void rebuildReplacesEverything()
    {
        Directory dir;
        fixture::fill(dir);
        dir.Me = dir.FindEmployeeByID(10);
        TreeModel model;
        GetListViewData(model, tsDepartments, dir, Varnix{});
        // Building again with a different style must drop the old rows and also clear the person
        // index. Afterwards only the two work headings remain.
        GetListViewData(model, tsMyWork, dir, Varnix{});
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(model.personNodes(10).isEmpty());
    }

    void largeOrganisation()
    {
        // 20,000 people in 400 departments, five levels deep.
        Directory dir;
        // Branches 1 to 5 are roots, and every other b hangs under (b-1)/5. For example 400 → 79 →
        // 15 → 2, because 399/5 = 79, 78/5 = 15 and 14/5 = 2.
        for (int b = 1; b <= 400; ++b)
            dir.addBranch(fixture::branch(b, b <= 5 ? 0 : (b - 1) / 5, QStringLiteral("部%1").arg(b)));
        // Person p goes into branch p % 400 + 1. So 399 lands in 400 and 400 lands in 1.
        for (int p = 1; p <= 20000; ++p)
            dir.addEmployee(fixture::person(p, p % 400 + 1, QStringLiteral("人%1").arg(p), 0));
        dir.Me = dir.FindEmployeeByID(1);
        // Everyone was added at level 0, so Me is raised to 3 to make sure no filter hides anyone.
        dir.Me->LevelID = 3;
        TreeModel model;
        GetListViewData(model, tsDepartments, dir, Varnix{});
        const QList<TreeNode *> nodes = model.allNodes();
        // 400 branches plus 20,000 people, with one node each.
        QCOMPARE(nodes.size(), 20400);
        QCOMPARE(model.rowCount(), 5);
        // Person 399 sits in department 400, whose parent is 79.
        TreeNode *n = model.personNodes(399).first();
        QCOMPARE(n->parent->branch->ID, 400);
        QCOMPARE(n->parent->parent->branch->ID, 79);
    }
};

QTEST_GUILESS_MAIN(TestContactTrees)
#include "tst_contacttrees.moc"
