// Messaging in the client: receives skMsg (history, unread list, the
// acknowledgement of kept messages), announces it (tray flashing, the reader
// timer, the sound), owns the reader TFSysInfo, and opens the composition
// window and the history viewer from the menu, the department tree and the
// reader. The tray's double click, "打开主窗口(&O)" and the first hot key open
// the reader on the oldest unread message, else bring the main window back.
#pragma once

#include "messaging/historystore.h"
#include "messaging/inbox.h"
#include "shell/shellcontext.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace tavik::ui {

class TFSendMsg;
class TFSysInfo;
class TplacardFrm;

class MessagingController : public QObject
{
    Q_OBJECT
public:
    explicit MessagingController(const ShellContext &ctx, QObject *parent = nullptr);
    ~MessagingController() override;

    MessageInbox &inbox() { return m_inbox; }
    TFSysInfo *reader() const { return m_reader; }
    // tSysInfo: opens the reader 5 s after a message arrives (HintCount).
    QTimer &readerTimer() { return m_readerTimer; }

    // The history files of the logged-in user.
    HistoryStore history() const;

    // Plays a wave file; errors are ignored. Tests record the calls instead.
    using SoundPlayer = std::function<void(const QString &path)>;
    void setSoundPlayer(SoundPlayer player) { m_play = std::move(player); }

    // The announcement of a new message.
    void MsgFlashTray();
    // Opens the reader on the oldest unread message, or brings the main
    // window back when nothing is unread.
    void TrayIconDblClick();
    // The reader timer's tick.
    void tSysInfoTimer();
    // The composition window, modal; employeeId 0: no recipient preset.
    void openCompose(qint32 employeeId = 0, const QString &name = {}, const QString &subject = {});
    // A new history viewer: TypeID 2 the sent messages, any other the
    // received ones. Null when there is no file to show.
    TplacardFrm *openHistory(int TypeID);
    // Tests replace the modal run of the composition window.
    void setComposeRunner(std::function<void(TFSendMsg &)> run) { m_runCompose = std::move(run); }

private:
    void reply(const QString &account, const QString &subject);
    void stopFlashing();

    ShellContext m_ctx;
    MessageInbox m_inbox;
    TFSysInfo *m_reader = nullptr;
    QTimer m_readerTimer;
    SoundPlayer m_play;
    std::function<void(TFSendMsg &)> m_runCompose;
};

} // namespace tavik::ui
