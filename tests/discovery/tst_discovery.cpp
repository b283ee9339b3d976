// The server search on loopback: the computer's own address is given as
// 127.0.0.23, so the probes go to 127.0.0.1 and 127.0.0.1 to 127.0.0.255 and
// nothing leaves the machine. A real tavik-server on 127.0.0.5 answers and
// becomes the server host; answers outside the window, from elsewhere, a
// second answer, update datagrams and answers while connected change nothing.
#include "../session/sessionfixture.h"

#include "discovery/serverdiscovery.h"
#include "settings/settingsstore.h"
#include "support/testclient.h"

#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>

using namespace tavik;

namespace {

const QString kOwnAddress = QStringLiteral("127.0.0.23");

// Records every probe and fails the test at once should one leave loopback.
struct ProbeLog
{
    // probeSent is emitted while probe() runs, so the log holds every target as soon as probe()
    // returns.
    explicit ProbeLog(ServerDiscovery &d)
    {
        QObject::connect(&d, &ServerDiscovery::probeSent, &d, [this](const QHostAddress &to, quint16 port) {
            targets.append(to.toString());
            ports.insert(port);
            if (!to.isLoopback())
                leftLoopback = true;
        });
    }
    QStringList targets;
    QSet<quint16> ports;
    bool leftLoopback = false;
};

// A peer on a loopback address that answers probes when the test says so.
struct Responder
{
    QUdpSocket socket;
    QHostAddress client;
    quint16 clientPort = 0;

    bool bind(const QString &address, quint16 port) { return socket.bind(QHostAddress(address), port); }
    // Waits for a probe and remembers where it came from.
    bool waitForProbe()
    {
        // A probe may already be queued, and waitForReadyRead only wakes for new data, so pending
        // datagrams are checked first.
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(10000))
            return false;
        const QNetworkDatagram d = socket.receiveDatagram();
        // Only a one-byte skServer datagram counts as a probe; anything else fails the wait.
        if (d.data() != QByteArray(1, char(skServer)))
            return false;
        // The sender is the discovery socket, so answer() replies to the exact address and port
        // that sent the probe.
        client = d.senderAddress();
        clientPort = quint16(d.senderPort());
        // Draining also leaves the socket empty, so a later waitForProbe waits for the next
        // search's probe rather than a stale one.
        while (socket.hasPendingDatagrams()) // the probe to 127.0.0.1 may come twice
            socket.receiveDatagram();
        return true;
    }
    void answer(const QByteArray &data) { socket.writeDatagram(data, client, clientPort); }
};

} // namespace

class TestDiscovery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // HostName and HostIP start empty so the test can see discovery fill them, and settings go to
    // a temporary folder so a saved host name never reaches real settings.
    void init()
    {
        m_fx = std::make_unique<test::SessionFixture>();
        m_fx->vars.HostName.clear();
        m_fx->vars.HostIP.clear();
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        m_store = std::make_unique<SettingsStore>(m_tmp->path());
        m_d = std::make_unique<ServerDiscovery>(m_fx->vars, *m_fx->session, *m_store);
        // A fixed own address keeps every probe on loopback, whatever the machine's real address
        // is.
        m_d->setLocalAddressSource([] { return kOwnAddress; });
    }
    // Teardown runs in reverse order of creation: discovery first, since it was built from the
    // fixture's vars and session and from the store.
    void cleanup()
    {
        m_d.reset();
        m_store.reset();
        m_tmp.reset();
        m_fx.reset();
    }

    void probeTargets_data()
    {
        QTest::addColumn<QString>("own");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("last");
        QTest::newRow("192.168.1.23") << QStringLiteral("192.168.1.23") << 256
                                      << QStringLiteral("192.168.1.1") << QStringLiteral("192.168.1.255");
        QTest::newRow("10.20.30.1") << QStringLiteral("10.20.30.1") << 256 << QStringLiteral("10.20.30.1")
                                    << QStringLiteral("10.20.30.255");
        QTest::newRow("loopback") << kOwnAddress << 256 << QStringLiteral("127.0.0.1")
                                  << QStringLiteral("127.0.0.255");
        QTest::newRow("no address") << QString() << 1 << QString() << QStringLiteral("127.0.0.1");
        QTest::newRow("a name") << QStringLiteral("host.example") << 1 << QString()
                                << QStringLiteral("127.0.0.1");
    }
    void probeTargets()
    {
        QFETCH(QString, own);
        QFETCH(int, count);
        QFETCH(QString, second);
        QFETCH(QString, last);
        const QStringList t = ServerDiscovery::probeTargets(own);
        QCOMPARE(t.size(), count);
        QCOMPARE(t.first(), QStringLiteral("127.0.0.1"));
        if (count > 1)
            QCOMPARE(t.at(1), second);
        QCOMPARE(t.last(), last);
        // The own address sits inside its /24 range and is probed once, and it is absent from the
        // one-entry lists.
        QCOMPARE(t.count(own), own.isEmpty() || count == 1 ? 0 : 1); // the own address is probed too
    }

    void aRealServerAnswers()
    {
        QTemporaryDir dir;
        const QString db = dir.path() + QStringLiteral("/d.db");
        // The server command seeds a database with demo data and a known password, which the login
        // at the end of the test uses.
        QVERIFY(test::runServerCommand(QStringLiteral(TAVIK_SERVER),
                                       {QStringLiteral("--db"), db, QStringLiteral("--init-demo"),
                                        QStringLiteral("--demo-password"), QStringLiteral("pw-123456")}) ==
                0);
        test::ServerProcess server;
        // Port 0 lets the system choose the port; server.port() reports it, and ServerPort carries
        // it to the probes.
        QVERIFY2(server.start(
                     QStringLiteral(TAVIK_SERVER),
                     {QStringLiteral("--db"), db, QStringLiteral("--listen"), QStringLiteral("127.0.0.5:0")}),
                 qPrintable(server.output()));
        m_fx->vars.ServerPort = server.port();

        ProbeLog log(*m_d);
        QSignalSpy found(m_d.get(), &ServerDiscovery::serverFound);
        QSignalSpy finished(m_d.get(), &ServerDiscovery::searchFinished);
        m_d->probe();
        QVERIFY(!log.leftLoopback);
        QCOMPARE(log.targets.size(), 256); // 127.0.0.1, then 127.0.0.1 to .255
        // Every probe goes to the configured server port, never to any other port.
        QCOMPARE(log.ports, QSet<quint16>{server.port()});
        // The search stays open after probe() returns, until an answer arrives or the window
        // closes.
        QVERIFY(m_d->searching());

        QVERIFY(found.wait(10000));
        QCOMPARE(found.first().first().toString(), QStringLiteral("127.0.0.5"));
        QCOMPARE(m_fx->vars.HostName, QStringLiteral("127.0.0.5"));
        QCOMPARE(m_fx->vars.HostIP, QStringLiteral("127.0.0.5"));
        // The found host is also saved under the Login key, so it is read back here from the
        // store.
        auto key =
            m_store->openKey(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\tavik\\Login"), false);
        QVERIFY(key);
        QCOMPARE(key->readString(QStringLiteral("HostName")), QStringLiteral("127.0.0.5"));
        QCOMPARE(finished.count(), 1);
        // searchFinished carries true when a server was found, as opposed to false when the window
        // expires.
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(!m_d->searching());

        // The session now logs in where the answer came from.
        m_fx->vars.LoginName = QStringLiteral("zhangwei");
        m_fx->vars.Password = QStringLiteral("pw-123456");
        QSignalSpy loggedIn(m_fx->session.get(), &Session::loggedInChanged);
        m_fx->session->SendIdentity();
        QVERIFY(loggedIn.wait(15000));
        QVERIFY(m_fx->session->loggedIn());
    }

    void ignoredDatagrams_data()
    {
        QTest::addColumn<QString>("from");    // the responder's address
        QTest::addColumn<bool>("otherPort");  // answers from a port that was not probed
        QTest::addColumn<bool>("late");       // the window closes before the answer
        QTest::addColumn<QByteArray>("data"); // what it sends
        QTest::addColumn<bool>("connected");  // the session is logged in meanwhile
        QTest::addColumn<QString>("why");

        const QByteArray answer(1, char(skServer));
        QByteArray build(1, char(skBuildFile));
        // The update kinds are sent with payloads of fixed lengths, and both are expected to be
        // ignored.
        build.append(24, '\0');
        QByteArray update(1, char(skUpdateFile));
        update.append(1040, 'x');
        const QString outside = QStringLiteral("answer outside the search window");
        const QString notProbed = QStringLiteral("answer from an address that was not probed");
        QTest::newRow("after the window") << "127.0.0.7" << false << true << answer << false << outside;
        QTest::newRow("from another port") << "127.0.0.7" << true << false << answer << false << notProbed;
        QTest::newRow("from another network")
            << "127.0.1.7" << false << false << answer << false << notProbed;
        QTest::newRow("while connected")
            << "127.0.0.7" << false << false << answer << true << QStringLiteral("answer while connected");
        QTest::newRow("skBuildFile") << "127.0.0.7" << false << false << build << false
                                     << QStringLiteral("update datagram");
        QTest::newRow("skUpdateFile")
            << "127.0.0.7" << false << false << update << false << QStringLiteral("update datagram");
        QTest::newRow("other kind") << "127.0.0.7" << false << false << QByteArray(1, char(skMsg)) << false
                                    << QStringLiteral("unknown kind");
    }
    void ignoredDatagrams()
    {
        QFETCH(QString, from);
        QFETCH(bool, otherPort);
        QFETCH(bool, late);
        QFETCH(QByteArray, data);
        QFETCH(bool, connected);
        QFETCH(QString, why);

        // The probes go to the scripted server's port, so that a logged-in
        // session and the responder share it (TCP and UDP).
        QVERIFY(m_fx->startServer());
        if (connected) {
            // The login needs a host name that reaches the scripted server; hostBefore is taken
            // afterwards, so the check compares against this value.
            m_fx->vars.HostName = QStringLiteral("127.0.0.1");
            QVERIFY(m_fx->logIn());
        }
        const QString hostBefore = m_fx->vars.HostName;
        Responder probed;
        QVERIFY(probed.bind(QStringLiteral("127.0.0.7"), m_fx->server.port()));
        Responder sender;
        if (from != QStringLiteral("127.0.0.7") || otherPort)
            QVERIFY(sender.bind(from, otherPort ? 0 : m_fx->server.port()));

        QSignalSpy found(m_d.get(), &ServerDiscovery::serverFound);
        QSignalSpy ignored(m_d.get(), &ServerDiscovery::datagramIgnored);
        m_d->probe();
        QVERIFY(probed.waitForProbe());
        if (late)
            m_d->closeWindow();
        Responder &r = (from != QStringLiteral("127.0.0.7") || otherPort) ? sender : probed;
        if (&r == &sender) {
            // The sender received no probe itself, so it takes the discovery socket's address and
            // port from the probed responder.
            sender.client = probed.client;
            sender.clientPort = probed.clientPort;
        }
        r.answer(data);
        QVERIFY(ignored.wait(10000));
        // datagramIgnored carries the reason as text, and each row names the reason it expects.
        QCOMPARE(ignored.first().first().toString(), why);
        QCOMPARE(found.count(), 0);
        QCOMPARE(m_fx->vars.HostName, hostBefore);
        auto key =
            m_store->openKey(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\tavik\\Login"), false);
        // Either the Login key does not exist yet, or it holds no HostName.
        QVERIFY(!key || key->readString(QStringLiteral("HostName")).isEmpty());
        // Update datagrams must not leave an update.exe beside the application.
        QVERIFY(!QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/update.exe")));
    }

    void onlyTheFirstAnswerCounts()
    {
        QVERIFY(m_fx->startServer());
        Responder a, b;
        QVERIFY(a.bind(QStringLiteral("127.0.0.7"), m_fx->server.port()));
        QVERIFY(b.bind(QStringLiteral("127.0.0.8"), m_fx->server.port()));
        QSignalSpy found(m_d.get(), &ServerDiscovery::serverFound);
        QSignalSpy ignored(m_d.get(), &ServerDiscovery::datagramIgnored);
        m_d->probe();
        QVERIFY(a.waitForProbe());
        // Both responders share the server port on different addresses, so each one receives its
        // own probe.
        QVERIFY(b.waitForProbe());
        a.answer(QByteArray(1, char(skServer)));
        QVERIFY(found.wait(10000));
        // b answers only after a's answer has been accepted, so it arrives in the same window as a
        // second answer.
        b.answer(QByteArray(1, char(skServer)));
        QVERIFY(ignored.wait(10000));
        QCOMPARE(found.count(), 1);
        QCOMPARE(m_fx->vars.HostName, QStringLiteral("127.0.0.7"));

        // A new search opens a new window on a new socket.
        m_d->probe();
        // The second search uses a socket of its own, so answers to the first search cannot count
        // in the new window.
        QCOMPARE(m_d->socketCount(), 2);
        QVERIFY(b.waitForProbe());
        b.answer(QByteArray(1, char(skServer)));
        QVERIFY(found.wait(10000));
        // b's answer in the new window is accepted and replaces the host that a set.
        QCOMPARE(m_fx->vars.HostName, QStringLiteral("127.0.0.8"));
    }

    void theWindowCloses()
    {
        m_fx->vars.ServerPort = 9; // nothing answers
        // A shortened accept window lets the search end without an answer within the test's
        // timeout.
        m_d->setAcceptWindow(50);
        QSignalSpy finished(m_d.get(), &ServerDiscovery::searchFinished);
        m_d->probe();
        QVERIFY(finished.wait(10000));
        // false marks a search that ended with no server found.
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(!m_d->searching());
    }

private:
    // Declared in the same order as init() creates them.
    std::unique_ptr<test::SessionFixture> m_fx;
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<ServerDiscovery> m_d;
};

QTEST_MAIN(TestDiscovery)
#include "tst_discovery.moc"
