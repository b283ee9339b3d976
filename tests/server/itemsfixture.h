// Helpers for the work-item tests: demo users logged in by account name,
// and "what has this client received by now" with a heartbeat as barrier.
//
// Demo organisation (level, SendID, BoardID):
//   总公司 zhangwei 3,3,1
//     行政部 wangfang 2,1,1  lina 0,1,0
//     技术部 liuyang 2,3,1
//       开发组 chenjing 1,1,0  yangmin 0,1,0  zhaolei 0,0,0
//       测试组 huangqiang 1,1,0  zhoujie 0,1,0
//     销售部 wuxia 2,1,1  xuming 0,1,0  sunli 0,0,0
#pragma once

#include "fixture.h"

#include "support/testclient.h"

#include <QSqlQuery>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace tavik::test {

inline std::unique_ptr<TestClient> loggedIn(ServerFixture &f, const QString &name)
{
    auto c = std::make_unique<TestClient>();
    if (!c->connectTo(f.port()) || !c->login(name, DemoPassword).complete)
        return nullptr;
    return c;
}

// Every packet the server sent this client before it answered a heartbeat
// sent now is in the client's queue afterwards.
inline bool sync(TestClient &c)
{
    c.send(skOnlineCheck, TCBOnLineCheck{});
    return c.waitFor(skOnlineCheck).has_value();
}

// Messages and acknowledgements are stored in batches, a turn of the event
// loop after they were read. Once a message that marker sends to itself
// after c's heartbeat came back has arrived, everything c sent before is
// stored or refused, and the deliveries it caused are on their way. The
// marker's own message is acknowledged again.
inline bool messagesStored(TestClient &c, TestClient &marker, qint32 markerId)
{
    static int serial = 0;
    if (!sync(c))
        return false;
    TCBMsg m;
    m.TypeID = 1;
    m.toObj = markerId;
    m.Title = QStringLiteral("marker %1").arg(++serial);
    m.Content = m.Title;
    marker.send(skSendMsg, m);
    const auto back = marker.waitForMatch(
        [&](const Received &r) { return r.kind == skMsg && r.as<TCBMsg>().Title == m.Title; });
    if (!back)
        return false;
    TCBDelMsg ack;
    ack.id = back->as<TCBMsg>().id;
    ack.TypeID = 1;
    marker.send(skDelMsg, ack);
    return true;
}

// Everything received so far; the client's queue is emptied.
inline QList<Received> drain(TestClient &c)
{
    if (!sync(c))
        return {};
    const QList<Received> all = c.pending();
    c.clearPending();
    return all;
}

template <codec::RecordType R>
QList<R> ofKind(const QList<Received> &packets, quint8 kind)
{
    QList<R> out;
    for (const Received &r : packets) {
        if (r.kind == kind)
            out << r.as<R>();
    }
    return out;
}

// Records of one kind received so far; the client's queue is emptied.
template <codec::RecordType R>
QList<R> taken(TestClient &c, quint8 kind)
{
    return ofKind<R>(drain(c), kind);
}

// The titles in a query's answer series, in arrival order; nothing unless
// the series is numbered Current 1 to Count. The client's queue is emptied.
template <typename Answer, typename Hit>
std::optional<QStringList> answerTitles(TestClient &c, quint8 kind, Hit Answer::*hit)
{
    const QList<Answer> answers = taken<Answer>(c, kind);
    QStringList titles;
    for (qsizetype i = 0; i < answers.size(); ++i) {
        if (answers[i].Current != i + 1 || answers[i].Count != answers.size())
            return std::nullopt;
        titles << (answers[i].*hit).Title;
    }
    return titles;
}

// A few users online, by account name.
struct Online
{
    explicit Online(ServerFixture &fixture) : f(fixture) {}
    ServerFixture &f;
    std::map<QString, std::unique_ptr<TestClient>> clients;

    bool add(const QString &name)
    {
        auto c = loggedIn(f, name);
        if (!c)
            return false;
        clients[name] = std::move(c);
        return true;
    }
    TestClient &operator[](const QString &name) { return *clients.at(name); }
    // Lets everything in flight arrive, then drops what each client has.
    void settle()
    {
        for (auto &[name, c] : clients) {
            sync(*c);
            c->clearPending();
        }
    }
};

inline QStringList sorted(QStringList l)
{
    std::sort(l.begin(), l.end());
    return l;
}

inline QStringList splitNames(const QString &s)
{
    return sorted(s.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

} // namespace tavik::test
