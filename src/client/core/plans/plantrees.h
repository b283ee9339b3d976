// The three plan trees of the main window: "我的工作" (plans assigned to the
// user), "我发布的工作" (plans the user issued) and "部门工作" (plans of the
// department under their assignees). The server's plan packets add, replace
// and remove nodes here; a plan's node is found through the trees' id
// index, never by walking.
#pragma once

#include "plantexts.h"
#include "protocol/protocol.h"

#include <QObject>

namespace tavik {

class Directory;
class Session;
class TreeModel;
struct TreeNode;
struct Varnix;

class PlanTrees : public QObject
{
    Q_OBJECT
public:
    PlanTrees(TreeModel &myWork, TreeModel &issued, TreeModel &dept, Directory &dir, Varnix &vars,
              QObject *parent = nullptr);

    // Registers the handlers of skSendPlan, skSendOverPlan, skMySendPlan,
    // skUpdatePlan, skDelPlan and skPlanInfo.
    void registerHandlers(Session &session);

    // May the user issue plans: a leader, anyone where staff are not held to
    // their own work (isOnlyUp false), or staff allowed outside their department.
    bool MayIssuePlans() const;

    void ProcessWaitCBPlan(const TCBPlan &plan);
    void ProcessOverCBPlan(const TCBPlan &plan);
    void ProcessEmpCBPlan(const TCBPlan &plan);
    void ProcessInfoUpdateCBPlan(const TCBPlan &plan);
    void ProcessDelPlan(const TCBPlan &plan);

    // The detail window's own changes, made at once when its action button
    // sends an update (the server's answer follows and replaces them).
    // The assignee set newStatus: the node moves between the headings. May
    // set plan.EndDate to today.
    void assigneeChanged(TCBPlan &plan, qint32 newStatus);
    // The plan was graded with quality: its issued node shows ")已完成".
    void graded(TCBPlan &plan, qint32 quality);

    // The record a plan node keeps, or null for any other node.
    static const TCBPlan *planOf(const TreeNode *node);

    TreeModel &myWork() { return m_myWork; }
    TreeModel &issued() { return m_issued; }
    TreeModel &dept() { return m_dept; }

    // The two headings of a work tree ("待办工作", "已办工作"), null when the
    // tree is not built.
    static TreeNode *waitNode(const TreeModel &tree);
    static TreeNode *overNode(const TreeModel &tree);

Q_SIGNALS:
    // skPlanInfo: the full plan arrived, its detail window opens.
    void planInfo(const tavik::TCBPlan &plan);

private:
    TreeNode *addPlan(TreeModel &tree, TreeNode *parent, int row, const TCBPlan &plan, const QString &text,
                      int image);
    // Removes the first node of the plan in tree order; false when there is none.
    bool removeFirst(TreeModel &tree, qint32 id);

    TreeModel &m_myWork;
    TreeModel &m_issued;
    TreeModel &m_dept;
    Directory &m_dir;
    Varnix &m_v;
};

} // namespace tavik
