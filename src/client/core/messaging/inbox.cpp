#include "inbox.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcInbox, "tavik.messaging.inbox")

namespace tavik {

QString InboxText::count(qsizetype n)
{
    return QStringLiteral("共有新的公告") + QString::number(n) + QStringLiteral("条");
}

MessageInbox::MessageInbox(QObject *parent) : QObject(parent) {}

void MessageInbox::ProcessCBMsg(const TCBMsg &m)
{
    // The history first: a message that reaches the list is always on disk.
    if (m_save && !m_save(m))
        qCWarning(lcInbox) << "message" << m.id << "could not be written to the history";
    m_unread.append(m);
    // A message the server kept for us is deleted there once acknowledged.
    if (m.SendTicket != 0 && m_send) {
        TCBDelMsg ack;
        ack.id = m.id;
        ack.TypeID = 1;
        m_send(packet(skDelMsg, ack));
    }
    Q_EMIT arrived();
}

void MessageInbox::clear()
{
    m_unread.clear();
    // The opened message went with the list: > or 返回 must not drop the
    // next one that arrives in its place.
    m_delFlag = true;
}

void MessageInbox::show(const TCBMsg &m)
{
    m_shown = m;
    m_planId = m.Planid;
    m_logId = m.Logid;
}

void MessageInbox::dropFirst()
{
    if (!m_unread.isEmpty())
        m_unread.removeFirst();
}

bool MessageInbox::open()
{
    m_header = InboxText::NoneLeft;
    if (m_unread.isEmpty()) {
        Q_EMIT readerChanged();
        Q_EMIT nothingUnread();
        return false;
    }
    m_header = InboxText::count(m_unread.size());
    show(m_unread.first());
    m_delFlag = false;
    m_showf = true;
    Q_EMIT readerChanged();
    return true;
}

void MessageInbox::next()
{
    m_planId = 0;
    m_logId = 0;
    m_header = InboxText::NoneLeft;
    // The opened message is still first unless it went already. (Telling it
    // by its id would drop an unshown message that carries the same id.)
    if (!m_delFlag && !m_unread.isEmpty()) {
        dropFirst();
        m_delFlag = true;
    }
    if (!m_unread.isEmpty()) {
        m_header = InboxText::count(m_unread.size());
        show(m_unread.first());
        dropFirst();
        m_delFlag = true;
    }
    Q_EMIT readerChanged();
    if (m_unread.isEmpty())
        Q_EMIT nothingUnread();
}

void MessageInbox::close()
{
    m_showf = false;
    if (!m_unread.isEmpty() && !m_delFlag) {
        dropFirst();
        m_delFlag = true;
        if (m_unread.isEmpty())
            Q_EMIT nothingUnread();
    }
    Q_EMIT readerChanged();
}

} // namespace tavik
