// The real tavik-server process: acknowledged changes survive kill -9, admin
// commands reach a running server, graceful stop, the command line and the
// discovery probe.
#include "support/testclient.h"

#include <QFile>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

using namespace tavik;
using namespace tavik::test;

namespace {

const QString Program = QStringLiteral(TAVIK_SERVER_BIN);
const QString Password = QStringLiteral("durable-1");

} // namespace

class TestDurability : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QString db_;
    QString config_;

    QStringList serveArgs() const
    {
        return {QStringLiteral("--config"), config_,
                QStringLiteral("--db"),     db_,
                QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")};
    }

private Q_SLOTS:
    void init()
    {
        static int n = 0;
        db_ = dir_.filePath(QStringLiteral("d%1.db").arg(++n));
        config_ = dir_.filePath(QStringLiteral("c%1.ini").arg(n));
        QFile c(config_);
        QVERIFY(c.open(QIODevice::WriteOnly));
        c.write("[server]\ndirectory_poll_ms = 100\nshutdown_grace_ms = 1500\n[security]\npbkdf2_iterations "
                "= 1000\n");
        c.close();
        QString out;
        QCOMPARE(
            runServerCommand(Program,
                             {QStringLiteral("--config"), config_, QStringLiteral("--db"), db_,
                              QStringLiteral("--init-demo"), QStringLiteral("--demo-password"), Password},
                             &out),
            0);
        QVERIFY(out.contains(QStringLiteral("zhangwei\t") + Password));
    }

    void acknowledgedChangesSurviveKill()
    {
        // Each round: a change is acknowledged, the server is killed at once,
        // the restarted server has it.
        QString name = QStringLiteral("吴霞");
        QString pw = Password;
        for (int round = 1; round <= 3; ++round) {
            ServerProcess server;
            QVERIFY(server.start(Program, serveArgs()));
            TestClient c;
            QVERIFY(c.connectTo(server.port()));
            const auto login = c.login(QStringLiteral("wuxia"), pw);
            QVERIFY2(login.complete, qPrintable(QStringLiteral("round %1").arg(round)));
            QCOMPARE(login.me->Name, name);

            name = QStringLiteral("吴霞%1").arg(round);
            pw = QStringLiteral("pw-round-%1").arg(round);
            TCBChangeNameAndPassword change;
            change.ID = login.me->ID;
            change.Name = name;
            change.Password = round == 2 ? QString() : pw; // round 2 changes the name alone
            if (round == 2)
                pw = QStringLiteral("pw-round-1");
            c.send(skChangeNameAndPassword, change);
            const auto notice = c.waitForRecord<TCBNameAndPasswordChanged>(skNameAndPasswordChanged);
            QVERIFY(notice);
            QCOMPARE(notice->Name, name);
            server.kill();
        }
        ServerProcess server;
        QVERIFY(server.start(Program, serveArgs()));
        TestClient c;
        QVERIFY(c.connectTo(server.port()));
        const auto login = c.login(QStringLiteral("wuxia"), pw);
        QVERIFY(login.complete);
        QCOMPARE(login.me->Name, QStringLiteral("吴霞3"));
    }

    void adminChangesReachRunningServer()
    {
        ServerProcess server;
        QVERIFY(server.start(Program, serveArgs()));
        QString out;
        QCOMPARE(runServerCommand(Program,
                                  {QStringLiteral("--config"), config_, QStringLiteral("--db"), db_,
                                   QStringLiteral("--add-user"), QStringLiteral("newbie"),
                                   QStringLiteral("--name"), QStringLiteral("新人"), QStringLiteral("--dept"),
                                   QStringLiteral("2"), QStringLiteral("--password-stdin")},
                                  &out, "fresh-pw\n"),
                 0);
        QVERIFY(!out.contains(QStringLiteral("fresh-pw")));
        // The server notices within its poll interval.
        bool in = false;
        for (int attempt = 0; attempt < 50 && !in; ++attempt) {
            TestClient c;
            QVERIFY(c.connectTo(server.port()));
            const auto login = c.login(QStringLiteral("newbie"), QStringLiteral("fresh-pw"));
            in = login.complete;
            if (in) {
                QCOMPARE(login.me->Name, QStringLiteral("新人"));
                QCOMPARE(login.employees.size(), 13);
            } else {
                QTest::qWait(100);
            }
        }
        QVERIFY(in);
    }

    void gracefulStopTellsClients()
    {
        ServerProcess server;
        QVERIFY(server.start(Program, serveArgs()));
        TestClient online;
        QVERIFY(online.connectTo(server.port()));
        QVERIFY(online.login(QStringLiteral("zhangwei"), Password).complete);
        server.process().terminate(); // SIGTERM
        QVERIFY(online.waitDisconnected());
        TestClient late;
        QVERIFY(late.connectTo(server.port()));
        const auto login = late.login(QStringLiteral("lina"), Password);
        QVERIFY(login.replied);
        QCOMPARE(login.result.Result, ServerStopped);
        QVERIFY(server.process().waitForFinished(10000));
        QCOMPARE(server.process().exitCode(), 0);
    }

    void commandLine()
    {
        QString out;
        QCOMPARE(runServerCommand(Program, {QStringLiteral("--help")}, &out), 0);
        for (const char *option : {"--db", "--listen", "--init-demo", "--add-dept", "--add-user",
                                   "--set-user", "--set-password", "--delete-user", "--config", "--list"})
            QVERIFY2(out.contains(QLatin1String(option)), option);

        const QStringList db{QStringLiteral("--config"), config_, QStringLiteral("--db"), db_};
        QCOMPARE(runServerCommand(Program, db + QStringList{QStringLiteral("--init-demo")}), 1); // not twice
        QCOMPARE(runServerCommand(Program,
                                  db + QStringList{QStringLiteral("--set-password"), QStringLiteral("lina")},
                                  &out),
                 0);
        const QString generated = out.section(QStringLiteral(": "), 1).trimmed();
        QCOMPARE(generated.size(), 10);
        QCOMPARE(
            runServerCommand(Program, db + QStringList{QStringLiteral("--add-dept"), QStringLiteral("--name"),
                                                       QStringLiteral("新部门"), QStringLiteral("--parent"),
                                                       QStringLiteral("999")}),
            1);
        QCOMPARE(runServerCommand(Program,
                                  db + QStringList{QStringLiteral("--delete-user"), QStringLiteral("sunli")}),
                 0);
        QCOMPARE(runServerCommand(Program, db + QStringList{QStringLiteral("--list")}, &out), 0);
        QVERIFY(out.contains(QStringLiteral("孙丽")));
        QVERIFY(!out.contains(QStringLiteral("pbkdf2"))); // hashes are not printed

        ServerProcess server;
        QVERIFY(server.start(Program, serveArgs()));
        TestClient c;
        QVERIFY(c.connectTo(server.port()));
        QVERIFY(c.login(QStringLiteral("lina"), generated).complete);
        TestClient d;
        QVERIFY(d.connectTo(server.port()));
        QCOMPARE(d.login(QStringLiteral("sunli"), Password).result.Result, UserIsDeleted);
    }

    void discoveryProbe()
    {
        ServerProcess server;
        QVERIFY(server.start(Program, serveArgs()));
        QUdpSocket udp;
        QVERIFY(udp.bind(QHostAddress(QHostAddress::LocalHost), 0));
        // Not a probe: two bytes, or another kind. Then the probe.
        udp.writeDatagram(QByteArray(2, char(skServer)), QHostAddress(QHostAddress::LocalHost),
                          server.port());
        udp.writeDatagram(QByteArray(1, char(skLogin)), QHostAddress(QHostAddress::LocalHost), server.port());
        udp.writeDatagram(QByteArray(1, char(skServer)), QHostAddress(QHostAddress::LocalHost),
                          server.port());
        QVERIFY(QTest::qWaitFor([&] { return udp.hasPendingDatagrams(); }, 5000));
        const QNetworkDatagram answer = udp.receiveDatagram();
        QVERIFY(!answer.data().isEmpty());
        QCOMPARE(quint8(answer.data().at(0)), skServer);
        QCOMPARE(answer.senderAddress(), QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(answer.senderPort(), int(server.port()));
        // Exactly one answer: a heartbeat-free TCP round trip first gives
        // any stray answer time to arrive.
        TestClient c;
        QVERIFY(c.connectTo(server.port()));
        QVERIFY(c.login(QStringLiteral("lina"), Password).complete);
        QVERIFY(!udp.hasPendingDatagrams());
    }
};

QTEST_GUILESS_MAIN(TestDurability)
#include "tst_durability.moc"
