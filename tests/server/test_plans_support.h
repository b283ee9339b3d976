// Helpers of the plan tests: logged-in demo users, plans and long texts as
// a client sends them, and a way to know the server is done with a request.
#pragma once

#include "fixture.h"

#include "support/testclient.h"

#include "protocol/daynumber.h"
#include "protocol/gbk.h"

#include <memory>

namespace tavik::test {

struct User
{
    std::unique_ptr<TestClient> c;
    qint32 id = 0;
    TestClient *operator->() const { return c.get(); }
};

inline User logIn(ServerFixture &f, const QString &name)
{
    User u;
    u.c = std::make_unique<TestClient>();
    u.id = f.idOf(name);
    if (!u.c->connectTo(f.port()) || !u.c->login(name, DemoPassword).complete)
        u.c.reset();
    return u;
}

// Waits until the server has handled everything the first user sent, and
// has delivered to the others whatever that caused.
inline bool settle(std::initializer_list<const User *> users)
{
    for (const User *u : users) {
        u->c->send(skOnlineCheck, TCBOnLineCheck{});
        if (!u->c->waitFor(skOnlineCheck))
            return false;
    }
    return true;
}

// Takes every packet received so far and returns the plans of one kind.
inline QList<TCBPlan> takePlans(const User &u, quint8 kind)
{
    QList<TCBPlan> out;
    for (const Received &r : u.c->pending())
        if (r.kind == kind)
            out << r.as<TCBPlan>();
    u.c->clearPending();
    return out;
}

inline int countKind(const User &u, quint8 kind)
{
    int n = 0;
    for (const Received &r : u.c->pending())
        n += r.kind == kind ? 1 : 0;
    return n;
}

inline double day(int y, int m, int d)
{
    return daynumber::fromDate(QDate(y, m, d));
}

inline TCBText longText(qint32 id, qint32 typeId, qint32 seq, qint32 pid, const QString &text)
{
    TCBText t;
    t.id = id;
    t.TypeID = typeId;
    t.Seq = seq;
    t.PID = pid;
    t.Content = gbk::encode(text);
    t.Length = qint32(t.Content.size());
    return t;
}

// A new plan as the assignment dialog sends it, with provisional text ids
// first..first-4.
inline TCBPlan newPlan(qint32 toId, const QString &title, double begin, quint32 days, qint32 first = -1)
{
    TCBPlan p;
    p.ToID = toId;
    p.Title = title;
    p.BeginDate = begin;
    p.TheDay = days;
    p.DayHours = 8;
    p.PlanDate = begin + days;
    p.PlanText = title + QStringLiteral(" 计划");
    p.IDP = first;
    p.IDD = first - 1;
    p.IDC = first - 2;
    p.IDA = first - 3;
    p.IDL = first - 4;
    return p;
}

inline TCBPlan idOnly(qint32 id)
{
    TCBPlan p;
    p.id = id;
    return p;
}

inline QString textOf(const TCBText &t)
{
    return gbk::decode(t.Content.left(t.Length));
}

} // namespace tavik::test
