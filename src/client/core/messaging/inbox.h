// Messages that arrive for the user: each is written to the history first,
// acknowledged when the server had kept it for a later delivery, and put on
// the unread list (ReceivedBoardMsg) that the reader pages through. The
// reader's paging lives here too, so it is the same with or without a window:
// open shows the oldest unread message, next (">") shows and drops the ones
// after it, close drops the opened one.
//
// Everything runs on the UI thread (packets are handed over by the session's
// dispatch); nothing here needs a lock.
#pragma once

#include "protocol/protocol.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tavik {

namespace InboxText {
inline const QString NewHeader = QStringLiteral("新的公告");
inline const QString NoneLeft = QStringLiteral("没有新的公告");
// "共有新的公告" + N + "条"
QString count(qsizetype n);
} // namespace InboxText

class MessageInbox : public QObject
{
    Q_OBJECT
public:
    // Appends a received message to the history (SaveMsg); false when it
    // could not be written.
    using Save = std::function<bool(const TCBMsg &)>;
    // Writes one packet to the server.
    using Send = std::function<bool(const QByteArray &)>;

    explicit MessageInbox(QObject *parent = nullptr);

    void setSave(Save save) { m_save = std::move(save); }
    void setSend(Send send) { m_send = std::move(send); }

    // The skMsg handler: history first, then the unread list, then the
    // acknowledgement of a kept message (SendTicket not 0), then arrived().
    void ProcessCBMsg(const TCBMsg &m);

    // ReceivedBoardMsg, oldest first.
    const QList<TCBMsg> &unread() const { return m_unread; }
    // Logout: every unread message goes.
    void clear();

    // ---- the reader
    // TrayIconDblClick's part: shows the oldest unread message without
    // removing it. False when nothing is unread (nothingUnread() was sent).
    bool open();
    // ">": drops the opened message if it is still there, then shows the
    // next one and drops it at once; with none left only the header changes.
    void next();
    // "返回(&D)" and the window's close: drops the opened message unless it
    // went already.
    void close();

    bool readerShown() const { return m_showf; }                   // Showf
    QString header() const { return m_header; }                    // the caption and the hint of ">"
    const std::optional<TCBMsg> &shown() const { return m_shown; } // kept after the last one went
    qint32 planId() const { return m_planId; } // PlanID: "查看任务(&V)" shows when > 0
    qint32 logId() const { return m_logId; }   // LogID: "查看报告" shows when > 0

Q_SIGNALS:
    // A message arrived (MsgFlashTray: flash the tray, the reader timer, the sound).
    void arrived();
    // The unread list became empty through the reader: the tray stops flashing.
    void nothingUnread();
    // What the reader shows changed.
    void readerChanged();

private:
    void show(const TCBMsg &m);
    void dropFirst();

    Save m_save;
    Send m_send;
    QList<TCBMsg> m_unread;

    std::optional<TCBMsg> m_shown;
    QString m_header = InboxText::NewHeader;
    qint32 m_planId = 0;
    qint32 m_logId = 0;
    bool m_delFlag = false; // the opened message has left the list
    bool m_showf = false;
};

} // namespace tavik
