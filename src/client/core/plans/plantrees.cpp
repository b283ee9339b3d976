/*
 * Keeps three tree models in step with the server's plan packets and with the detail window's own
 * changes. Session handlers route each packet type to a Process method. That method picks the
 * heading by status, the first root child for open plans and the second for finished ones, drops
 * an earlier node of the same plan where the packet replaces it, and inserts a plan node carrying
 * the record as a QVariant. assigneeChanged and graded rebuild a node locally before the server's
 * answer, and every lookup goes through itemNodes by plan id.
 */
#include "plantrees.h"

#include "directory/directory.h"
#include "directory/trees/treemodel.h"
#include "directory/varnix.h"
#include "protocol/daynumber.h"
#include "session/session.h"

namespace tavik {

using plans::PlanTree;

PlanTrees::PlanTrees(TreeModel &myWork, TreeModel &issued, TreeModel &dept, Directory &dir, Varnix &vars,
                     QObject *parent)
    : QObject(parent), m_myWork(myWork), m_issued(issued), m_dept(dept), m_dir(dir), m_v(vars)
{}

void PlanTrees::registerHandlers(Session &session)
{
    session.on<TCBPlan>(skSendPlan, [this](const TCBPlan &p) { ProcessWaitCBPlan(p); });
    session.on<TCBPlan>(skSendOverPlan, [this](const TCBPlan &p) { ProcessOverCBPlan(p); });
    session.on<TCBPlan>(skMySendPlan, [this](const TCBPlan &p) { ProcessEmpCBPlan(p); });
    session.on<TCBPlan>(skUpdatePlan, [this](const TCBPlan &p) { ProcessInfoUpdateCBPlan(p); });
    session.on<TCBPlan>(skDelPlan, [this](const TCBPlan &p) { ProcessDelPlan(p); });
    session.on<TCBPlan>(skPlanInfo, [this](const TCBPlan &p) { Q_EMIT planInfo(p); });
}

bool PlanTrees::MayIssuePlans() const
{
    const Employee *me = m_dir.Me;
    if (!me)
        return false;
    return me->LevelID > 0 || !m_v.isOnlyUp || me->OutDept == 1;
}

const TCBPlan *PlanTrees::planOf(const TreeNode *node)
{
    if (!node || node->kind != nkPlan)
        return nullptr;
    // A plan node whose item holds some other type gives null rather than a wrong cast.
    if (node->item.metaType() != QMetaType::fromType<TCBPlan>())
        return nullptr;
    return static_cast<const TCBPlan *>(node->item.constData());
}

TreeNode *PlanTrees::waitNode(const TreeModel &tree)
{
    TreeNode *root = tree.root();
    // The tree counts as built only with at least two root children and the expected one a
    // heading; overNode applies the same test to the second.
    return root && root->children.size() >= 2 && root->children[0]->kind == nkHeading
               ? root->children[0].get()
               : nullptr;
}

TreeNode *PlanTrees::overNode(const TreeModel &tree)
{
    TreeNode *root = tree.root();
    return root && root->children.size() >= 2 && root->children[1]->kind == nkHeading
               ? root->children[1].get()
               : nullptr;
}

TreeNode *PlanTrees::addPlan(TreeModel &tree, TreeNode *parent, int row, const TCBPlan &plan,
                             const QString &text, int image)
{
    auto node = std::make_unique<TreeNode>();
    node->kind = nkPlan;
    node->text = text;
    node->image = image;
    node->itemId = plan.id;
    node->item = QVariant::fromValue(plan);
    TreeNode *n = tree.insertNode(parent, row, std::move(node));
    // Inserting under a collapsed heading opens it, and nodeChanged lets the views redraw it.
    if (n && parent->kind == nkHeading && !parent->expanded) {
        parent->expanded = true;
        tree.nodeChanged(parent);
    }
    return n;
}

bool PlanTrees::removeFirst(TreeModel &tree, qint32 id)
{
    // Only plan nodes are removed; other nodes indexed under the same id are skipped.
    for (TreeNode *n : tree.itemNodes(id)) {
        if (n->kind != nkPlan)
            continue;
        tree.removeNode(n);
        return true;
    }
    return false;
}

void PlanTrees::ProcessWaitCBPlan(const TCBPlan &plan)
{
    TreeNode *parent = plan.Status == 2 ? overNode(m_myWork) : waitNode(m_myWork);
    if (!parent)
        return; // the tree is not built: the packet is abandoned
    addPlan(m_myWork, parent, -1, plan, plans::nodeText(plan, PlanTree::MyWork),
            plans::nodeImage(plan, PlanTree::MyWork));
}

void PlanTrees::ProcessOverCBPlan(const TCBPlan &plan)
{
    const Employee *me = m_dir.Me;
    // This is the same test as MayIssuePlans, negated: a user who may not issue plans keeps no
    // issued tree.
    if (!me || (me->LevelID == 0 && m_v.isOnlyUp && me->OutDept != 1))
        return;
    TreeNode *parent = plan.Status == 2 ? overNode(m_issued) : waitNode(m_issued);
    if (!parent)
        return;
    // A repeated packet for a plan replaces its node instead of adding a second one.
    removeFirst(m_issued, plan.id);
    addPlan(m_issued, parent, -1, plan, plans::nodeText(plan, PlanTree::Issued),
            plans::nodeImage(plan, PlanTree::Issued));
}

void PlanTrees::ProcessEmpCBPlan(const TCBPlan &plan)
{
    // A plan whose assignee is unknown, or who has no node in the department tree, is dropped.
    if (!m_dir.FindEmployeeByID(plan.ToID))
        return;
    const QList<TreeNode *> people = m_dept.personNodes(plan.ToID);
    if (people.isEmpty())
        return;
    TreeNode *person = people.first();
    const bool finished = plan.Status == 2;
    // Open plans go to the top of the person's children, finished ones to the bottom.
    addPlan(m_dept, person, finished ? -1 : 0, plan, plans::nodeText(plan, PlanTree::Department),
            plans::nodeImage(plan, PlanTree::Department));
}

void PlanTrees::ProcessInfoUpdateCBPlan(const TCBPlan &plan)
{
    // The update moves the plan: the old node goes, and ProcessWaitCBPlan puts it under the
    // heading its new status picks.
    removeFirst(m_myWork, plan.id);
    ProcessWaitCBPlan(plan);
}

void PlanTrees::ProcessDelPlan(const TCBPlan &plan)
{
    removeFirst(m_myWork, plan.id);
    if (MayIssuePlans())
        removeFirst(m_issued, plan.id);
}

void PlanTrees::assigneeChanged(TCBPlan &plan, qint32 newStatus)
{
    TreeNode *node = nullptr;
    for (TreeNode *n : m_myWork.itemNodes(plan.id)) {
        // Only nodes showing image 11 (open) or 12 (finished) are moved; the first one in index
        // order is used.
        if (n->kind == nkPlan && (n->image == 11 || n->image == 12)) {
            node = n;
            break;
        }
    }
    TreeNode *wait = waitNode(m_myWork);
    TreeNode *over = overNode(m_myWork);
    if (!node || !wait || !over)
        return;
    const Employee *issuer = m_dir.FindEmployeeByID(plan.FromID);
    const QString lead = u'(' + (issuer ? issuer->Name : QString()) + u')' + plan.Title + u'(' +
                         daynumber::formatDT(plan.BeginDate) + QStringLiteral("至");
    // From an open node, status 2 moves it under the finished heading with its end date, and
    // status 1 or 3 put it back under the open heading with the new word; any other status leaves
    // it where it is.
    if (node->image == 11) {
        if (newStatus == 2) {
            m_myWork.removeNode(node);
            if (plan.EndDate < plans::NoEndDateBefore)
                plan.EndDate = daynumber::fromDate(QDate::currentDate());
            addPlan(m_myWork, over, -1, plan,
                    lead + daynumber::formatDT(plan.EndDate) + QStringLiteral(")已办理"), 12);
        } else if (newStatus == 1 || newStatus == 3) {
            m_myWork.removeNode(node);
            addPlan(m_myWork, wait, -1, plan,
                    lead + daynumber::formatDT(plan.PlanDate) + u')' +
                        (newStatus == 1 ? QStringLiteral("进行中") : QStringLiteral("暂停")),
                    11);
        }
        return;
    }
    // From a finished node, any status but 2 reopens it under the open heading, still drawn with
    // image 11 and with no status word.
    if (newStatus != 2) {
        m_myWork.removeNode(node);
        addPlan(m_myWork, wait, -1, plan, lead + daynumber::formatDT(plan.PlanDate) + u')', 11);
    }
}

void PlanTrees::graded(TCBPlan &plan, qint32 quality)
{
    // Self-assigned plans and a quality of 0 or less leave the issued tree unchanged.
    if (plan.ToID == plan.FromID || quality <= 0)
        return;
    TreeNode *node = nullptr;
    for (TreeNode *n : m_issued.itemNodes(plan.id)) {
        if (n->kind == nkPlan && n->image == 12) {
            node = n;
            break;
        }
    }
    TreeNode *over = overNode(m_issued);
    if (!node || !over)
        return;
    m_issued.removeNode(node);
    // An end date still below the cutoff is set to today, and the caller sees that change through
    // the reference.
    if (plan.EndDate < plans::NoEndDateBefore)
        plan.EndDate = daynumber::fromDate(QDate::currentDate());
    const Employee *issuer = m_dir.FindEmployeeByID(plan.FromID);
    addPlan(m_issued, over, -1, plan,
            u'(' + (issuer ? issuer->Name : QString()) + u')' + plan.Title + u'(' +
                daynumber::formatDT(plan.BeginDate) + QStringLiteral("至") +
                daynumber::formatDT(plan.EndDate) + QStringLiteral(")已完成"),
            13);
}

} // namespace tavik
