// Short messages: skSendMsg to a person (TypeID 1, toObj an employee id), a
// department (3, toObj a department id) or everybody (0), and skDelMsg, the
// acknowledgement of a message. Sending needs SendID above 0, everybody
// SendID 3. The sender is the logged-in user: FromObj is filled here.
//
// Every message is committed before anybody receives it, with a delivery
// owed to each recipient, and goes out with SendTicket set: it stays owed,
// and is sent again at the next login, until the recipient acknowledges it.
// A connection that ends before the client read the message loses nothing.
//
// Messages and acknowledgements that arrive together are committed together
// (one transaction, one disk flush) at the next turn of the event loop, so
// the flush costs are shared when the load is high and a lone message waits
// for nothing but its own flush.
#include "handlers.h"
#include "items.h"

#include "server/server.h"
#include "server/session.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcMessages, "tavik.server.messages")

namespace tavik::server {

namespace {

enum Recipients { Everybody = 0, Person = 1, Department = 3 };
// Every delivery carries this in SendTicket, which asks the client to
// acknowledge it.
constexpr quint32 StoredTicket = 1;

struct Pending
{
    TCBMsg msg;
    qint32 fromId = 0;
    QList<qint32> recipients;
};

class MessageBatcher : public QObject
{
public:
    explicit MessageBatcher(Server &server) : QObject(&server), server_(server)
    {
        // Stored and sent in the turn that read them; the posted flush is
        // for whatever comes from elsewhere.
        server.afterInput([self = QPointer<MessageBatcher>(this)] {
            if (self)
                self->flush();
        });
    }

    void add(Pending p)
    {
        pending_.push_back(std::move(p));
        schedule();
    }
    void acknowledge(qint32 userId, qint32 messageId)
    {
        acks_.push_back(MessageAck{userId, messageId});
        schedule();
    }

private:
    void schedule()
    {
        if (!scheduled_) {
            scheduled_ = true;
            QMetaObject::invokeMethod(this, &MessageBatcher::flush, Qt::QueuedConnection);
        }
    }

    void flush()
    {
        scheduled_ = false;
        if (pending_.isEmpty() && acks_.isEmpty())
            return;
        const QList<Pending> batch = std::exchange(pending_, {});
        const QList<MessageAck> acks = std::exchange(acks_, {});
        QList<OutgoingMessage> out;
        out.reserve(batch.size());
        // Who is online is decided here, and nothing can log in or out
        // between this and the delivery below.
        QList<QList<qint32>> online;
        online.reserve(batch.size());
        for (const Pending &p : batch) {
            OutgoingMessage o;
            o.msg = p.msg;
            o.fromId = p.fromId;
            o.msg.SendTicket = StoredTicket;
            o.owed = p.recipients;
            QList<qint32> here;
            for (qint32 id : p.recipients) {
                if (server_.sessionOf(id))
                    here << id;
            }
            online << here;
            out << o;
        }
        if (!server_.storage().messages().storeBatch(out, acks)) {
            qCWarning(lcMessages) << "could not store" << out.size() << "messages and" << acks.size()
                                  << "acknowledgements; the messages are not delivered";
            return;
        }
        for (qsizetype i = 0; i < out.size(); ++i) {
            const QByteArray p = packet(skMsg, out.at(i).msg);
            for (qint32 id : std::as_const(online.at(i)))
                server_.sendTo(id, p);
        }
    }

    Server &server_;
    QList<Pending> pending_;
    QList<MessageAck> acks_;
    bool scheduled_ = false;
};

void onSendMsg(Session &s, const TCBMsg &r)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    const Directory &directory = server.directory();
    const AccountRow *me = items::activeAccount(directory, s.userId());
    if (!me)
        return;
    if (me->sendId <= 0) {
        qCInfo(lcMessages) << "user" << me->id << "may not send messages";
        return;
    }
    Pending p;
    switch (r.TypeID) {
    case Person:
        if (!items::activeAccount(directory, r.toObj))
            return;
        p.recipients << r.toObj;
        break;
    case Department:
        if (!directory.department(r.toObj))
            return;
        for (const AccountRow &a : directory.accounts()) {
            if (!a.deleted && a.branchId == r.toObj && a.id != me->id)
                p.recipients << a.id;
        }
        break;
    case Everybody:
        if (me->sendId != 3) {
            qCInfo(lcMessages) << "user" << me->id << "may not send to everybody";
            return;
        }
        for (const AccountRow &a : directory.accounts()) {
            if (!a.deleted && a.id != me->id)
                p.recipients << a.id;
        }
        break;
    default:
        return;
    }
    if (p.recipients.isEmpty())
        return;
    p.fromId = me->id;
    p.msg = r;
    p.msg.id = 0;
    p.msg.FromObj = me->name;
    p.msg.toObj = r.TypeID == Everybody ? 0 : r.toObj;
    p.msg.SendDateTime = items::now();
    p.msg.SendTicket = 0;
    p.msg.isRead = 0;
    items::perServer<MessageBatcher>(server).add(std::move(p));
}

void onDelMsg(Session &s, const TCBDelMsg &r)
{
    if (!s.requireLogin())
        return;
    // Only a delivery owed to this user; any other id changes nothing.
    items::perServer<MessageBatcher>(s.server()).acknowledge(s.userId(), r.id);
}

void sendAtLogin(Session &s)
{
    QList<TCBMsg> owed;
    if (!s.server().storage().messages().owedTo(s.userId(), &owed))
        return;
    items::sendList(s, skMsg, owed, [](TCBMsg m) {
        m.SendTicket = StoredTicket;
        return std::optional(m);
    });
}

} // namespace

void registerMessageHandlers(Registry &registry)
{
    registry.handlers.on<TCBMsg>(skSendMsg, &onSendMsg);
    registry.handlers.on<TCBDelMsg>(skDelMsg, &onDelMsg);
    registry.afterLogin.push_back(&sendAtLogin);
}

} // namespace tavik::server
