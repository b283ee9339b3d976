// A client session wired to a scripted server on loopback, with short timers.
#pragma once

#include "directory/directory.h"
#include "directory/presence.h"
#include "directory/varnix.h"
#include "session/session.h"
#include "support/fakeserver.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace tavik::test {

struct Balloon
{
    QString title;
    QString text;
    BalloonIcon icon;
    int seconds;
};

class SessionFixture
{
public:
    SessionFixture()
    {
        vars.Title = QStringLiteral("Tavik工作安排");
        vars.LoginName = QStringLiteral("zhang");
        vars.Password = QStringLiteral("secret");
        vars.MACNO = QStringLiteral("A1B2C3");
        vars.HostName = QStringLiteral("127.0.0.1");
        session = std::make_unique<Session>(vars, dir);
        SessionTimings t;
        t.heartbeatMs = 60000; // tests that want the heartbeat shorten it
        t.watchdogMs = 5000;
        t.connectTimeoutMs = 3000;
        t.reconnectMs = 100;
        session->setTimings(t);
        QObject::connect(session.get(), &Session::balloon, session.get(),
                         [this](const QString &title, const QString &text, BalloonIcon icon, int seconds) {
                             balloons.append({title, text, icon, seconds});
                         });
        QObject::connect(session.get(), &Session::loggedInChanged, session.get(),
                         [this](bool on) { on ? ++logins : ++logouts; });
    }

    bool startServer()
    {
        if (!server.listen())
            return false;
        vars.ServerPort = server.port();
        return true;
    }

    QList<Employee> staff() const
    {
        auto me = employee(7, 2, QStringLiteral("zhang"), QStringLiteral("张三"), 1);
        me.ToolTips = QStringLiteral("经理");
        me.SendID = 1;
        me.seq = 4711;
        auto li = employee(5, 1, QStringLiteral("li"), QStringLiteral("李四"));
        li.LocalIP = QStringLiteral("192.168.3.5");
        li.LocalPort = 50123;
        li.IP = QStringLiteral("203.0.113.5");
        li.Port = 61234;
        return {li, me, employee(9, 2, QStringLiteral("wang"), QStringLiteral("王五"))};
    }
    QList<Branch> branchs() const
    {
        return {branch(1, 0, QStringLiteral("总部")), branch(2, 1, QStringLiteral("销售部"))};
    }

    // Connects, answers the login with the directory and waits until the
    // login completed. The TCBLogin record is left in login.
    bool logIn(const QList<Employee> &people = {})
    {
        session->SendIdentity();
        auto p = server.waitForPacket(skLogin);
        if (!p)
            return false;
        login = p->record;
        server.send(skLoginResult, acceptedLogin());
        server.sendRaw(directoryPackets(branchs(), people.isEmpty() ? staff() : people));
        QSignalSpy spy(session.get(), &Session::loggedInChanged);
        return session->loggedIn() || spy.wait(10000);
    }

    // Waits for the logout procedure to have run: a connection the receive
    // thread saw closing is still held until the logout lets it go.
    bool waitLoggedOut(int ms = 10000)
    {
        return QTest::qWaitFor(
            [this] {
                return !session->loggedIn() && !session->connecting() && session->socketDescriptor() == -1;
            },
            ms);
    }

    bool hasBalloon(const QString &title) const
    {
        for (const Balloon &b : balloons)
            if (b.title == title)
                return true;
        return false;
    }

    Varnix vars;
    Directory dir;
    FakeServer server;
    std::unique_ptr<Session> session;
    QList<Balloon> balloons;
    QByteArray login;
    int logins = 0;
    int logouts = 0;
};

} // namespace tavik::test
