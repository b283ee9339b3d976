/*
 * Keeps the bulletin strip's flat tree in step with the server. add appends one node per bulletin
 * record under the root. remove drops the first node with the id. tick marks and announces the due
 * reminders. Each node carries a BoardNode in its item variant, and tick edits that value in place
 * through the variant's data pointer, so the alerted mark stays on the node where alerted reads it
 * back.
 */
#include "bulletinlist.h"

#include "bulletinrules.h"

#include "directory/trees/treemodel.h"

namespace tavik::bulletins {

void BulletinList::add(const TCBBoardSub &r)
{
    // Without a root there is nothing to append to, so the bulletin is dropped without notice.
    if (!m_tree.root())
        return;
    auto n = std::make_unique<TreeNode>();
    n->kind = nkPlain;
    n->image = 0;
    n->text = boardNodeText(r);
    n->itemId = r.id;
    n->item = QVariant::fromValue(BoardNode{r.HintDate, false});
    m_tree.insertNode(m_tree.root(), -1, std::move(n));
}

bool BulletinList::remove(qint32 id)
{
    // Id 0 is never looked up and counts as no node.
    TreeNode *n = id ? m_tree.firstItemNode(id) : nullptr;
    if (!n)
        return false;
    m_tree.removeNode(n);
    return true;
}

bool BulletinList::alerted(const TreeNode &n)
{
    return n.item.value<BoardNode>().alerted;
}

int BulletinList::tick(QTime now, const std::function<void(const QString &text)> &announce)
{
    const TreeNode *root = m_tree.root();
    if (!root)
        return 0;
    // Whole seconds since midnight, the unit reminderSecond returns; 08:30:15 gives 30615.
    const int second = now.msecsSinceStartOfDay() / 1000;
    int shown = 0;
    // Announcing may run other code; walk by position and re-check the size.
    for (size_t i = 0; i < root->children.size(); ++i) {
        TreeNode *n = root->children[i].get();
        // Nodes whose item is not a BoardNode are skipped rather than read as one.
        if (n->item.metaType() != QMetaType::fromType<BoardNode>())
            continue;
        auto *node = static_cast<BoardNode *>(n->item.data());
        if (node->alerted)
            continue;
        const int at = reminderSecond(node->HintDate);
        // at 0 means no reminder. A reminder at 09:00 (32400) fires on the first tick at or after
        // 09:00:00, and never again once alerted is set.
        if (at == 0 || second < at)
            continue;
        // The mark is set before announce runs, so a tick started from inside announce does not
        // show this bulletin a second time.
        node->alerted = true;
        ++shown;
        if (announce)
            announce(n->text);
    }
    return shown;
}

} // namespace tavik::bulletins
