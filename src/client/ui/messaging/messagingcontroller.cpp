/*
 * Routes each skMsg from the session into a MessageInbox, which saves it to the history and sends
 * acknowledgements through the session. The inbox's arrived and nothingUnread signals drive the
 * tray flashing, the reader timer and the sound. The TFSysInfo reader is created here, and its
 * reply, history, plan, log and attachment requests are turned into compose windows, history
 * viewers, server requests and downloads. The menu and department-tree actions open the same
 * windows, within the SendID right. The destructor clears the callbacks registered with the
 * session and the main controller.
 */
#include "messagingcontroller.h"

#include "attachments/attachments.h"
#include "directory/contacttreeview.h"
#include "directory/directory.h"
#include "directory/varnix.h"
#include "session/session.h"
#include "shell/eventsound.h"
#include "shell/fmain.h"
#include "shell/maincontroller.h"
#include "shell/tray.h"
#include "tfsendmsg.h"
#include "tfsysinfo.h"
#include "tplacardfrm.h"

#include <QAction>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QUrl>

namespace tavik::ui {

MessagingController::MessagingController(const ShellContext &ctx, QObject *parent)
    : QObject(parent), m_ctx(ctx)
{
    // This is the default player; setSoundPlayer replaces it.
    m_play = PlayEventSound;
    // history() is built again on each call, so saved messages follow whoever is logged in at that
    // moment.
    m_inbox.setSave([this](const TCBMsg &m) { return history().SaveMsg(m); });
    m_inbox.setSend([this](const QByteArray &p) { return m_ctx.session.send(p); });
    m_ctx.session.on<TCBMsg>(skMsg, [this](const TCBMsg &m) { m_inbox.ProcessCBMsg(m); });
    connect(&m_inbox, &MessageInbox::arrived, this, &MessagingController::MsgFlashTray);
    connect(&m_inbox, &MessageInbox::nothingUnread, this, &MessagingController::stopFlashing);

    m_readerTimer.setInterval(5000);
    connect(&m_readerTimer, &QTimer::timeout, this, &MessagingController::tSysInfoTimer);

    // The reader's name function returns the directory name for a known sender and the raw text
    // otherwise. The reader's parent is the main window, which outlives this controller, so the
    // destructor deletes the reader itself.
    m_reader = new TFSysInfo(
        m_inbox,
        [this](const QString &from) {
            const Employee *e = m_ctx.dir.FindEmployeeByName(from);
            return e ? e->Name : from;
        },
        &m_ctx.window);
    connect(m_reader, &TFSysInfo::replyRequested, this, &MessagingController::reply);
    connect(m_reader, &TFSysInfo::historyRequested, this, [this] { openHistory(0); });
    // Only the id is filled in the plan and log requests that go to the server.
    connect(m_reader, &TFSysInfo::planRequested, this, [this](qint32 id) {
        TCBPlan r;
        r.id = id;
        m_ctx.session.send(skPlanInfo, r);
    });
    connect(m_reader, &TFSysInfo::logRequested, this, [this](qint32 id) {
        TCBLog r;
        r.Logid = id;
        m_ctx.session.send(skLogInfo, r);
    });
    connect(m_reader, &TFSysInfo::attachmentRequested, this,
            [this](const QString &trueFileName, const QString &fileName) {
                Attachment a;
                a.TrueFileName = trueFileName;
                a.FileName = fileName;
                // The reader is the parent window for the download.
                m_ctx.attachments.download(m_reader, a);
            });

    // Cleared in the destructor, because the callback captures this controller.
    m_ctx.main.setTrayAction([this] { TrayIconDblClick(); });

    // "消息发送" of the file menu, and of the department tree for a clicked person.
    m_ctx.main.adopt(Command::MessageSend);
    connect(m_ctx.main.actionFor(Command::MessageSend), &QAction::triggered, this, [this] {
        // A SendID of 0, or no logged-in user, means no right to send, and the command does
        // nothing.
        if (m_ctx.dir.Me && m_ctx.dir.Me->SendID > 0)
            openCompose();
    });
    // "接收信息记录(&B)..." and "发送信息记录".
    m_ctx.main.adopt(Command::ReceivedMessages);
    m_ctx.main.adopt(Command::SentMessages);
    connect(m_ctx.main.actionFor(Command::ReceivedMessages), &QAction::triggered, this,
            [this] { openHistory(0); });
    connect(m_ctx.main.actionFor(Command::SentMessages), &QAction::triggered, this,
            [this] { openHistory(2); });
    // The tree's pop-up menu addresses the highlighted row: a right click
    // (or the keyboard) moves it to the person the menu opens over, while a
    // left click may have been on someone else before.
    QAction *deptMessage = m_ctx.main.deptMessageAction();
    ContactTreeView *dept = m_ctx.main.deptView();
    // Whether the action is enabled follows the tree's current row and the send right.
    connect(dept->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, deptMessage, dept] {
        deptMessage->setEnabled(dept->currentPerson() && m_ctx.dir.Me && m_ctx.dir.Me->SendID > 0);
    });
    connect(deptMessage, &QAction::triggered, this, [this, dept] {
        if (const Employee *e = dept->currentPerson(); e && m_ctx.dir.Me && m_ctx.dir.Me->SendID > 0)
            openCompose(e->ID, e->Name);
    });
    // Logout: the unread messages go with the session.
    connect(&m_ctx.session, &Session::loggingOut, this, [this] {
        m_readerTimer.stop();
        m_inbox.clear();
    });
}

MessagingController::~MessagingController()
{
    // The tray callback and the skMsg handler capture this controller, so they are removed before
    // it goes.
    m_ctx.main.setTrayAction({});
    m_ctx.session.setHandler(skMsg, {});
    delete m_reader;
}

HistoryStore MessagingController::history() const
{
    // The user id is 0 when no one is logged in.
    return HistoryStore(historyFolder(m_ctx.vars.MsgPath), m_ctx.vars.LoginName,
                        m_ctx.dir.Me ? m_ctx.dir.Me->ID : 0);
}

void MessagingController::MsgFlashTray()
{
    m_ctx.window.tray()->setFlashing(true);
    // Enabling a running timer does not restart its countdown.
    if (!m_ctx.vars.HintCount)
        m_readerTimer.stop();
    else if (!m_readerTimer.isActive())
        m_readerTimer.start();
    // SoundPath and MsgSound are joined as they are, with no separator added.
    if (!m_ctx.vars.DontPlaySound && m_play)
        m_play(m_ctx.vars.SoundPath + m_ctx.vars.MsgSound);
}

void MessagingController::TrayIconDblClick()
{
    if (!m_reader)
        return;
    // When open() reports an unread message, the reader is shown and brought to the front.
    // Otherwise flashing stops and the main window returns.
    if (m_inbox.open()) {
        m_reader->show();
        m_reader->raise();
        m_reader->activateWindow();
        return;
    }
    stopFlashing();
    m_ctx.window.activateFromTray();
}

void MessagingController::tSysInfoTimer()
{
    // The timer serves as a one-shot: it stops at its first tick, and the reader is opened only
    // when it is not already on screen.
    m_readerTimer.stop();
    if (!m_inbox.readerShown())
        TrayIconDblClick();
}

void MessagingController::stopFlashing()
{
    m_ctx.window.tray()->setFlashing(false);
}

void MessagingController::reply(const QString &account, const QString &subject)
{
    // When the sender is not in the directory, no compose window opens.
    const Employee *e = m_ctx.dir.FindEmployeeByName(account);
    if (e)
        openCompose(e->ID, e->Name, subject);
}

TplacardFrm *MessagingController::openHistory(int TypeID)
{
    // Owned by nobody: it frees itself when closed.
    auto *viewer =
        new TplacardFrm(historyFolder(m_ctx.vars.MsgPath), m_ctx.vars.LoginName, TypeID, m_ctx.attachments);
    // The QPointer becomes null if the viewer deletes itself, so the caller never receives a
    // dangling pointer.
    QPointer<TplacardFrm> guard(viewer);
    if (!viewer->open())
        return nullptr;
    return guard;
}

void MessagingController::openCompose(qint32 employeeId, const QString &name, const QString &subject)
{
    TFSendMsg::Hooks hooks;
    // The window lives on this stack frame and runs modally, so the hooks that capture this
    // controller do not outlive the call.
    hooks.send = [this](const TCBMsg &m) { return m_ctx.session.send(skSendMsg, m); };
    hooks.saveSent = [this](const TCBMsg &m, const QString &recipients) {
        history().SaveToMsg(m, recipients);
    };
    TFSendMsg window(m_ctx.dir, m_ctx.vars, &m_ctx.store, m_ctx.attachments, hooks, &m_ctx.window);
    if (employeeId != 0)
        window.presetRecipient(employeeId, name);
    if (!subject.isEmpty())
        window.setSubject(subject);
    // A test runner replaces the modal exec().
    if (m_runCompose)
        m_runCompose(window);
    else
        window.exec();
}

} // namespace tavik::ui
