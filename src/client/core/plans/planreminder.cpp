/*
 * A timer walks the my-work tree and raises at most one plan alert per tick. Each tick resumes
 * after the node recorded by plan id and copy index, steps in depth-first order through next, and
 * alerts on the first plan whose reminderFor text is not empty. It then records that plan and
 * which of its nodes was used. start resets the position, and a tick that finds no further plan
 * stops the timer, which ends the pass.
 */
#include "planreminder.h"

#include "alert/alert.h"
#include "directory/trees/treemodel.h"
#include "directory/varnix.h"
#include "plantexts.h"
#include "plantrees.h"

namespace tavik {

PlanReminder::PlanReminder(TreeModel &myWork, AlertSink &alert, Varnix &vars, QObject *parent)
    : QObject(parent), m_tree(myWork), m_alert(alert), m_v(vars), m_today([] { return QDate::currentDate(); })
{
    m_timer.setInterval(10000);
    connect(&m_timer, &QTimer::timeout, this, &PlanReminder::talertPlanTimer);
}

void PlanReminder::start()
{
    m_current = 0;
    m_copy = 0;
    m_timer.start();
}

void PlanReminder::stop()
{
    m_timer.stop();
    m_current = 0;
}

TreeNode *PlanReminder::next(TreeNode *node)
{
    if (!node->children.empty())
        return node->children.front().get();
    // A leaf climbs until some ancestor has a following sibling, taking row as the node's index in
    // its parent, so row + 1 is that sibling. Reaching the root returns null, which ends the walk.
    for (TreeNode *n = node; n && n->parent; n = n->parent) {
        const size_t row = size_t(n->row) + 1;
        if (row < n->parent->children.size())
            return n->parent->children[row].get();
    }
    return nullptr;
}

void PlanReminder::talertPlanTimer()
{
    if (!m_v.Hint)
        return;
    TreeNode *node = nullptr;
    // The node after the last reminded plan; when that plan has gone from
    // the tree meanwhile, the walk starts again at the top.
    const QList<TreeNode *> copies = m_current ? m_tree.itemNodes(m_current) : QList<TreeNode *>();
    if (m_copy < copies.size())
        node = next(copies.at(m_copy));
    else if (!m_tree.root()->children.empty())
        node = m_tree.root()->children.front().get();
    else
        return;
    const QDate today = m_today();
    for (; node; node = next(node)) {
        const TCBPlan *plan = PlanTrees::planOf(node);
        if (!plan)
            continue;
        const plans::Reminder r = plans::reminderFor(*plan, today);
        if (r.text.isEmpty())
            continue;
        if (r.sound && !m_v.DontPlaySound && m_play)
            m_play(m_v.SoundPath + m_v.MsgSound);
        m_current = plan->id;
        // The copy index is looked up again because the same plan may sit under several nodes; a
        // node not found gives -1, clamped to 0.
        m_copy = qMax(0, m_tree.itemNodes(plan->id).indexOf(node));
        m_alert.ShowAlert(plan->Title, r.text, mkInfo, plan->id);
        return;
    }
    m_timer.stop();
}

} // namespace tavik
