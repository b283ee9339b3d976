// Login through every proxy kind, each a real peer on loopback: dante for
// SOCKS 4 and 5, tinyproxy for HTTP CONNECT, scripted responders for SOCKS 4A
// and for the HTTP cases no packaged proxy shows.
#include "sessionfixture.h"
#include "support/peers.h"
#include "support/proxypeers.h"

#include <QtTest>

using namespace tavik;
using namespace tavik::test;

// Logs in through each proxy kind the session supports, with the proxy running as a real peer on a
// loopback port. A dante process serves SOCKS 4 and 5 and a tinyproxy process serves HTTP CONNECT.
// In-process responders cover SOCKS 4A, a silent HTTP proxy and HTTP answers chosen by each test.
// Each test starts the fixture server and points the session's proxy settings at the peer with
// proxyTo. It then either logs in, or calls SendIdentity and watches connectFinished, balloons and
// the server's packet counts; tests that need an external process are guarded by
// TAVIK_REQUIRE_PEER with the peer's reason.
class TestProxies : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void throughDante_data();
    void throughDante();
    void wrongSocksPassword();
    void throughSocks4A();
    void throughTinyproxy();
    void httpConnectRequestIsWellFormed();
    void silentHttpProxyEndsInWatchdog();
    void refusingHttpProxy();

private:
    void proxyTo(SessionFixture &f, ProxyKind kind, quint16 port)
    {
        f.vars.ProxyCategory = kind;
        f.vars.ProxyAddress = QStringLiteral("127.0.0.1");
        f.vars.ProxyPort = port;
    }
};

// accountOnProxy starts dante with the given user and password; the SOCKS 4 user id row sends a
// name without a password to a dante that has no accounts.
void TestProxies::throughDante_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accountOnProxy");
    QTest::newRow("socks4") << int(pcSocks4) << QString() << QString() << false;
    QTest::newRow("socks4, user id") << int(pcSocks4) << QStringLiteral("zhang") << QString() << false;
    QTest::newRow("socks5") << int(pcSocks5) << QString() << QString() << false;
    QTest::newRow("socks5, user and password")
        << int(pcSocks5) << QStringLiteral("tvsocks") << QStringLiteral("s3cret pass") << true;
}

void TestProxies::throughDante()
{
    QFETCH(int, kind);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accountOnProxy);
    auto dante = accountOnProxy ? ProxyProcess::dante(user, password) : ProxyProcess::dante();
    TAVIK_REQUIRE_PEER(dante->isReady(), dante->whyNot());
    SessionFixture f;
    QVERIFY(f.startServer());
    proxyTo(f, ProxyKind(kind), dante->port());
    f.vars.ProxyUsername = user;
    f.vars.ProxyPassword = password;
    // On failure the proxy's log is printed with the test message.
    QVERIFY2(f.logIn(), qPrintable(dante->log()));
    // Our end of the connection is towards the proxy; the login carries it.
    QCOMPARE(quint8(f.login.at(63)), quint8(9));
    QVERIFY(f.session->loggedIn());
    // Exactly one login arrived, and droppedBytes stays 0 after the SOCKS handshake.
    QCOMPARE(f.server.count(skLogin), 1);
    QCOMPARE(f.server.droppedBytes(), 0);
}

void TestProxies::wrongSocksPassword()
{
    auto dante = ProxyProcess::dante(QStringLiteral("tvsocks"), QStringLiteral("right"));
    TAVIK_REQUIRE_PEER(dante->isReady(), dante->whyNot());
    SessionFixture f;
    QVERIFY(f.startServer());
    proxyTo(f, pcSocks5, dante->port());
    f.vars.ProxyUsername = QStringLiteral("tvsocks");
    f.vars.ProxyPassword = QStringLiteral("wrong");
    // The proxy refuses the password, so connectFinished reports false within 30 s, a 连接失败 balloon
    // is shown and the server never sees a connection.
    QSignalSpy done(f.session.get(), &Session::connectFinished);
    f.session->SendIdentity();
    QVERIFY(done.wait(30000));
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QVERIFY(f.hasBalloon(QStringLiteral("连接失败")));
    QCOMPARE(f.server.connections(), 0);
}

void TestProxies::throughSocks4A()
{
    Socks4AResponder socks;
    QVERIFY(socks.listen());
    SessionFixture f;
    QVERIFY(f.startServer());
    // 4A passes the host name to the proxy, which resolves it.
    f.vars.HostName = QStringLiteral("localhost");
    proxyTo(f, pcSocks4A, socks.port());
    f.vars.ProxyUsername = QStringLiteral("zhang");
    QVERIFY(f.logIn());
    // The responder saw one request carrying the host name, the server port and the user id just
    // as they were set.
    QCOMPARE(socks.requests(), 1);
    QCOMPARE(socks.lastHost(), QStringLiteral("localhost"));
    QCOMPARE(socks.lastPort(), f.server.port());
    QCOMPARE(socks.lastUserId(), QByteArray("zhang"));
}

void TestProxies::throughTinyproxy()
{
    auto tiny = ProxyProcess::tinyproxy();
    TAVIK_REQUIRE_PEER(tiny->isReady(), tiny->whyNot());
    SessionFixture f;
    QVERIFY(f.startServer());
    proxyTo(f, pcHTTP, tiny->port());
    QVERIFY2(f.logIn(), qPrintable(tiny->log()));
    QCOMPARE(f.server.droppedBytes(), 0);
    QCOMPARE(f.server.count(skLogin), 1);
}

void TestProxies::httpConnectRequestIsWellFormed()
{
    // The tunnel request ends at its empty line: nothing of it reaches the
    // server, and an HTTP/1.1 answer opens the tunnel as well as HTTP/1.0.
    HttpTunnelResponder http("HTTP/1.1 200 Connection established");
    QVERIFY(http.listen());
    SessionFixture f;
    QVERIFY(f.startServer());
    proxyTo(f, pcHTTP, http.port());
    QVERIFY(f.logIn());
    // The CONNECT target is the loopback address with the server port, the same in the request
    // line and in the Host header.
    const QByteArray target = "127.0.0.1:" + QByteArray::number(f.server.port());
    const QByteArray request = http.lastRequest();
    QVERIFY2(request.startsWith(QByteArray("CONNECT " + target + " HTTP/1.")), request.constData());
    QVERIFY2(request.contains(QByteArray("\r\nHost: " + target + "\r\n")), request.constData());
    QVERIFY(request.endsWith("\r\n\r\n"));
    QCOMPARE(f.server.droppedBytes(), 0);
    QCOMPARE(f.server.packets().first().kind, skLogin);
}

void TestProxies::silentHttpProxyEndsInWatchdog()
{
    SilentPeer silent;
    QVERIFY(silent.listen());
    SessionFixture f;
    QVERIFY(f.startServer());
    proxyTo(f, pcHTTP, silent.port());
    SessionTimings t = f.session->timings();
    t.connectTimeoutMs = 60000; // only the watchdog ends this
    // A 500 ms watchdog with 60 s connect and reconnect times means only the watchdog can end the
    // attempt within the 10 s wait, and no retry follows: one connection to the peer and one
    // balloon.
    t.watchdogMs = 500;
    t.reconnectMs = 60000;
    f.session->setTimings(t);
    f.session->SendIdentity();
    QTRY_COMPARE(silent.connections(), 1);
    QVERIFY(f.waitLoggedOut(10000));
    QCOMPARE(f.balloons.size(), 1);
    QCOMPARE(f.balloons[0].title, QStringLiteral("连接失败"));
    QCOMPARE(f.server.connections(), 0);
}

void TestProxies::refusingHttpProxy()
{
    // A proxy that answers with anything but 200 opens no tunnel.
    HttpTunnelResponder http("HTTP/1.1 407 Proxy Authentication Required");
    // A 407 answer fails the connect like a refused password: connectFinished is false, a balloon
    // is shown, and no login reaches the server.
    QVERIFY(http.listen());
    SessionFixture f;
    QVERIFY(f.startServer());
    proxyTo(f, pcHTTP, http.port());
    QSignalSpy done(f.session.get(), &Session::connectFinished);
    f.session->SendIdentity();
    QVERIFY(done.wait(30000));
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QVERIFY(f.hasBalloon(QStringLiteral("连接失败")));
    QCOMPARE(f.server.count(skLogin), 0);
}

QTEST_GUILESS_MAIN(TestProxies)
#include "tst_proxies.moc"
