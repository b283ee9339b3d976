// The recipient picker's views and the propagation of its check boxes.
#include "treefixture.h"

#include "directory/trees/listviewdata.h"
#include "directory/varnix.h"
#include "settings/settingsstore.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tavik;

namespace {

// Linear search over every node that returns the first one whose GetUserName(text) equals name.
// The shown name is compared rather than the full display text, so the test's names must be unique
// within the tree.
TreeNode *find(const TreeModel &m, const QString &name)
{
    for (TreeNode *n : m.allNodes())
        if (GetUserName(n->text) == name)
            return n;
    return nullptr;
}

// Lists the checked nodes in the order checkedNodes returns them. The expectations show tree
// order, with a department before its people.
QStringList ticked(const TreeModel &m)
{
    QStringList out;
    for (TreeNode *n : m.checkedNodes())
        out << GetUserName(n->text);
    return out;
}

} // namespace

class TestPickerTrees : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<Directory>();
        fixture::fill(*m_dir);
        m_dir->Me = m_dir->FindEmployeeByID(22); // level 1 in 销售部
        m_v = Varnix{};
        m_v.LoginName = QStringLiteral("u22");
    }

    void treeViewUsesRoleidNotOwnLevel_data()
    {
        QTest::addColumn<int>("roleid");
        QTest::addColumn<bool>("isLevel");
        QTest::addColumn<QString>("expected");
        // Me is only level 1, yet role 3 shows the whole directory. The roleid argument chooses
        // the filter, not Me's own level.
        QTest::newRow("role 3 shows everything, IsLevel ignored")
            << 3 << true
            << QStringLiteral(
                   "总部[总经理,销售部[销售经理,销售主管,组长,销售员,华东[华东员]],研发部[程序员]] "
                   "外包[外包员]");
        QTest::newRow("role 2: own department and below")
            << 2 << false << QStringLiteral("销售部[销售经理,销售主管,组长,销售员,华东[华东员]]");
        QTest::newRow("role 1 with IsLevel: the rule applies")
            << 1 << true << QStringLiteral("销售部[组长,销售员]");
    }
    void treeViewUsesRoleidNotOwnLevel()
    {
        QFETCH(int, roleid);
        QFETCH(bool, isLevel);
        QFETCH(QString, expected);
        m_v.IsLevel = isLevel;
        TreeModel m(TreePalette::Picker);
        // nullptr stands for the settings store, which only the groups view reads.
        GetListViewSelData(m, psTree, roleid, 0, *m_dir, m_v, nullptr);
        QCOMPARE(fixture::dump(m), expected);
    }

    void picksArePrivateCopies()
    {
        TreeModel m(TreePalette::Picker);
        GetListViewSelData(m, psTree, 3, 0, *m_dir, m_v, nullptr);
        TreeNode *n = find(m, QStringLiteral("程序员"));
        // The picker's node holds its own copy of the Employee: a different pointer with the same
        // ID. Changing the copy's state therefore leaves the directory's 联机 untouched.
        QVERIFY(n->employee != m_dir->FindEmployeeByID(40));
        QCOMPARE(n->employee->ID, 40);
        QCOMPARE(m.indexOf(n).data(TreeRole::TextColour).toUInt(), 0x008000u);
        n->employee->State = QStringLiteral("断开");
        m.updatePersonNode(n);
        QCOMPARE(m.indexOf(n).data(TreeRole::TextColour).toUInt(), 0xFF0000u); // red in the picker
        QCOMPARE(m_dir->FindEmployeeByID(40)->State, QStringLiteral("联机"));
    }

    void propagation()
    {
        TreeModel m(TreePalette::Picker);
        // Check boxes are switched on before the build.
        m.setCheckable(true);
        GetListViewSelData(m, psTree, 3, 0, *m_dir, m_v, nullptr);

        // Ticking every person of 华东 ticks 华东; then the last person of 销售部 ticks it too.
        m.setData(m.indexOf(find(m, QStringLiteral("华东员"))), Qt::Checked, Qt::CheckStateRole);
        // Ticking through setData with CheckStateRole propagates as well. 华东员 is 华东's only child,
        // so 华东 is ticked along with it.
        QCOMPARE(ticked(m), (QStringList{QStringLiteral("华东"), QStringLiteral("华东员")}));
        for (const char16_t *name : {u"销售经理", u"销售主管", u"组长"})
            m.tick(find(m, QString::fromUtf16(name)), true);
        // 销售部 needs all of its children ticked, its four people and 华东. It only follows once 销售员
        // is added.
        QVERIFY(!m.IsNodeChecked(find(m, QStringLiteral("销售部"))));
        m.tick(find(m, QStringLiteral("销售员")), true);
        QVERIFY(m.IsNodeChecked(find(m, QStringLiteral("销售部"))));
        QVERIFY(!m.IsNodeChecked(find(m, QStringLiteral("总部")))); // 总经理 and 研发部 are not ticked

        // Unticking one person unticks the departments above it only.
        m.tick(find(m, QStringLiteral("华东员")), false);
        // Unticking 华东员 unticks 华东 and 销售部 above it, while the four people ticked one by one stay
        // ticked.
        QCOMPARE(ticked(m), (QStringList{QStringLiteral("销售经理"), QStringLiteral("销售主管"),
                                         QStringLiteral("组长"), QStringLiteral("销售员")}));

        // Ticking a department ticks everything below it; its parent follows
        // when all its children are ticked.
        m.tick(find(m, QStringLiteral("研发部")), true);
        // Ticking 研发部 ticks 程序员. Ticking 销售部 reaches 华东员. With 总经理 ticked as well, every child of
        // 总部 is ticked and so 总部 follows. 外包 is a separate root and is untouched.
        m.tick(find(m, QStringLiteral("总经理")), true);
        m.tick(find(m, QStringLiteral("销售部")), true);
        QVERIFY(m.IsNodeChecked(find(m, QStringLiteral("华东员"))));
        QVERIFY(m.IsNodeChecked(find(m, QStringLiteral("总部"))));
        QVERIFY(!m.IsNodeChecked(find(m, QStringLiteral("外包"))));

        m.uncheckAll();
        QVERIFY(ticked(m).isEmpty());
    }

    void departmentsOnly()
    {
        TreeModel m(TreePalette::Picker);
        m.setCheckable(true);
        // With propagation off, a tick changes only its own node. The fourth argument 3 leaves
        // only departments in the tree.
        m.setPropagateChecks(false);
        GetListViewSelData(m, psTree, 3, 3, *m_dir, m_v, nullptr);
        QCOMPARE(fixture::dump(m), QStringLiteral("总部[销售部[华东],研发部] 外包"));
        m.setData(m.indexOf(find(m, QStringLiteral("销售部"))), Qt::Checked, Qt::CheckStateRole);
        QCOMPARE(ticked(m), QStringList{QStringLiteral("销售部")});
        m.tick(find(m, QStringLiteral("研发部")), true);
        QCOMPARE(ticked(m), (QStringList{QStringLiteral("销售部"), QStringLiteral("研发部")}));
    }

    void onlineView()
    {
        m_dir->FindEmployeeByID(21)->State = QStringLiteral("显示为脱机");
        m_dir->FindEmployeeByID(23)->State = QStringLiteral("断开");
        TreeModel m(TreePalette::Picker);
        // Role 2 limits the tree to 销售部 and 华东. 显示为脱机 counts as offline, the same as 断开, so 21 and
        // 23 go under 没有联机.
        GetListViewSelData(m, psOnline, 2, 0, *m_dir, m_v, nullptr);
        QCOMPARE(fixture::dump(m), QStringLiteral("联机[销售经理,组长,华东员] 没有联机[销售主管,销售员]"));
        QVERIFY(m.onlineNode() && m.offlineNode());

        // Presence changes move people between the two headings.
        TreeNode *n = m.personNodes(20).first();
        n->employee->State = QStringLiteral("断开");
        // updatePersonNode moves a node whose state crosses between online and offline. The moved
        // node is appended after the heading's existing children, so 销售经理 ends up last in 没有联机 and
        // 销售员 last in 联机.
        m.updatePersonNode(n);
        TreeNode *back = m.personNodes(23).first();
        back->employee->State = QStringLiteral("忙碌");
        m.updatePersonNode(back);
        QCOMPARE(fixture::dump(m), QStringLiteral("联机[组长,华东员,销售员] 没有联机[销售主管,销售经理]"));
        QCOMPARE(TreeModel::imageOf(*back), 9);
    }

    void groupsView()
    {
        QTemporaryDir tmp;
        SettingsStore store(tmp.path());
        // A group of the user's own, with an id that is not a number and a stale id.
        auto friends =
            store.openKey(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\tavik\\u22\\Group\\好友"));
        // Each stored value names a person by its value name. "abc" is not a number and 999 is not
        // in the directory, so only 40 (程序员) should appear under 好友.
        QVERIFY(friends);
        friends->writeString(QStringLiteral("40"), QStringLiteral("u40"));
        friends->writeString(QStringLiteral("abc"), QStringLiteral("x"));
        friends->writeString(QStringLiteral("999"), QStringLiteral("gone"));
        // Someone who left the department since the last time.
        auto own =
            store.openKey(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\tavik\\u22\\Group\\本部门"));
        // 30 is no longer in Me's department. The build is expected to rewrite 本部门 from the
        // directory, dropping 30 and adding the current colleagues.
        own->writeString(QStringLiteral("30"), QStringLiteral("u30"));

        TreeModel m(TreePalette::Picker);
        const int writes = store.fileWrites(RegistryRoot::CurrentUser);
        GetListViewSelData(m, psGroups, 3, 0, *m_dir, m_v, &store);
        // 本部门 holds 销售部's own four people, without 华东员 from the sub-department. It is listed
        // before 好友.
        QCOMPARE(fixture::dump(m), QStringLiteral("本部门[销售经理,销售主管,组长,销售员] 好友[程序员]"));
        // Four colleagues, one write of the file.
        QCOMPARE(store.fileWrites(RegistryRoot::CurrentUser) - writes, 1);
        auto written = store.openKey(RegistryRoot::CurrentUser,
                                     QStringLiteral("\\Software\\tavik\\u22\\Group\\本部门"), false);
        QVERIFY(written);
        QCOMPARE(written->readString(QStringLiteral("21")), QStringLiteral("u21"));
        QVERIFY(!written->valueExists(QStringLiteral("30")));
    }

private:
    std::unique_ptr<Directory> m_dir;
    Varnix m_v;
};

QTEST_GUILESS_MAIN(TestPickerTrees)
#include "tst_pickertrees.moc"
