/*
 * Connects the bulletin strip and the bulletin windows to the session. Server packets add items to
 * the strip, remove them, or open a window on a bulletin; routed long texts reach the open
 * windows; a finished board query becomes a ResultWindow. Bulletin and result windows are tracked
 * through QPointer lists, so a closed or deleted window drops out, and the destructor deletes any
 * window still alive. The reminder timer starts only once login completes. Each tick hands the
 * bulletin list the current time and a callback that raises an alert.
 */
#include "bulletinscontroller.h"

#include "tfboard.h"
#include "tfboardquerycon.h"

#include "alert/alert.h"
#include "bulletins/bulletinlist.h"
#include "bulletins/bulletinrules.h"
#include "directory/contacttreeview.h"
#include "directory/directory.h"
#include "directory/trees/treemodel.h"
#include "protocol/daynumber.h"
#include "session/queryresults.h"
#include "session/session.h"
#include "shell/fmain.h"
#include "shell/maincontroller.h"
#include "shell/shellcontext.h"
#include "texts/textrouter.h"
#include "workitems/resultwindow.h"

#include <QAction>
#include <QLayout>
#include <QMenu>

namespace tavik::ui {

// m_list is built from *m_model, so m_model must be declared before m_list in the class, as it is.
// m_view is created inside the bulletin strip and then added to the strip's layout.
BulletinsController::BulletinsController(const ShellContext &ctx, QObject *parent)
    : QObject(parent), m_s(itemServices(ctx)), m_alert(ctx.alert), m_owner(&ctx.window),
      m_model(new TreeModel(TreePalette::MainTree, this)),
      m_view(new ContactTreeView(ctx.window.bulletinStrip())),
      m_list(std::make_unique<bulletins::BulletinList>(*m_model)),
      m_now([] { return QDateTime::currentDateTime(); })
{
    m_view->setObjectName(QStringLiteral("stBoard"));
    m_view->setAccessibleName(QStringLiteral("公告"));
    m_view->setTreeModel(m_model);
    m_view->setRootIsDecorated(false);
    m_view->setMaximumHeight(110);
    QWidget *strip = ctx.window.bulletinStrip();
    strip->layout()->addWidget(m_view);

    Session &session = m_s.session;
    // skBoardMSG adds an item to the strip and skDelBoard removes it by id. An skBoardInfo reply,
    // which is the answer to requestBulletin, opens a window on that bulletin.
    session.on<TCBBoardSub>(skBoardMSG, [this](const TCBBoardSub &r) { m_list->add(r); });
    session.on<TCBBoardMSG>(skDelBoard, [this](const TCBBoardMSG &r) { m_list->remove(r.id); });
    session.on<TCBBoardMSG>(skBoardInfo, [this](const TCBBoardMSG &r) { openExisting(r); });
    // Long texts addressed to bulletins arrive here and are handed to routeText.
    ctx.texts.setRoute(TextTarget::Bulletins,
                       [this](const QString &text, qint32 pid, qint32 seq) { routeText(text, pid, seq); });
    connect(&session.queries(), &QueryResults::resultReady, this, [this](quint8 kind) {
        if (kind == skQueryBoard)
            openResults();
    });
    // The strip is emptied at login and at logout, and shown while logged in.
    connect(&session, &Session::treesCleared, this, [this] { m_model->clear(); });
    connect(&session, &Session::loggedInChanged, strip, &QWidget::setVisible);
    // One tick per minute, which is 60000 ms.
    m_timer.setInterval(60000);
    connect(&m_timer, &QTimer::timeout, this, &BulletinsController::tBoardTimer);
    // The timer starts only on loginCompleted, so no reminder fires before login.
    connect(&session, &Session::loginCompleted, this, [this] { m_timer.start(); });

    ctx.main.adopt(Command::BulletinPublish);
    ctx.main.adopt(Command::BulletinQuery);
    const TFMain::Commands &cmd = ctx.window.commands();
    connect(cmd.MBoardSend, &QAction::triggered, this, [this] { openNew(); });
    connect(cmd.MBoardQuery, &QAction::triggered, this, &BulletinsController::openQuery);

    // nodeOf can return null, for example when there is no current index; then nothing is
    // requested.
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this] {
        if (const TreeNode *n = m_model->nodeOf(m_view->currentIndex()))
            requestBulletin(n->itemId);
    });
    m_popup = new QMenu(m_view);
    m_popup->setWindowTitle(QStringLiteral("公告")); // the menu's name for screen readers
    QAction *publish = m_popup->addAction(QStringLiteral("公告发布"));
    QAction *query = m_popup->addAction(QStringLiteral("公告查询"));
    QAction *message = m_popup->addAction(QStringLiteral("消息发送"));
    connect(publish, &QAction::triggered, this, [this] { openNew(); });
    connect(query, &QAction::triggered, this, &BulletinsController::openQuery);
    QAction *messageSend = cmd.MMsgSend;
    connect(message, &QAction::triggered, messageSend, &QAction::trigger);
    // The enabled state is worked out each time the menu opens. Publishing and querying need a
    // logged-in user whose BoardID is above 0. The message item copies the enabled state of the
    // main window's MMsgSend.
    connect(m_popup, &QMenu::aboutToShow, this, [this, publish, query, message, messageSend] {
        const Employee *me = m_s.dir.Me;
        const bool may = me && m_s.session.loggedIn() && me->BoardID > 0;
        publish->setEnabled(may);
        query->setEnabled(may);
        message->setEnabled(messageSend->isEnabled());
    });
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position from customContextMenuRequested is in viewport coordinates, so it is mapped
    // through the viewport, not through the view itself.
    connect(m_view, &QWidget::customContextMenuRequested, m_popup,
            [this](const QPoint &p) { m_popup->popup(m_view->viewport()->mapToGlobal(p)); });
}

BulletinsController::~BulletinsController()
{
    // For a window that is already gone, data() is null, and deleting null does nothing.
    for (const QPointer<ResultWindow> &w : std::as_const(m_results))
        delete w.data();
    for (const QPointer<TFBoard> &w : std::as_const(m_windows))
        delete w.data();
}

void BulletinsController::tBoardTimer()
{
    // Only the time of day goes to tick; the date from the clock is not used.
    m_list->tick(m_now().time(),
                 [this](const QString &text) { m_alert.ShowAlert(QStringLiteral("公告"), text, mkInfo, 0); });
}

void BulletinsController::registerWindow(TFBoard *w)
{
    m_windows.append(w);
    // A window leaves the list when its dialog finishes. If it is destroyed some other way, every
    // entry whose QPointer has become null is pruned.
    connect(w, &QDialog::finished, this, [this, w] { m_windows.removeAll(w); });
    connect(w, &QObject::destroyed, this,
            [this] { m_windows.removeIf([](const QPointer<TFBoard> &p) { return p.isNull(); }); });
    Q_EMIT windowOpened(w);
}

TFBoard *BulletinsController::openNew(bool modal)
{
    TCBBoardMSG r;
    // A new bulletin's reminder date is today, taken from m_now, so a test clock also sets it.
    r.HintDate = daynumber::fromDate(m_now().date());
    auto *w = new TFBoard(m_s, r, m_owner);
    w->setAttribute(Qt::WA_DeleteOnClose);
    registerWindow(w);
    // The window deletes itself on close, so after exec() the pointer may be dangling; that is why
    // nullptr is returned.
    if (modal) {
        w->exec();
        return nullptr;
    }
    w->show();
    return w;
}

void BulletinsController::openExisting(const TCBBoardMSG &r)
{
    // Windows on existing bulletins have no parent, unlike new ones, which belong to m_owner.
    auto *w = new TFBoard(m_s, r, nullptr);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    registerWindow(w);
}

void BulletinsController::openQuery()
{
    // The dialog only sends the query. The results come back through resultReady with
    // skQueryBoard, which leads to openResults.
    TFBoardQueryCon dialog(m_s.session, nullptr);
    dialog.exec();
}

void BulletinsController::requestBulletin(qint32 id)
{
    // Id 0 names no bulletin, so nothing is sent.
    if (id == 0)
        return;
    TCBBoardSub ask;
    ask.id = id;
    m_s.session.send(skBoardInfo, ask);
}

void BulletinsController::routeText(const QString &text, qint32 pid, qint32 seq)
{
    // Only pieces with seq 1 are delivered; every other seq is dropped.
    if (seq != 1)
        return;
    // Every window open on the item asked for its text: each gets it.
    for (const QPointer<TFBoard> &w : std::as_const(m_windows)) {
        // A window matches when its bulletin id equals pid.
        if (w && w->CBBoard().id == pid)
            w->setContentText(text);
    }
}

void BulletinsController::openResults()
{
    const QList<TCBBoardSub> &boards = m_s.session.queries().PBoardSubs();
    ResultWindow::Contents c;
    c.caption = QStringLiteral("FBoardPrint");
    c.exportTitle = QStringLiteral("公告查询");
    c.columns = bulletins::boardColumns();
    c.rows.reserve(boards.size());
    c.ids.reserve(boards.size());
    for (const TCBBoardSub &b : boards) {
        c.rows << bulletins::boardRow(b);
        c.ids << b.id;
    }
    auto *w = new ResultWindow(std::move(c), m_s.exporter);
    w->setAttribute(Qt::WA_DeleteOnClose);
    connect(w, &ResultWindow::openRequested, this, &BulletinsController::requestBulletin);
    // Dead entries are pruned before each append, so the list does not grow with closed windows.
    m_results.removeIf([](const QPointer<ResultWindow> &p) { return p.isNull(); });
    m_results.append(w);
    w->show();
    Q_EMIT resultOpened(w);
}

QList<TFBoard *> BulletinsController::openWindows() const
{
    QList<TFBoard *> out;
    for (const QPointer<TFBoard> &w : m_windows)
        if (w)
            out << w.data();
    return out;
}

} // namespace tavik::ui
