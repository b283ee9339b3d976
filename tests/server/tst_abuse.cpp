// What a client that is not one of ours, or one that misbehaves, gets.
#include "fixture.h"

#include "support/testclient.h"

#include <QScopeGuard>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QStringList warnings;
QtMessageHandler previousHandler = nullptr;

void keepWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg)
        warnings << text;
    previousHandler(type, context, text);
}

} // namespace

using namespace tavik;
using namespace tavik::test;

class TestAbuse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anythingButLoginFirstClosesTheConnection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        for (const KindInfo &k : allKinds()) {
            if (!k.clientSends || k.datagram || k.value == skLogin)
                continue;
            const int size = recordSize(Direction::FromClient, k.value);
            QByteArray p(1 + size, '\0');
            p[0] = char(k.value);
            QTest::newRow(k.name) << p;
        }
        // Bytes that are no kind a client sends.
        QTest::newRow("zero byte") << QByteArray(1, '\0');
        QTest::newRow("server-only kind skLoginResult") << QByteArray(1, char(skLoginResult));
        QTest::newRow("unused kind 0x28") << QByteArray(1, char(0x28));
        QTest::newRow("0xFF") << QByteArray(1, char(0xFF));
        QTest::newRow("datagram kind skServer") << QByteArray(1, char(skServer));
        QTest::newRow("HTTP request") << QByteArray("GET / HTTP/1.0\r\n\r\n");
    }
    void anythingButLoginFirstClosesTheConnection()
    {
        QFETCH(QByteArray, bytes);
        ServerFixture f;
        QVERIFY(f.start());
        TestClient c;
        QVERIFY(c.connectTo(f.port()));
        c.sendRaw(bytes);
        QVERIFY(c.waitDisconnected());
        QVERIFY(c.pending().isEmpty());
        QCOMPARE(f.server->online().size(), 0);
    }

    void noLoginInTimeIsClosed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("silent") << QByteArray();
        TCBLogin l;
        l.LoginName = QStringLiteral("zhangwei");
        QTest::newRow("half a login record") << packet(skLogin, l).left(60);
    }
    void noLoginInTimeIsClosed()
    {
        QFETCH(QByteArray, bytes);
        ServerFixture f;
        f.ownClock = true;
        f.config.loginTimeoutMs = 300;
        QVERIFY(f.start());
        // Connected at the same moment, and logged in in time.
        TestClient d;
        QVERIFY(d.connectTo(f.port()));
        QVERIFY(d.login(QStringLiteral("lina"), DemoPassword).complete);
        TestClient c;
        QVERIFY(c.connectTo(f.port()));
        if (!bytes.isEmpty())
            c.sendRaw(bytes);
        QTRY_COMPARE(f.server->connectionCount(), 2);

        f.advance(300); // at the limit: not yet
        QCOMPARE(f.server->connectionCount(), 2);
        f.advance(1);
        QCOMPARE(f.server->connectionCount(), 1);
        QVERIFY(c.waitDisconnected());
        QVERIFY(c.pending().isEmpty());
        // The login limit does not apply to a client that logged in.
        d.send(skOnlineCheck, TCBOnLineCheck{});
        QVERIFY(d.waitFor(skOnlineCheck));
        QVERIFY(d.isConnected());
    }

    void silentSessionIsClosedAndGoesOffline()
    {
        ServerFixture f;
        f.ownClock = true;
        f.config.idleTimeoutMs = 600;
        QVERIFY(f.start());
        TestClient alive;
        QVERIFY(alive.connectTo(f.port()));
        QVERIFY(alive.login(QStringLiteral("zhangwei"), DemoPassword).complete);
        TestClient silent;
        QVERIFY(silent.connectTo(f.port()));
        QVERIFY(silent.login(QStringLiteral("lina"), DemoPassword).complete);
        QVERIFY(alive.waitFor(skStateChanged)); // lina arrived

        // The live one heartbeats; a departure would reach it before the
        // heartbeat's answer.
        f.advance(400);
        alive.send(skOnlineCheck, TCBOnLineCheck{});
        QVERIFY(alive.waitFor(skOnlineCheck));
        f.advance(200); // lina silent for exactly the limit
        alive.send(skOnlineCheck, TCBOnLineCheck{});
        QVERIFY(alive.waitFor(skOnlineCheck));
        QVERIFY(alive.pending().isEmpty());
        QVERIFY(silent.isConnected());

        f.advance(1);
        const auto gone = alive.waitForRecord<TCBStateChanged>(skStateChanged);
        QVERIFY(gone);
        QCOMPARE(gone->ID, f.idOf(QStringLiteral("lina")));
        QCOMPARE(gone->State, QStringLiteral("断开"));
        QVERIFY(silent.waitDisconnected());
        QVERIFY(!f.server->sessionOf(f.idOf(QStringLiteral("lina"))));
        alive.send(skOnlineCheck, TCBOnLineCheck{});
        QVERIFY(alive.waitFor(skOnlineCheck));
        QVERIFY(alive.isConnected());
    }

    void unknownBytesAfterLoginAreSkipped()
    {
        ServerFixture f;
        QVERIFY(f.start());
        TestClient c;
        QVERIFY(c.connectTo(f.port()));
        QVERIFY(c.login(QStringLiteral("lina"), DemoPassword).complete);
        c.sendRaw(QByteArray("\x00\xff\x03\x28", 4) + packet(skOnlineCheck, TCBOnLineCheck{}));
        QVERIFY(c.waitFor(skOnlineCheck));
        QVERIFY(c.isConnected());
    }

    void secondLoginOnTheSameConnectionCloses()
    {
        ServerFixture f;
        QVERIFY(f.start());
        TestClient c;
        QVERIFY(c.connectTo(f.port()));
        QVERIFY(c.login(QStringLiteral("lina"), DemoPassword).complete);
        TCBLogin other;
        other.LoginName = QStringLiteral("zhangwei");
        other.Password = DemoPassword;
        other.Version = Ver;
        c.send(skLogin, other);
        QVERIFY(c.waitDisconnected());
        QVERIFY(!f.server->sessionOf(f.idOf(QStringLiteral("zhangwei"))));
        QVERIFY(!f.server->sessionOf(f.idOf(QStringLiteral("lina"))));
    }

    void recordCutOffByClosedConnection()
    {
        ServerFixture f;
        QVERIFY(f.start());
        TestClient watcher;
        QVERIFY(watcher.connectTo(f.port()));
        QVERIFY(watcher.login(QStringLiteral("zhangwei"), DemoPassword).complete);
        {
            TestClient c;
            QVERIFY(c.connectTo(f.port()));
            QVERIFY(c.login(QStringLiteral("lina"), DemoPassword).complete);
            TCBStateChanged s;
            s.State = QStringLiteral("忙碌");
            c.sendRaw(packet(skStateChanged, s).left(10));
            c.disconnectNow();
        }
        QVERIFY(watcher.waitFor(skStateChanged)); // lina arrived
        const auto gone = watcher.waitForRecord<TCBStateChanged>(skStateChanged);
        QVERIFY(gone);
        QCOMPARE(gone->State, QStringLiteral("断开")); // never "忙碌": half a record is nothing
        watcher.send(skOnlineCheck, TCBOnLineCheck{});
        QVERIFY(watcher.waitFor(skOnlineCheck));
    }

    // Out of descriptors, the server cannot take a connection from its
    // backlog. It tries again shortly, without spinning, and serves the
    // connection once it can; it never stops accepting.
    void outOfDescriptorsDelaysAConnectionButNeverStopsAccepting()
    {
        ServerFixture f;
        QVERIFY(f.start());
        rlimit normal{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &normal) == 0);
        // The lowest free descriptor: with the limit just above it, the
        // client's socket takes it and the server's accept finds none.
        const int lowest = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
        QVERIFY(lowest >= 0);
        ::close(lowest);
        rlimit low = normal;
        low.rlim_cur = rlim_t(lowest + 1);
        warnings.clear();
        previousHandler = qInstallMessageHandler(&keepWarnings);
        // Put back however the test ends, so the tests after it have their
        // descriptors and their messages.
        auto restore = qScopeGuard([&normal] {
            ::setrlimit(RLIMIT_NOFILE, &normal);
            qInstallMessageHandler(previousHandler);
        });
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &low) == 0);
        TestClient c;
        const bool connected = c.connectTo(f.port());
        const auto refused = [] {
            for (const QString &w : std::as_const(warnings)) {
                if (w.contains(QLatin1String("cannot accept connections")))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(refused(), 5000);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &normal) == 0);
        restore.dismiss();
        qInstallMessageHandler(previousHandler);
        QVERIFY(connected);
        QCOMPARE(f.server->connectionCount(), 0);
        QVERIFY(c.login(QStringLiteral("wuxia"), DemoPassword).complete);
        TestClient d;
        QVERIFY(d.connectTo(f.port()));
        QVERIFY(d.login(QStringLiteral("lina"), DemoPassword).complete);
    }

    void clientThatNeverReadsIsDroppedWithoutSlowingOthers()
    {
        ServerFixture f;
        f.config.outputCapBytes = 64 * 1024;
        QVERIFY(f.start());
        TestClient slow;
        QVERIFY(slow.connectTo(f.port()));
        QVERIFY(slow.login(QStringLiteral("lina"), DemoPassword).complete);
        slow.stopReading();
        TestClient fast;
        QVERIFY(fast.connectTo(f.port()));
        QVERIFY(fast.login(QStringLiteral("zhangwei"), DemoPassword).complete);
        const qint32 slowId = f.idOf(QStringLiteral("lina"));

        // Every change of the fast client's state goes to the slow one too,
        // until the slow one's unsent output passes the cap. Sent in rounds
        // so the fast client reads its own echoes as it goes.
        QByteArray burst;
        for (int i = 0; i < 2000; ++i) {
            TCBStateChanged s;
            s.State = QStringLiteral("状态%1").arg(i);
            burst += packet(skStateChanged, s);
        }
        int rounds = 0;
        while (f.server->sessionOf(slowId) && rounds < 200) {
            fast.sendRaw(burst);
            fast.send(skOnlineCheck, TCBOnLineCheck{});
            QVERIFY(fast.waitFor(skOnlineCheck, 5000));
            fast.clearPending();
            ++rounds;
        }
        QVERIFY2(!f.server->sessionOf(slowId), "the slow reader was never dropped");
        // The fast client is still served (how fast: bench_slowreader).
        fast.clearPending();
        fast.send(skOnlineCheck, TCBOnLineCheck{});
        QVERIFY(fast.waitFor(skOnlineCheck));
        QVERIFY(fast.isConnected());
        QVERIFY(f.server->sessionOf(f.idOf(QStringLiteral("zhangwei"))));
    }
};

QTEST_GUILESS_MAIN(TestAbuse)
#include "tst_abuse.moc"
