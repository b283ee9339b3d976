// A small organisation and a printer that writes a tree as nested text:
// "总部[张三(经理),销售部[...]]".
#pragma once

#include "directory/directory.h"
#include "directory/texts.h"
#include "directory/trees/treemodel.h"

#include <QStringList>

namespace fixture {

// Only ID, ParentID and Name are set; everything else keeps its default.
inline tavik::Branch branch(qint32 id, qint32 parent, const QString &name)
{
    tavik::Branch b;
    b.ID = id;
    b.ParentID = parent;
    b.Name = name;
    return b;
}

// Derives LoginName and ToolTips from the arguments: person(20, 2, …, 2) gets "u20" and "L2".
inline tavik::Employee person(qint32 id, qint32 branchID, const QString &name, int level,
                              const QString &state = QStringLiteral("联机"))
{
    tavik::Employee e;
    e.ID = id;
    e.BranchID = branchID;
    e.LoginName = QStringLiteral("u%1").arg(id);
    e.Name = name;
    e.LevelID = level;
    e.State = state;
    e.ToolTips = QStringLiteral("L%1").arg(level);
    return e;
}

// 总部(1) > 销售部(2) > 华东(3); 总部 > 研发部(4); 外包(5) under a missing 99.
inline void fill(tavik::Directory &dir)
{
    // ParentID 0 makes 总部 the top branch.
    dir.addBranch(branch(1, 0, QStringLiteral("总部")));
    dir.addBranch(branch(2, 1, QStringLiteral("销售部")));
    dir.addBranch(branch(3, 2, QStringLiteral("华东")));
    dir.addBranch(branch(4, 1, QStringLiteral("研发部")));
    // ParentID 99 names no branch in this directory.
    dir.addBranch(branch(5, 99, QStringLiteral("外包")));
    dir.addEmployee(person(10, 1, QStringLiteral("总经理"), 3));
    dir.addEmployee(person(20, 2, QStringLiteral("销售经理"), 2));
    dir.addEmployee(person(21, 2, QStringLiteral("销售主管"), 2));
    dir.addEmployee(person(22, 2, QStringLiteral("组长"), 1));
    dir.addEmployee(person(23, 2, QStringLiteral("销售员"), 0));
    dir.addEmployee(person(30, 3, QStringLiteral("华东员"), 0));
    dir.addEmployee(person(40, 4, QStringLiteral("程序员"), 0));
    dir.addEmployee(person(50, 5, QStringLiteral("外包员"), 0));
    // BranchID 77 matches no branch.
    dir.addEmployee(person(60, 77, QStringLiteral("无部门"), 0)); // department missing
}

// Writes GetUserName of the node's text, then, when the node has children, each child in turn,
// comma-separated inside brackets, recursing to any depth.
inline void dumpNode(const tavik::TreeNode &n, QString &out)
{
    out += tavik::GetUserName(n.text);
    if (!n.children.empty()) {
        out += u'[';
        for (size_t i = 0; i < n.children.size(); ++i) {
            if (i)
                out += u',';
            dumpNode(*n.children[i], out);
        }
        out += u']';
    }
}

// The root itself is not printed; its children are dumped side by side, separated by single
// spaces.
inline QString dump(const tavik::TreeModel &m)
{
    QString out;
    for (size_t i = 0; i < m.root()->children.size(); ++i) {
        if (i)
            out += u' ';
        dumpNode(*m.root()->children[i], out);
    }
    return out;
}

} // namespace fixture
