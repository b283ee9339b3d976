// Work-item nodes in a tree: inserting and removing rows keeps the model
// consistent for its views, and items are found by id through the index in
// tree order, never through pointers to removed nodes.
#include "directory/trees/treemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace tavik;

namespace {

// Builds a detached node for insertNode or addChild. itemId defaults to 0, and the tests expect
// lookups of item 0 to find nothing even though the headings carry 0.
std::unique_ptr<TreeNode> node(int kind, const QString &text, qint32 itemId = 0)
{
    auto n = std::make_unique<TreeNode>();
    n->kind = kind;
    n->text = text;
    n->itemId = itemId;
    return n;
}

// Two headings, as the work trees have them.
struct Tree
{
    TreeModel model;
    // QAbstractItemModelTester re-checks the model's signals and structure on every change and
    // reports through QtTest. Each insert and remove below therefore also tests the row
    // bookkeeping.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    TreeNode *wait = nullptr;
    TreeNode *over = nullptr;
    // The headings are attached before resetTo, so the model takes over the whole tree. wait and
    // over stay valid only while the model holds it.
    Tree()
    {
        auto root = std::make_unique<TreeNode>();
        wait = root->addChild(node(nkHeading, QStringLiteral("待办工作")));
        over = root->addChild(node(nkHeading, QStringLiteral("已办工作")));
        model.resetTo(std::move(root));
    }
    QStringList texts(TreeNode *parent) const
    {
        QStringList out;
        for (auto &c : parent->children)
            out << c->text;
        return out;
    }
};

} // namespace

class TestItemNodes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void insertAtPositions()
    {
        Tree t;
        QSignalSpy inserted(&t.model, &QAbstractItemModel::rowsInserted);
        // Worked positions: -1 appends to give [b], 0 prepends to give [a,b], and 99 past the end
        // appends to give [a,b,c]. Then 1 inserts in between, giving [a,ab,b,c].
        t.model.insertNode(t.wait, -1, node(nkPlan, QStringLiteral("b"), 2));
        t.model.insertNode(t.wait, 0, node(nkPlan, QStringLiteral("a"), 1));
        t.model.insertNode(t.wait, 99, node(nkPlan, QStringLiteral("c"), 3));
        t.model.insertNode(t.wait, 1, node(nkPlan, QStringLiteral("ab"), 4));
        QCOMPARE(t.texts(t.wait), (QStringList{QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("b"),
                                               QStringLiteral("c")}));
        QCOMPARE(inserted.size(), 4);
        // Each node's row field must be renumbered after every insert, not just set when the node
        // is created.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(t.wait->children[size_t(i)]->row, i);
        // indexOf maps a node back to a QModelIndex, and the ItemID role reads itemId.
        const QModelIndex ab = t.model.indexOf(t.model.firstItemNode(4));
        QCOMPARE(ab.row(), 1);
        QCOMPARE(ab.data(TreeRole::ItemID).toInt(), 4);
        QCOMPARE(ab.parent().data().toString(), QStringLiteral("待办工作"));
    }

    void firstItemNodeIsFirstInTreeOrder()
    {
        Tree t;
        // The same plan shown twice in "已办工作" and once in "待办工作", added
        // in an order that differs from the tree order.
        TreeNode *late = t.model.insertNode(t.over, -1, node(nkPlan, QStringLiteral("over 1"), 7));
        // Item 7 is added to 已办工作 twice and then to 待办工作. Lookup still goes by position in the
        // tree, where 待办工作 comes first, not by order of insertion.
        TreeNode *later = t.model.insertNode(t.over, -1, node(nkPlan, QStringLiteral("over 2"), 7));
        TreeNode *early = t.model.insertNode(t.wait, -1, node(nkPlan, QStringLiteral("wait"), 7));
        QCOMPARE(t.model.firstItemNode(7), early);
        QCOMPARE(t.model.itemNodes(7), (QList<TreeNode *>{early, late, later}));
        // After each removal the next node in tree order becomes the first, so no pointer to a
        // removed node is ever returned.
        t.model.removeNode(early);
        QCOMPARE(t.model.firstItemNode(7), late);
        t.model.removeNode(late);
        QCOMPARE(t.model.firstItemNode(7), later);
        QCOMPARE(t.model.firstItemNode(8), nullptr);
        QCOMPARE(t.model.firstItemNode(0), nullptr);
    }

    void removingASubtreeUnindexesEverythingUnderIt()
    {
        Tree t;
        auto person = node(nkPerson, QStringLiteral("张伟"));
        Employee e;
        e.ID = 42;
        person->employee = &e;
        // The person index uses employee->ID (42), not itemId, so a person node needs its employee
        // pointer set before insertion.
        TreeNode *p = t.model.insertNode(t.wait, -1, std::move(person));
        t.model.insertNode(p, 0, node(nkPlan, QStringLiteral("plan"), 5));
        t.model.insertNode(t.wait, -1, node(nkPlan, QStringLiteral("after"), 6));
        QCOMPARE(t.model.personNodes(42).size(), 1);
        QVERIFY(t.model.firstItemNode(5));

        // Removing a node unindexes its whole subtree, here the person 42 and its plan 5. The
        // sibling "after" is renumbered to row 0.
        t.model.removeNode(p);
        QVERIFY(t.model.personNodes(42).isEmpty());
        QCOMPARE(t.model.firstItemNode(5), nullptr);
        QCOMPARE(t.texts(t.wait), QStringList{QStringLiteral("after")});
        QCOMPARE(t.model.firstItemNode(6)->row, 0);
        // Removing a heading takes its children out of the index too.
        t.model.removeNode(t.wait);
        QCOMPARE(t.model.firstItemNode(6), nullptr);
        QCOMPARE(t.model.rowCount(), 1);
    }

    void resetIndexesItemsOfTheNewTree()
    {
        Tree t;
        t.model.insertNode(t.wait, -1, node(nkPlan, QStringLiteral("old"), 1));
        auto root = std::make_unique<TreeNode>();
        TreeNode *h = root->addChild(node(nkHeading, QStringLiteral("h")));
        h->addChild(node(nkPlan, QStringLiteral("new"), 2));
        // resetTo rebuilds the index from the new tree. Item 2 was added with addChild, before the
        // model ever saw it, and it is still found.
        t.model.resetTo(std::move(root));
        QCOMPARE(t.model.firstItemNode(1), nullptr);
        QCOMPARE(t.model.firstItemNode(2)->text, QStringLiteral("new"));
    }

    void explicitImagesOfPlainAndBranchNodes()
    {
        // Report nodes are kind 1 with image 0; departments keep following
        // their expanded state.
        TreeNode report;
        report.kind = nkBranch;
        report.image = 0;
        // A branch node honours an explicit image of 0. A branch without one follows its expanded
        // flag, giving 2 and then 3.
        QCOMPARE(TreeModel::imageOf(report), 0);
        TreeNode dept;
        dept.kind = nkBranch;
        QCOMPARE(TreeModel::imageOf(dept), 2);
        dept.expanded = true;
        QCOMPARE(TreeModel::imageOf(dept), 3);
        TreeNode heading;
        heading.kind = nkHeading;
        heading.image = 0;
        // A heading ignores its image field: a bare heading is not expanded and gives 5.
        QCOMPARE(TreeModel::imageOf(heading), 5);
    }
};

QTEST_GUILESS_MAIN(TestItemNodes)
#include "tst_itemnodes.moc"
