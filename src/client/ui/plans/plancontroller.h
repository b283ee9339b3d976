// The work plans of the main window: the three plan trees and their packet
// handlers, the plan commands of the file menu and the pop-up menus, the
// reminders, and the plan windows (assignment, detail, handover, query and
// statistics) with the open-window list that long texts are routed to.
#pragma once

#include "protocol/protocol.h"
#include "tfplanset.h"
#include "tfresultlist.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QDialog;
class QMenu;
class QModelIndex;
class QWidget;

namespace tavik {
struct Employee;
class PlanReminder;
class PlanTrees;
} // namespace tavik

namespace tavik::ui {

struct ShellContext;
class ContactTreeView;
class TFPlanSave;

class PlanController : public QObject
{
    Q_OBJECT
public:
    explicit PlanController(ShellContext &ctx, QObject *parent = nullptr);
    ~PlanController() override;

    PlanTrees &trees() { return *m_trees; }
    PlanReminder &reminder() { return *m_reminder; }

    // The open request of a plan: skPlanInfo with only the id; the detail
    // window opens when the server answers.
    bool requestPlan(qint32 id);
    // "刷新部门工作" after the department nodes were rebuilt.
    void refreshDeptWork();

    // The plan pop-up of "我的工作" and "我发布的工作" (pmPlan).
    QMenu *planMenu() const { return m_planMenu; }

    // skPlanInfo: the detail window of the plan; an open one is raised.
    TFPlanSet *ProcessInfoCBPlan(const TCBPlan &plan);
    // FormList: the open detail windows, oldest first.
    QList<TFPlanSet *> FormList() const;
    TFPlanSet *windowOf(qint32 planId) const;
    // A long text of a plan (TypeID 1) for the open window of its plan.
    void routeText(const QString &text, qint32 pid, qint32 seq);

    // The commands. Each dialog is shown modally; tests drive the dialogs
    // through openedDialog before they block.
    void openAssignment(const Employee *preset = nullptr);
    void openSubCycle(const TCBPlan &plan, const QStringList &texts, bool copy);
    void openQuery();
    void openStatistics(int typeId);
    void openHandover();
    // The assignment dialog waiting for its due date (FPlanSaveTemp).
    TFPlanSave *FPlanSaveTemp() const { return m_planSaveTemp; }
    // The result windows opened so far and still open.
    QList<TFResultList *> resultWindows() const;

    // How modal dialogs run: by default exec(); tests replace it to act on
    // the dialog instead.
    using RunDialog = std::function<void(QDialog *dialog)>;
    void setDialogRunner(RunDialog run) { m_run = std::move(run); }

Q_SIGNALS:
    void windowOpened(tavik::ui::TFPlanSet *window);
    void resultShown(tavik::ui::TFResultList *window);

private:
    void treeDoubleClicked(ContactTreeView *view, const QModelIndex &index);
    void deptCurrentChanged();
    void updatePlanMenu();
    void showResult(quint8 kind);
    void runDialog(QDialog *dialog);

    ShellContext &m_ctx;
    PlanTrees *m_trees;
    PlanReminder *m_reminder;
    QMenu *m_planMenu = nullptr;
    QList<QAction *> m_planMenuItems; // the four work items of pmPlan
    QList<QPointer<TFPlanSet>> m_forms;
    QList<QPointer<TFResultList>> m_results;
    QPointer<TFPlanSave> m_planSaveTemp;
    RunDialog m_run;
};

} // namespace tavik::ui
