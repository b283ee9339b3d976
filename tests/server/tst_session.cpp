// A logged-in session: heartbeat, presence broadcast, name and password
// change, and the end of all sessions when the server shuts down.
#include "fixture.h"

#include "support/testclient.h"

#include <QSignalSpy>

using namespace tavik;
using namespace tavik::test;

namespace {

// Connects a new client to the fixture's port and logs in, returning null if either step fails so
// that callers can check the result with QVERIFY. The caller owns the client, and destroying it
// ends its connection, which the other clients hear about as a state change.
std::unique_ptr<TestClient> loggedIn(ServerFixture &f, const QString &name,
                                     const QString &password = DemoPassword)
{
    auto c = std::make_unique<TestClient>();
    if (!c->connectTo(f.port()))
        return nullptr;
    // A login can get a reply without completing. The shutdown test sees this: the reply carries
    // ServerStopped, so `replied` is true while `complete` is false.
    if (!c->login(name, password).complete)
        return nullptr;
    return c;
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Shutdown has a grace period of 1000 ms on a clock the test drives. The logged-in client is
    // dropped at once. Late logins made after clock advances of 0 and then 999 ms are still
    // answered with ServerStopped, and `stopped` stays unfired. One further millisecond reaches
    // the 1000 ms grace: `stopped` fires once, the remaining connection is dropped and the port
    // stops accepting connections.
    void shutdownAnswersLateLoginsUntilTheGraceEnds()
    {
        ServerFixture f;
        // With its own clock, the fixture's grace period passes only through f.advance(), never
        // through wall time, so the steps below land exactly.
        f.ownClock = true;
        f.config.shutdownGraceMs = 1000;
        QVERIFY(f.start());
        auto online = loggedIn(f, QStringLiteral("zhangwei"));
        QVERIFY(online);
        QSignalSpy stopped(f.server.get(), &server::Server::stopped);
        f.server->beginShutdown();
        QVERIFY(online->waitDisconnected());

        // Told, all through the grace period, that the server stopped.
        for (const qint64 step : {0, 999}) {
            f.advance(step);
            TestClient late;
            QVERIFY(late.connectTo(f.port()));
            const auto login = late.login(QStringLiteral("lina"), DemoPassword);
            QVERIFY(login.replied);
            QVERIFY(!login.result.IsLogin);
            QCOMPARE(login.result.Result, ServerStopped);
            QVERIFY(late.waitDisconnected());
            QCOMPARE(stopped.count(), 0);
        }
        // Then it stops, and takes no more connections.
        TestClient waiting;
        QVERIFY(waiting.connectTo(f.port()));
        // Waits until the server has really accepted this connection, so the end of the grace
        // period has a live session to drop. The late clients were already disconnected, so the
        // count is exactly one.
        QTRY_COMPARE(f.server->connectionCount(), 1);
        // The port is read while the server still listens, because it is reused after the stop.
        const quint16 port = f.port();
        // This brings the advances to 0 + 999 + 1 = 1000 ms, the configured grace.
        f.advance(1);
        QCOMPARE(stopped.count(), 1);
        QVERIFY(waiting.waitDisconnected());
        TestClient after;
        QVERIFY(!after.connectTo(port));
    }

    void heartbeatIsAnsweredWithTheKindByteAlone()
    {
        ServerFixture f;
        QVERIFY(f.start());
        auto c = loggedIn(f, QStringLiteral("lina"));
        QVERIFY(c);
        // The heartbeat, the state change and the heartbeat's answers all travel on the one
        // logged-in connection.
        TCBOnLineCheck check;
        check.Seq = 12345; // any number: the connection is the proof
        // Two heartbeats and a state change in one segment: each answered,
        // and the one-byte answer does not swallow what follows.
        TCBStateChanged busy;
        // The state change names the client's own id, so its echo comes back to the sender.
        busy.ID = f.idOf(QStringLiteral("lina"));
        busy.State = QStringLiteral("忙碌");
        c->sendRaw(packet(skOnlineCheck, check) + packet(skOnlineCheck, check) +
                   packet(skStateChanged, busy));
        auto a = c->next();
        QVERIFY(a);
        QCOMPARE(a->kind, skOnlineCheck);
        // The heartbeat's answer is the kind byte alone, with no record bytes, even though the
        // request carried a sequence number.
        QCOMPARE(a->record.size(), 0);
        a = c->next();
        QVERIFY(a);
        QCOMPARE(a->kind, skOnlineCheck);
        a = c->next();
        QVERIFY(a);
        QCOMPARE(a->kind, skStateChanged);
        QCOMPARE(a->as<TCBStateChanged>().State, QStringLiteral("忙碌"));
    }

    void presenceReachesEveryoneOnline()
    {
        ServerFixture f;
        QVERIFY(f.start());
        const qint32 a = f.idOf(QStringLiteral("wangfang"));
        const qint32 b = f.idOf(QStringLiteral("yangmin"));
        auto ca = loggedIn(f, QStringLiteral("wangfang"));
        QVERIFY(ca);

        // B logs in with a state: A hears of it; B hears nothing of itself.
        TestClient cb;
        QVERIFY(cb.connectTo(f.port()));
        // The third argument to login is the state to log in with; this is what the client that is
        // already online is told about.
        QVERIFY(cb.login(QStringLiteral("yangmin"), DemoPassword, QStringLiteral("参加会议")).complete);
        auto s = ca->waitForRecord<TCBStateChanged>(skStateChanged);
        QVERIFY(s);
        QCOMPARE(s->ID, b);
        QCOMPARE(s->State, QStringLiteral("参加会议"));

        // B's change names A's id: it changes B's state, never A's.
        TCBStateChanged change;
        // The record names the other user's id. The server applies the state to the sender's
        // session, which is why both clients below see B's id.
        change.ID = a;
        change.State = QStringLiteral("离开");
        change.IsAutoState = true;
        cb.send(skStateChanged, change);
        for (TestClient *c : {ca.get(), &cb}) {
            s = c->waitForRecord<TCBStateChanged>(skStateChanged);
            QVERIFY(s);
            QCOMPARE(s->ID, b);
            QCOMPARE(s->State, QStringLiteral("离开"));
            QVERIFY(s->IsAutoState);
        }
        // A logged in without a state, so the directory keeps its default for A untouched by B's
        // request.
        QCOMPARE(f.server->directory().employee(a).State, QStringLiteral("联机"));
        QCOMPARE(f.server->directory().employee(b).State, QStringLiteral("离开"));

        // A third user sees B's current state in its directory.
        TestClient cc;
        QVERIFY(cc.connectTo(f.port()));
        const auto login = cc.login(QStringLiteral("zhaolei"), DemoPassword);
        QVERIFY(login.complete);
        // The third user's login lists every employee with the directory's current state, so B
        // already shows the state it set automatically.
        for (const auto &e : login.employees) {
            if (e.EmployeeData.ID == b)
                QCOMPARE(e.EmployeeData.State, QStringLiteral("离开"));
        }
        // Consumes the arrival notice for the third user on both clients. Otherwise the next
        // waitForRecord would return the arrival instead of B's disconnect.
        QVERIFY(ca->waitFor(skStateChanged)); // zhaolei arrived
        QVERIFY(cb.waitFor(skStateChanged));

        // B's connection ends: everyone else hears "断开".
        cb.disconnectNow();
        for (TestClient *c : {ca.get(), &cc}) {
            s = c->waitForRecord<TCBStateChanged>(skStateChanged);
            QVERIFY(s);
            QCOMPARE(s->ID, b);
            QCOMPARE(s->State, QStringLiteral("断开"));
        }
        QCOMPARE(f.server->directory().employee(b).State, QStringLiteral("断开"));
        // Once the connection closes, the server holds no session for B, and the directory keeps
        // B's last state as disconnected.
        QVERIFY(!f.server->sessionOf(b));
    }

    void nameAndPasswordChange_data()
    {
        // In the rows, the first user may change both name and password, the second only the
        // password, the third only the name and the fourth neither. A name of spaces is always
        // refused. An empty password means "keep the current one", and a name equal to the current
        // one leaves it unchanged.
        QTest::addColumn<QString>("user"); // demo users: lina 1, yangmin 2, xuming 3, wuxia 0
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<bool>("allowed");

        QTest::newRow("0: name and password") << "wuxia"
                                              << "吴霞霞"
                                              << "new-pw" << true;
        QTest::newRow("0: name only") << "wuxia"
                                      << "吴小霞"
                                      << "" << true;
        QTest::newRow("0: password only") << "wuxia"
                                          << "吴霞"
                                          << "new-pw" << true;
        QTest::newRow("1: password") << "lina"
                                     << "李娜"
                                     << "new-pw" << true;
        QTest::newRow("1: name refused") << "lina"
                                         << "李小娜"
                                         << "" << false;
        QTest::newRow("1: both refused") << "lina"
                                         << "李小娜"
                                         << "new-pw" << false;
        QTest::newRow("2: name") << "yangmin"
                                 << "杨小敏"
                                 << "" << true;
        QTest::newRow("2: password refused") << "yangmin"
                                             << "杨敏"
                                             << "new-pw" << false;
        QTest::newRow("3: name refused") << "xuming"
                                         << "徐小明"
                                         << "" << false;
        QTest::newRow("3: password refused") << "xuming"
                                             << "徐明"
                                             << "new-pw" << false;
        QTest::newRow("empty name refused") << "wuxia"
                                            << "  "
                                            << "" << false;
    }
    void nameAndPasswordChange()
    {
        QFETCH(QString, user);
        QFETCH(QString, newName);
        QFETCH(QString, newPassword);
        QFETCH(bool, allowed);

        ServerFixture f;
        QVERIFY(f.start());
        const qint32 id = f.idOf(user);
        const QString oldName = f.server->directory().account(id)->name;
        auto me = loggedIn(f, user);
        auto other = loggedIn(f, QStringLiteral("zhangwei"));
        QVERIFY(me && other);
        // Drains the notice of the second login, so the only records left for `me` are those
        // caused by the change.
        QVERIFY(me->waitFor(skStateChanged)); // zhangwei arrived

        TCBChangeNameAndPassword change;
        change.ID = id;
        change.Name = newName;
        change.Password = newPassword;
        me->send(skChangeNameAndPassword, change);
        // A heartbeat after the change: its answer proves the change was handled.
        me->send(skOnlineCheck, TCBOnLineCheck{});
        QVERIFY(me->waitFor(skOnlineCheck));
        // Whatever is still pending after the heartbeat's answer is read with next(0), without
        // waiting. An empty queue means no notice came.
        const auto notice = me->pending().isEmpty() ? std::optional<Received>() : me->next(0);
        // The comparison uses the trimmed name. For example, "吴霞" against the stored "吴霞" gives
        // false, so other users are not notified and the login name stays the same. "  " trims to
        // empty, which differs from the stored name, but that row is refused anyway.
        const bool nameChanges = newName.trimmed() != oldName;
        if (!allowed) {
            QVERIFY2(!notice, "a refused change gets no notice");
            QCOMPARE(f.server->directory().account(id)->name, oldName);
        } else {
            QVERIFY(notice);
            QCOMPARE(notice->kind, skNameAndPasswordChanged);
            const auto n = notice->as<TCBNameAndPasswordChanged>();
            QCOMPARE(n.ID, id);
            // The notice carries the trimmed name, the form the server stores.
            QCOMPARE(n.Name, newName.trimmed());
            if (nameChanges) {
                const auto seen = other->waitForRecord<TCBNameAndPasswordChanged>(skNameAndPasswordChanged);
                QVERIFY(seen);
                QCOMPARE(seen->Name, newName);
            }
        }

        // What is stored decides the next login.
        me.reset();
        QVERIFY(other->waitFor(skStateChanged)); // the user left
        // A refused change, or an empty password, leaves the original demo password valid.
        const bool passwordChanged = allowed && !newPassword.isEmpty();
        TestClient again;
        QVERIFY(again.connectTo(f.port()));
        const auto login = again.login(user, passwordChanged ? newPassword : DemoPassword);
        QVERIFY(login.complete);
        QCOMPARE(login.me->Name, allowed && nameChanges ? newName : oldName);
        if (passwordChanged) {
            // The second session has to end, and be seen to end, before the check that the old
            // password is now refused.
            again.disconnectNow();
            QVERIFY(other->waitFor(skStateChanged));
            TestClient old;
            QVERIFY(old.connectTo(f.port()));
            QCOMPARE(old.login(user, DemoPassword).result.Result, PasswordError);
        }
    }

    // A change naming another account's id gets no notice and changes neither account. The named
    // user can still log in with the unchanged demo password.
    void changeOfAnotherAccountIsIgnored()
    {
        ServerFixture f;
        QVERIFY(f.start());
        auto me = loggedIn(f, QStringLiteral("wuxia"));
        QVERIFY(me);
        const qint32 victim = f.idOf(QStringLiteral("zhangwei"));
        TCBChangeNameAndPassword change;
        change.ID = victim;
        change.Name = QStringLiteral("坏人");
        change.Password = QStringLiteral("owned");
        me->send(skChangeNameAndPassword, change);
        me->send(skOnlineCheck, TCBOnLineCheck{});
        QVERIFY(me->waitFor(skOnlineCheck));
        QVERIFY(me->pending().isEmpty());
        QCOMPARE(f.server->directory().account(victim)->name, QStringLiteral("张伟"));
        QCOMPARE(f.server->directory().account(f.idOf(QStringLiteral("wuxia")))->name,
                 QStringLiteral("吴霞"));
        TestClient c;
        QVERIFY(c.connectTo(f.port()));
        QVERIFY(c.login(QStringLiteral("zhangwei"), DemoPassword).complete);
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
