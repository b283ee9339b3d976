/*
 * Connects the plan subsystem to the main window. It builds PlanTrees over the three trees and a
 * PlanReminder over "my work", registers their packet handlers and ties the menu commands to the
 * plan dialogs. Plan info coming from PlanTrees opens or raises a single TFPlanSet per plan id,
 * and long texts routed to Plans reach the window with the matching id. Plan and result windows
 * have no Qt parent; they are tracked in QPointer lists and deleted in the destructor. Modal
 * dialogs go through runDialog, and m_planSaveTemp links an skHoDay reply to the assignment dialog
 * waiting for its due date.
 */
#include "plancontroller.h"

#include "alert/alert.h"
#include "directory/contacttreeview.h"
#include "directory/directory.h"
#include "directory/tseluserform.h"
#include "directory/varnix.h"
#include "plans/planreminder.h"
#include "plans/plantrees.h"
#include "plans/results.h"
#include "protocol/daynumber.h"
#include "session/queryresults.h"
#include "session/session.h"
#include "shell/eventsound.h"
#include "shell/fmain.h"
#include "shell/maincontroller.h"
#include "shell/shellcontext.h"
#include "texts/textrouter.h"
#include "tfmove.h"
#include "tfplansave.h"
#include "tfplanset.h"
#include "tfquery.h"
#include "tfresultlist.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>

namespace tavik::ui {

// The trees get all three views, but the reminder watches only the "my work" tree.
PlanController::PlanController(ShellContext &ctx, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_trees(new PlanTrees(*ctx.main.myWorkTree(), *ctx.main.mySentTree(),
                                                         *ctx.main.deptTree(), ctx.dir, ctx.vars, this)),
      m_reminder(new PlanReminder(*ctx.main.myWorkTree(), ctx.alert, ctx.vars, this))
{
    // The trees receive their packets only after their handlers are registered with the session.
    m_trees->registerHandlers(ctx.session);

    MainController &main = ctx.main;
    // A double-click in any of the three views asks the server for the plan under the cursor, if
    // there is one.
    for (ContactTreeView *view : {main.myWorkView(), main.mySentView(), main.deptView()})
        connect(view, &QAbstractItemView::doubleClicked, this,
                [this, view](const QModelIndex &i) { treeDoubleClicked(view, i); });
    // The department pop-up's "工作安排" follows the highlighted row (see
    // ContactTreeView::currentPerson), as the left click, the right click
    // and the arrow keys all move it.
    connect(main.deptView()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &PlanController::deptCurrentChanged);
    // The refresh sends a bare skDeptPlan packet with no record.
    connect(main.deptRefreshAction(), &QAction::triggered, this, &PlanController::refreshDeptWork);

    // pmPlan: its four work items follow the menu commands; "消息发送" is the
    // messaging command itself.
    m_planMenu = new QMenu(main.myWorkView());
    m_planMenu->setWindowTitle(QStringLiteral("我的工作")); // the menu's name for screen readers
    // These four are copies that trigger the shell's actions, so updatePlanMenu can enable them
    // apart from the shell; "消息发送" is the shell's own action and keeps the shell's state.
    for (Command c :
         {Command::WorkPlan, Command::PlanQuery, Command::StatusStatistics, Command::QualityStatistics}) {
        QAction *source = main.actionFor(c);
        QAction *item = m_planMenu->addAction(source->text());
        connect(item, &QAction::triggered, source, &QAction::trigger);
        m_planMenuItems.append(item);
    }
    m_planMenu->addAction(main.actionFor(Command::MessageSend));
    // The enabled state is worked out again each time the menu opens.
    connect(m_planMenu, &QMenu::aboutToShow, this, &PlanController::updatePlanMenu);
    for (ContactTreeView *view : {main.myWorkView(), main.mySentView()}) {
        // Right-clicks are delivered as customContextMenuRequested, and the viewport point is
        // mapped to screen coordinates for the pop-up.
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, m_planMenu,
                [this, view](const QPoint &p) { m_planMenu->popup(view->viewport()->mapToGlobal(p)); });
    }

    m_reminder->setSoundPlayer(PlayEventSound);
    // The reminder runs only between login and logout.
    connect(&ctx.session, &Session::loginCompleted, m_reminder, &PlanReminder::start);
    connect(&ctx.session, &Session::loggingOut, m_reminder, &PlanReminder::stop);
    // Logout closes every plan window.
    connect(&ctx.session, &Session::loggingOut, this, [this] {
        for (TFPlanSet *w : FormList())
            w->close();
    });

    connect(m_trees, &PlanTrees::planInfo, this, &PlanController::ProcessInfoCBPlan);
    // For text routed to Plans, pid picks the window and seq is passed to setLongText.
    ctx.texts.setRoute(TextTarget::Plans,
                       [this](const QString &text, qint32 pid, qint32 seq) { routeText(text, pid, seq); });
    // The day reply sets the due date only on the assignment dialog that registered through
    // waitForDueDate; with none registered, it is dropped.
    ctx.session.on<TCBHo>(skHoDay, [this](const TCBHo &ho) {
        if (m_planSaveTemp)
            m_planSaveTemp->setDueDate(ho.BeginDate);
    });

    // The commands of the file menu, the plan pop-up and the department pop-up.
    for (Command c : {Command::WorkPlan, Command::PlanQuery, Command::StatusStatistics,
                      Command::QualityStatistics, Command::WorkHandover})
        main.adopt(c);
    connect(main.actionFor(Command::WorkPlan), &QAction::triggered, this, [this] { openAssignment(); });
    connect(main.actionFor(Command::PlanQuery), &QAction::triggered, this, &PlanController::openQuery);
    // The type passed here goes into the record the statistics dialog sends: 0 for status, 1 for
    // quality.
    connect(main.actionFor(Command::StatusStatistics), &QAction::triggered, this,
            [this] { openStatistics(0); });
    connect(main.actionFor(Command::QualityStatistics), &QAction::triggered, this,
            [this] { openStatistics(1); });
    connect(main.actionFor(Command::WorkHandover), &QAction::triggered, this, &PlanController::openHandover);
    connect(main.deptPlanAction(), &QAction::triggered, this, [this] {
        // Without a highlighted person in the department tree, nothing opens.
        if (const Employee *e = m_ctx.main.deptView()->currentPerson())
            openAssignment(e);
    });

    // The last record of a query series opens its window (the shell shows the progress).
    connect(&ctx.session.queries(), &QueryResults::resultReady, this, &PlanController::showResult);
}

PlanController::~PlanController()
{
    // The windows have no parent: they go with the subsystem that keeps them.
    for (TFPlanSet *w : FormList())
        delete w;
    // The lists skip windows that are already gone, so only live windows are deleted.
    for (TFResultList *w : resultWindows())
        delete w;
}

// Only the id is filled in; the answer comes back through planInfo, and the return value is
// whether the send succeeded.
bool PlanController::requestPlan(qint32 id)
{
    TCBPlan p;
    p.id = id;
    return m_ctx.session.send(skPlanInfo, p);
}

void PlanController::refreshDeptWork()
{
    m_ctx.session.send(packet(skDeptPlan));
}

void PlanController::treeDoubleClicked(ContactTreeView *view, const QModelIndex &index)
{
    // A node without a plan gives null, and nothing is sent.
    const TCBPlan *plan = PlanTrees::planOf(view->treeModel()->nodeOf(index));
    if (plan)
        requestPlan(plan->id);
}

void PlanController::deptCurrentChanged()
{
    const Employee *me = m_ctx.dir.Me;
    // Enabled only when a person is highlighted and the current user is known, with LevelID above
    // 0 or OutDept equal to 1.
    m_ctx.main.deptPlanAction()->setEnabled(m_ctx.main.deptView()->currentPerson() && me &&
                                            (me->LevelID > 0 || me->OutDept == 1));
}

TFPlanSet *PlanController::ProcessInfoCBPlan(const TCBPlan &plan)
{
    // A plan already open is brought to the front with its existing hooks; no second window is
    // made.
    if (TFPlanSet *open = windowOf(plan.id)) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    TFPlanSet::Hooks h;
    h.send = [this](const QByteArray &p) { return m_ctx.session.send(p); };
    h.assigneeChanged = [this](TCBPlan &p, qint32 status) { m_trees->assigneeChanged(p, status); };
    h.graded = [this](TCBPlan &p, qint32 quality) { m_trees->graded(p, quality); };
    const Employee *me = m_ctx.dir.Me;
    // The issuer tree is offered when the user has a level above 0, or when isOnlyUp is off.
    h.issuerTree = (me && me->LevelID > 0) || !m_ctx.vars.isOnlyUp;
    h.openAssignment = [this](const TCBPlan &p, const QStringList &texts, bool copy) {
        openSubCycle(p, texts, copy);
    };
    auto *w = new TFPlanSet(plan, m_ctx.dir, m_ctx.attachments, m_ctx.exporter, std::move(h));
    connect(w, &TFPlanSet::planRequested, this, &PlanController::requestPlan);
    // Pointers to deleted windows are pruned here, so the list does not grow with closed windows.
    m_forms.removeAll(nullptr);
    m_forms.append(w);
    w->show();
    // The long texts are requested after the window is shown; they arrive later through routeText.
    w->requestTexts();
    Q_EMIT windowOpened(w);
    return w;
}

QList<TFPlanSet *> PlanController::FormList() const
{
    QList<TFPlanSet *> out;
    for (const QPointer<TFPlanSet> &w : m_forms)
        if (w)
            out.append(w);
    return out;
}

TFPlanSet *PlanController::windowOf(qint32 planId) const
{
    // The list is searched from its newest entry back.
    for (auto it = m_forms.crbegin(); it != m_forms.crend(); ++it)
        if (*it && (*it)->PlanID == planId)
            return *it;
    return nullptr;
}

void PlanController::routeText(const QString &text, qint32 pid, qint32 seq)
{
    // Texts for a plan with no open window are dropped.
    if (TFPlanSet *w = windowOf(pid))
        w->setLongText(seq, text);
}

void PlanController::runDialog(QDialog *dialog)
{
    // When m_run is set, it runs the dialog in place of exec.
    if (m_run)
        m_run(dialog);
    else
        dialog->exec();
}

namespace {

std::optional<QList<TSelUserForm::Pick>> runPicker(ShellContext &ctx, int roleid)
{
    // The picker is a modal dialog over the main window and lives only for this call. An accepted
    // picker can still return an empty list.
    TSelUserForm picker(ctx.dir, ctx.vars, &ctx.store, &ctx.window);
    picker.Roleid = roleid;
    if (picker.exec() != QDialog::Accepted)
        return std::nullopt;
    return picker.picks();
}

} // namespace

void PlanController::openAssignment(const Employee *preset)
{
    TFPlanSave::Hooks h;
    h.send = [this](const QByteArray &p) { return m_ctx.session.send(p); };
    // The picks become Recipient records of id and name; a cancel is passed on as nullopt.
    h.pick = [this](int roleid) -> std::optional<QList<TFPlanSave::Recipient>> {
        const auto picks = runPicker(m_ctx, roleid);
        if (!picks)
            return std::nullopt;
        QList<TFPlanSave::Recipient> out;
        for (const auto &p : *picks)
            out.append({p.id, p.name});
        return out;
    };
    // The dialog registers itself so that the next skHoDay reply can set its due date.
    h.waitForDueDate = [this](TFPlanSave *d) { m_planSaveTemp = d; };
    TFPlanSave dialog(m_ctx.dir, m_ctx.vars, m_ctx.attachments, std::move(h), &m_ctx.window);
    if (preset)
        dialog.presetRecipient(*preset);
    runDialog(&dialog);
}

void PlanController::openSubCycle(const TCBPlan &plan, const QStringList &texts, bool copy)
{
    TFPlanSave::Hooks h;
    h.send = [this](const QByteArray &p) { return m_ctx.session.send(p); };
    h.pick = [this](int roleid) -> std::optional<QList<TFPlanSave::Recipient>> {
        const auto picks = runPicker(m_ctx, roleid);
        if (!picks)
            return std::nullopt;
        QList<TFPlanSave::Recipient> out;
        for (const auto &p : *picks)
            out.append({p.id, p.name});
        return out;
    };
    h.waitForDueDate = [this](TFPlanSave *d) { m_planSaveTemp = d; };
    TFPlanSave dialog(m_ctx.dir, m_ctx.vars, m_ctx.attachments, std::move(h), &m_ctx.window);
    // A copy takes every text; a sub-cycle takes the first two, and a missing one, as with a
    // one-item list, becomes an empty string.
    if (copy)
        dialog.presetCopy(plan, texts);
    else
        dialog.presetSubCycle(plan, texts.value(0), texts.value(1));
    runDialog(&dialog);
}

void PlanController::openQuery()
{
    TFQuery dialog([this](const QByteArray &p) { return m_ctx.session.send(p); }, &m_ctx.window);
    runDialog(&dialog);
}

void PlanController::openStatistics(int typeId)
{
    TFQueryCon dialog(&m_ctx.window);
    runDialog(&dialog);
    // Only an accepted dialog sends its record as skQueryCon; the result is read after runDialog,
    // also when m_run ran the dialog.
    if (dialog.result() == QDialog::Accepted)
        m_ctx.session.send(skQueryCon, dialog.record(typeId));
}

void PlanController::openHandover()
{
    TFMove::Hooks h;
    h.send = [this](const QByteArray &p) { return m_ctx.session.send(p); };
    h.pick = [this](int roleid) -> std::optional<TFMove::Pick> {
        const auto picks = runPicker(m_ctx, roleid);
        // Only the first pick is used for a handover; a cancel or an empty list gives nullopt.
        if (!picks || picks->isEmpty())
            return std::nullopt;
        return TFMove::Pick{picks->first().id, picks->first().name};
    };
    TFMove dialog(m_ctx.dir, std::move(h), &m_ctx.window);
    runDialog(&dialog);
}

QList<TFResultList *> PlanController::resultWindows() const
{
    QList<TFResultList *> out;
    for (const QPointer<TFResultList> &w : m_results)
        if (w)
            out.append(w);
    return out;
}

void PlanController::showResult(quint8 kind)
{
    QueryResults &q = m_ctx.session.queries();
    TFResultList *w = nullptr;
    if (kind == skQueryPlan) {
        w = new TFResultList(TFResultList::PlanPrint, m_ctx.exporter);
        QList<QStringList> rows;
        QList<qint32> ids;
        rows.reserve(q.Plans().size());
        // The current time is taken once, so every row is computed against the same moment.
        const double now = daynumber::fromDateTime(QDateTime::currentDateTime());
        for (const TCBPlan &p : q.Plans()) {
            rows << plans::planPrintRow(p, now);
            ids << p.id;
        }
        w->table()->setRows(plans::planPrintColumns(), std::move(rows), std::move(ids));
        // Only plan results carry row ids, so only they can ask for a plan.
        connect(w, &TFResultList::planRequested, this, &PlanController::requestPlan);
    } else if (kind == skQueryStatus) {
        w = new TFResultList(TFResultList::PlanStatus, m_ctx.exporter);
        QList<QStringList> rows;
        for (const TCBStatus &s : q.PStatusList())
            rows << plans::statusRow(s);
        w->table()->setRows(plans::statusColumns(), std::move(rows));
    } else if (kind == skQueryQuality) {
        w = new TFResultList(TFResultList::PlanQuality, m_ctx.exporter);
        QList<QStringList> rows;
        for (const TCBQuality &s : q.PQualityList())
            rows << plans::qualityRow(s);
        w->table()->setRows(plans::qualityColumns(), std::move(rows));
    } else {
        return; // another subsystem's series
    }
    // Closed result windows are pruned before the new one is added.
    m_results.removeAll(nullptr);
    m_results.append(w);
    // Plan results open maximized, while status and quality results open at their normal size.
    if (kind == skQueryPlan)
        w->showMaximized();
    else
        w->show();
    Q_EMIT resultShown(w);
}

void PlanController::updatePlanMenu()
{
    // The four work items are enabled only once the directory knows the current user.
    for (QAction *item : std::as_const(m_planMenuItems))
        item->setEnabled(m_ctx.dir.Me != nullptr);
}

} // namespace tavik::ui
