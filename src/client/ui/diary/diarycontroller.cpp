/*
 * Wires the work diary of the main window to the session. Incoming skWork and skDelWork packets
 * add entries to and remove them from the diary tree, skWorkInfo replies open an entry window, and
 * a finished skQueryWork query opens a result window. Menu actions, the tree's double click and
 * its pop-up menu open new entries or the query dialog, or ask the server for an existing entry by
 * id. Each entry and result window is tracked through a QPointer in m_windows, so the destructor
 * can delete those still alive.
 */
#include "diarycontroller.h"

#include "tfwork.h"
#include "tfworkquery.h"

#include "diary/diaryrules.h"
#include "directory/contacttreeview.h"
#include "directory/directory.h"
#include "directory/trees/treemodel.h"
#include "session/queryresults.h"
#include "session/session.h"
#include "shell/fmain.h"
#include "shell/maincontroller.h"
#include "shell/shellcontext.h"
#include "workitems/resultwindow.h"

#include <QAction>
#include <QMenu>

namespace tavik::ui {

DiaryController::DiaryController(const ShellContext &ctx, QObject *parent)
    : QObject(parent), m_s(itemServices(ctx)), m_tree(*ctx.main.diaryTree()), m_view(*ctx.main.diaryView()),
      m_owner(&ctx.window)
{
    Session &session = m_s.session;
    session.on<TCBWorkSub>(skWork, [this](const TCBWorkSub &r) { diary::addWork(m_tree, r); });
    session.on<TCBWork>(skDelWork, [this](const TCBWork &r) { diary::removeWork(m_tree, r.Workid); });
    session.on<TCBWork>(skWorkInfo, [this](const TCBWork &r) { openExisting(r); });
    // Results of every query kind arrive on this one signal; only skQueryWork belongs to the
    // diary.
    connect(&session.queries(), &QueryResults::resultReady, this, [this](quint8 kind) {
        if (kind == skQueryWork)
            openResults();
    });

    ctx.main.adopt(Command::DiaryEntry);
    ctx.main.adopt(Command::DiaryQuery);
    const TFMain::Commands &cmd = ctx.window.commands();
    connect(cmd.MWorkSend, &QAction::triggered, this, [this] { openNew(); });
    connect(cmd.MWorkQuery, &QAction::triggered, this, &DiaryController::openQuery);

    // A double click only asks the server for the entry; the window opens later, when the
    // skWorkInfo reply reaches openExisting.
    connect(&m_view, &QAbstractItemView::doubleClicked, this, [this] {
        // Rows with no node behind them are ignored.
        if (const TreeNode *n = m_tree.nodeOf(m_view.currentIndex()))
            requestEntry(n->itemId);
    });
    m_popup = new QMenu(&m_view);
    m_popup->setWindowTitle(QStringLiteral("工作日记")); // the menu's name for screen readers
    QAction *entry = m_popup->addAction(QStringLiteral("工作日记录入"));
    QAction *query = m_popup->addAction(QStringLiteral("工作日志查询"));
    QAction *message = m_popup->addAction(QStringLiteral("消息发送"));
    connect(entry, &QAction::triggered, this, [this] { openNew(); });
    connect(query, &QAction::triggered, this, &DiaryController::openQuery);
    QAction *messageSend = cmd.MMsgSend;
    // The pop-up's message item just triggers the main window's message action, so both run the
    // same handler.
    connect(message, &QAction::triggered, messageSend, &QAction::trigger);
    // Enabled states are worked out each time the menu opens: entry and query need a known current
    // user and a logged-in session, and the message item follows the main action.
    connect(m_popup, &QMenu::aboutToShow, this, [this, entry, query, message, messageSend] {
        const bool in = m_s.dir.Me != nullptr && m_s.session.loggedIn();
        entry->setEnabled(in);
        query->setEnabled(in);
        message->setEnabled(messageSend->isEnabled());
    });
    m_view.setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates, hence the viewport's mapToGlobal.
    connect(&m_view, &QWidget::customContextMenuRequested, m_popup,
            [this](const QPoint &p) { m_popup->popup(m_view.viewport()->mapToGlobal(p)); });
}

DiaryController::~DiaryController()
{
    // Windows already closed were deleted through WA_DeleteOnClose, so their QPointer is null, and
    // delete on a null pointer does nothing.
    for (const QPointer<QWidget> &w : std::as_const(m_windows))
        delete w.data();
}

TFWork *DiaryController::openNew(bool modal)
{
    auto *w = new TFWork(m_s, TCBWork(), m_owner);
    w->setAttribute(Qt::WA_DeleteOnClose);
    m_windows.append(w);
    // After exec() returns, the window is closed and its deletion is already scheduled, so no
    // pointer is handed back.
    if (modal) {
        w->exec();
        return nullptr;
    }
    w->show();
    return w;
}

void DiaryController::openExisting(const TCBWork &r)
{
    auto *w = new TFWork(m_s, r, m_owner);
    w->setAttribute(Qt::WA_DeleteOnClose);
    m_windows.append(w);
    w->show();
    Q_EMIT windowOpened(w);
}

void DiaryController::openQuery()
{
    // A stack dialog with no parent; the request it sends comes back as the skQueryWork result
    // handled by openResults.
    TFWorkQuery dialog(m_s.session, nullptr);
    dialog.exec();
}

void DiaryController::requestEntry(qint32 workid)
{
    // Id 0 stands for no entry, so nothing is sent for it.
    if (workid == 0)
        return;
    TCBWork ask;
    ask.Workid = workid;
    m_s.session.send(skWorkInfo, ask);
}

void DiaryController::openResults()
{
    QList<TCBWork> works = m_s.session.queries().Works();
    // Sorting happens before rows and ids are filled, so row i and id i always describe the same
    // entry.
    diary::sortByDate(works);
    ResultWindow::Contents c;
    c.caption = QStringLiteral("工作日志查询");
    c.exportTitle = QStringLiteral("工作日志报表");
    c.columns = diary::workColumns();
    c.rows.reserve(works.size());
    c.ids.reserve(works.size());
    for (const TCBWork &w : std::as_const(works)) {
        c.rows << diary::workRow(w);
        c.ids << w.Workid;
    }
    auto *w = new ResultWindow(std::move(c), m_s.exporter);
    w->setAttribute(Qt::WA_DeleteOnClose);
    // Opening a row of the result goes back through requestEntry, which means another skWorkInfo
    // round trip.
    connect(w, &ResultWindow::openRequested, this, &DiaryController::requestEntry);
    // Dead pointers are pruned only here, which keeps the list from growing with closed windows.
    m_windows.removeIf([](const QPointer<QWidget> &p) { return p.isNull(); });
    m_windows.append(w);
    w->show();
    Q_EMIT resultOpened(w);
}

} // namespace tavik::ui
