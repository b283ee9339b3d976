/*
 * Connects the work-report feature to the main window. Server packets add reports to the tree,
 * remove them, and open report windows. Menu commands and a context menu on the tree open new
 * reports and the query dialog. Report windows and query result windows are held as QPointers, so
 * a window deleted elsewhere reads as null, and the destructor deletes any that are still open. A
 * double click on the tree or on a result row sends skLogInfo, and the reply opens a window
 * through the skLogInfo handler. Long texts routed to Reports go to each open window on the
 * matching report.
 */
#include "reportscontroller.h"

#include "tflog.h"
#include "tfquerylog.h"

#include "directory/contacttreeview.h"
#include "directory/directory.h"
#include "directory/trees/treemodel.h"
#include "reports/logtree.h"
#include "reports/reportrules.h"
#include "session/queryresults.h"
#include "session/session.h"
#include "shell/fmain.h"
#include "shell/maincontroller.h"
#include "shell/shellcontext.h"
#include "texts/textrouter.h"
#include "workitems/resultwindow.h"

#include <QAction>
#include <QMenu>

namespace tavik::ui {

ReportsController::ReportsController(const ShellContext &ctx, QObject *parent)
    : QObject(parent), m_s(itemServices(ctx)), m_tree(*ctx.main.logTree()), m_view(*ctx.main.logView())
{
    Session &session = m_s.session;
    session.on<TCBLogSub>(skLog, [this](const TCBLogSub &r) {
        const Employee *me = m_s.dir.Me;
        // Before login Me can be null, so 0 is passed as the user id. When addLog returns false,
        // nothing was added and nothing is expanded.
        if (!reports::addLog(m_tree, r, me ? me->ID : 0))
            return;
        // The parent is expanded each time a report is added under it.
        if (TreeNode *n = m_tree.firstItemNode(r.Logid))
            m_view.expand(m_tree.indexOf(n->parent));
    });
    session.on<TCBLog>(skDelLog, [this](const TCBLog &r) { reports::removeLog(m_tree, r.Logid); });
    session.on<TCBLog>(skLogInfo, [this](const TCBLog &r) { openExisting(r); });
    ctx.texts.setRoute(TextTarget::Reports,
                       [this](const QString &text, qint32 pid, qint32 seq) { routeText(text, pid, seq); });
    // resultReady fires for every query kind, and only the report query is handled here.
    connect(&session.queries(), &QueryResults::resultReady, this, [this](quint8 kind) {
        if (kind == skQueryLog)
            openResults();
    });

    ctx.main.adopt(Command::ReportEntry);
    ctx.main.adopt(Command::ReportQuery);
    const TFMain::Commands &cmd = ctx.window.commands();
    connect(cmd.MLogSend, &QAction::triggered, this, [this] { openNew(); });
    connect(cmd.MLogQuery, &QAction::triggered, this, &ReportsController::openQuery);

    connect(&m_view, &QAbstractItemView::doubleClicked, this, &ReportsController::treeDoubleClicked);
    // The menu is parented to the view, so it is deleted together with the view.
    m_popup = new QMenu(&m_view);
    m_popup->setWindowTitle(QStringLiteral("工作报告")); // the menu's name for screen readers
    m_popupEntry = m_popup->addAction(QStringLiteral("工作报告录入"));
    m_popupQuery = m_popup->addAction(QStringLiteral("工作报告查询"));
    m_popupMessage = m_popup->addAction(QStringLiteral("消息发送"));
    connect(m_popupEntry, &QAction::triggered, this, [this] { openNew(); });
    connect(m_popupQuery, &QAction::triggered, this, &ReportsController::openQuery);
    QAction *messageSend = cmd.MMsgSend;
    // The popup's message item only triggers the main window's message action, so its enabled
    // state is copied from that action.
    connect(m_popupMessage, &QAction::triggered, messageSend, &QAction::trigger);
    // Enabled states are recomputed each time the menu opens, because the login state and the
    // current user can change between popups.
    connect(m_popup, &QMenu::aboutToShow, this, [this, messageSend] {
        const bool in = m_s.dir.Me != nullptr && m_s.session.loggedIn();
        m_popupEntry->setEnabled(in);
        m_popupQuery->setEnabled(in);
        m_popupMessage->setEnabled(messageSend->isEnabled());
    });
    m_view.setContextMenuPolicy(Qt::CustomContextMenu);
    // The request position is in viewport coordinates, so it is mapped from the viewport and not
    // from the view itself.
    connect(&m_view, &QWidget::customContextMenuRequested, m_popup,
            [this](const QPoint &p) { m_popup->popup(m_view.viewport()->mapToGlobal(p)); });
}

ReportsController::~ReportsController()
{
    // A window that is already gone gives a null pointer here, and deleting null does nothing.
    for (const QPointer<ResultWindow> &w : std::as_const(m_results))
        delete w.data();
    for (const QPointer<TFLog> &w : std::as_const(m_windows))
        delete w.data();
}

void ReportsController::registerWindow(TFLog *w)
{
    m_windows.append(w);
    // A window leaves the list in either of two ways: the dialog finishes, or the object is
    // destroyed, after which null entries are purged.
    connect(w, &QObject::destroyed, this,
            [this] { m_windows.removeIf([](const QPointer<TFLog> &p) { return p.isNull(); }); });
    connect(w, &QDialog::finished, this, [this, w] { m_windows.removeAll(w); });
    Q_EMIT windowOpened(w);
}

TFLog *ReportsController::openNew(bool modal)
{
    TCBLog r;
    auto *w = new TFLog(m_s, r, nullptr);
    w->setAttribute(Qt::WA_DeleteOnClose);
    registerWindow(w);
    // With modal set, exec blocks until the window closes. No pointer is returned then, because
    // the window deletes itself on close.
    if (modal)
        w->exec();
    else
        w->show();
    return modal ? nullptr : w;
}

void ReportsController::openExisting(const TCBLog &r)
{
    auto *w = new TFLog(m_s, r, nullptr);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    registerWindow(w);
}

void ReportsController::openQuery()
{
    // The dialog only sends the query. The results arrive later through resultReady, which calls
    // openResults.
    TFQueryLog dialog(m_s.session, nullptr);
    dialog.exec();
}

void ReportsController::requestReport(qint32 logid)
{
    // An id of 0 names no stored report, so nothing is asked for.
    if (logid == 0)
        return;
    TCBLog ask;
    ask.Logid = logid;
    m_s.session.send(skLogInfo, ask);
}

void ReportsController::treeDoubleClicked()
{
    const TreeNode *n = m_tree.nodeOf(m_view.currentIndex());
    // Heading nodes group reports and carry no report id.
    if (n && n->kind != nkHeading)
        requestReport(n->itemId);
}

void ReportsController::routeText(const QString &text, qint32 pid, qint32 seq)
{
    // Only Seq 1 is the report content; other sequence numbers are ignored.
    if (seq != 1)
        return;
    // Every window open on the item asked for its text: each gets it.
    for (const QPointer<TFLog> &w : std::as_const(m_windows)) {
        if (w && w->CBLog().Logid == pid)
            w->setContentText(text);
    }
}

void ReportsController::openResults()
{
    // The window keeps its own rows: the next query refills the shared list.
    QList<TCBLog> logs = m_s.session.queries().Logs();
    reports::sortByDate(logs);
    ResultWindow::Contents c;
    c.caption = QStringLiteral("工作报告");
    c.exportTitle = QStringLiteral("工作报告报表");
    c.columns = reports::logColumns();
    c.rows.reserve(logs.size());
    c.ids.reserve(logs.size());
    for (const TCBLog &l : std::as_const(logs)) {
        c.rows << reports::logRow(l);
        c.ids << l.Logid;
    }
    auto *w = new ResultWindow(std::move(c), m_s.exporter);
    w->setAttribute(Qt::WA_DeleteOnClose);
    connect(w, &ResultWindow::openRequested, this, &ReportsController::requestReport);
    m_results.append(w);
    // Windows that were closed since the last query are dropped here, so the list does not grow
    // with stale entries.
    m_results.removeIf([](const QPointer<ResultWindow> &p) { return p.isNull(); });
    w->show();
    Q_EMIT resultOpened(w);
}

QList<TFLog *> ReportsController::openWindows() const
{
    QList<TFLog *> out;
    for (const QPointer<TFLog> &w : m_windows)
        if (w)
            out << w.data();
    return out;
}

QList<ResultWindow *> ReportsController::resultWindows() const
{
    QList<ResultWindow *> out;
    for (const QPointer<ResultWindow> &w : m_results)
        if (w)
            out << w.data();
    return out;
}

} // namespace tavik::ui
