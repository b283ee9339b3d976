/*
 * Keeps one node per report under one of the two heading roots, chosen by its author; a report
 * that arrives again replaces its old node, which then moves to the end of its root.
 */
#include "logtree.h"

#include "reportrules.h"

#include "directory/trees/treemodel.h"

namespace tavik::reports {

namespace {

TreeNode *rootAt(const TreeModel &tree, size_t i)
{
    const TreeNode *root = tree.root();
    // No roots yet: the tree's root needs at least two children, and the chosen child must be a
    // heading.
    if (!root || root->children.size() < 2)
        return nullptr;
    TreeNode *n = root->children[i].get();
    return n->kind == nkHeading ? n : nullptr;
}

} // namespace

TreeNode *myLogNode(const TreeModel &tree)
{
    return rootAt(tree, 0);
}

TreeNode *hisLogNode(const TreeModel &tree)
{
    return rootAt(tree, 1);
}

bool addLog(TreeModel &tree, const TCBLogSub &r, qint32 meId)
{
    TreeNode *parent = r.UserID == meId ? myLogNode(tree) : hisLogNode(tree);
    if (!parent || r.Logid == 0)
        return false;
    if (TreeNode *old = tree.firstItemNode(r.Logid))
        tree.removeNode(old);
    auto n = std::make_unique<TreeNode>();
    n->kind = kReportNodeKind;
    n->image = kReportImage;
    n->text = logNodeText(r);
    n->itemId = r.Logid;
    n->item = QVariant::fromValue(r);
    tree.insertNode(parent, -1, std::move(n));
    // Opens a collapsed root so the new report shows, and signals the change only in that case.
    if (!parent->expanded) {
        parent->expanded = true;
        tree.nodeChanged(parent);
    }
    return true;
}

bool removeLog(TreeModel &tree, qint32 logid)
{
    TreeNode *n = logid ? tree.firstItemNode(logid) : nullptr;
    if (!n)
        return false;
    tree.removeNode(n);
    return true;
}

} // namespace tavik::reports
