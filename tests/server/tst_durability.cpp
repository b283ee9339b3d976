// The real tavik-server process: acknowledged changes and work items survive
// kill -9 (every item a client was told about exists exactly once after the
// restart, and none twice), admin commands reach a running server, graceful
// stop, the command line and the discovery probe.
#include "durabilityitems.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <functional>

using namespace tavik;
using namespace tavik::test;

namespace {

const QString Program = QStringLiteral(TAVIK_SERVER_BIN);
const QString Password = QStringLiteral("durable-1");

std::unique_ptr<TestClient> logIn(quint16 port, const QString &name)
{
    auto c = std::make_unique<TestClient>();
    if (!c->connectTo(port) || !c->login(name, Password).complete)
        return nullptr;
    return c;
}

// Waits on events rather than in steps, so that a kill follows an answer at
// once.
bool waitPromptly(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QTimer wake; // the loop wakes at least this often
    wake.start(20);
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Items sent ahead of the answers in a burst.
constexpr int InFlight = 4;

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
        // A short wait for the database lock, so that a write under another
        // writer's lock is refused within the test.
        c.write("[server]\ndirectory_poll_ms = 100\nshutdown_grace_ms = 1500\n[security]\npbkdf2_iterations "
                "= 1000\n[database]\nbusy_timeout_ms = 1000\n");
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

    void itemsSurviveKill_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("burst");      // items sent back to back
        QTest::addColumn<int>("killAfter");  // tells seen before kill -9; 0: once everything settled
        QTest::addColumn<bool>("holdLock");  // another writer holds the database during the first item
        QTest::addColumn<bool>("refuseOdd"); // the database refuses every second item
        const std::pair<Kind, const char *> kinds[] = {
            {Report, "report"},
            {Diary, "diary entry"},
            {Bulletin, "bulletin"},
            {MessageOnline, "message to an online user"},
            {MessageOffline, "message to an offline user"},
        };
        for (const auto &[kind, name] : kinds) {
            QTest::addRow("%s, killed right after the answer", name) << int(kind) << 1 << 1 << false << false;
            QTest::addRow("%s, the first refused under another writer's lock", name)
                << int(kind) << 2 << 0 << true << false;
            QTest::addRow("%s, killed early in a burst", name) << int(kind) << 30 << 1 << false << false;
            QTest::addRow("%s, killed in the middle of a burst", name)
                << int(kind) << 30 << 15 << false << false;
            QTest::addRow("%s, some refused by the database", name) << int(kind) << 6 << 0 << false << true;
        }
    }
    void itemsSurviveKill()
    {
        QFETCH(int, kind);
        QFETCH(int, burst);
        QFETCH(int, killAfter);
        QFETCH(bool, holdLock);
        QFETCH(bool, refuseOdd);
        const ItemKind k = itemKind(Kind(kind));
        Probe db(db_);
        if (refuseOdd)
            QVERIFY(installRefusals(db));

        auto server = std::make_unique<ServerProcess>();
        QVERIFY(server->start(Program, serveArgs()));
        TestClient sender;
        QVERIFY(sender.connectTo(server->port()));
        const auto login = sender.login(k.sender, Password);
        QVERIFY(login.complete);
        const Names names(login);
        const auto other = k.witness == k.sender ? nullptr : logIn(server->port(), k.witness);
        TestClient &witness = other ? *other : sender;
        QVERIFY(sync(sender) && sync(witness));
        sender.clearPending();
        witness.clearPending();

        QMap<QString, qint32> told; // title to id, as the witness was told
        auto collect = [&] {
            const QList<Received> got = witness.pending();
            witness.clearPending();
            for (const Received &r : got) {
                if (r.kind == k.tellKind) {
                    const auto [title, id] = k.tell(r);
                    told.insert(title, id);
                }
            }
        };

        QStringList titles;
        int good = 0;
        int refusals = 0;
        auto sendNext = [&] {
            const qsizetype i = titles.size();
            const bool refused = (refuseOdd && i % 2 == 1) || (holdLock && i == 0);
            titles << (refused ? Refused : QStringLiteral("item")) + QString::number(i);
            good += refused ? 0 : 1;
            refusals += refused ? 1 : 0;
            k.send(sender, names, int(i), titles.last());
            return refused;
        };
        // The server's log says when it gave up on a change.
        const QString gaveUp = QStringLiteral("could not store");
        if (holdLock) {
            // Another writer holds the database longer than the server
            // waits for it: the item is refused, and nobody hears of it.
            QVERIFY(db.exec(QStringLiteral("BEGIN IMMEDIATE")));
            sendNext();
            QVERIFY2(server->waitForLog(gaveUp, refusals), qPrintable(server->log()));
            QVERIFY(db.exec(QStringLiteral("ROLLBACK")));
        }
        while (titles.size() < burst) {
            // A few items ahead of the answers at most, so that the kill
            // comes amid the burst rather than after it.
            QVERIFY(waitPromptly([&] {
                collect();
                return told.size() >= titles.size() - refusals - InFlight;
            }));
            if (killAfter > 0 && told.size() >= killAfter)
                break;
            const bool refused = sendNext();
            if (refuseOdd) {
                // One at a time: messages that arrive together are stored,
                // or refused, together.
                if (refused)
                    QVERIFY2(server->waitForLog(gaveUp, refusals), qPrintable(server->log()));
                else
                    QVERIFY(waitPromptly([&] {
                        collect();
                        return told.size() >= good;
                    }));
            }
        }
        const int wanted = killAfter > 0 ? killAfter : good;
        QVERIFY(waitPromptly([&] {
            collect();
            return told.size() >= wanted;
        }));
        // Killed with more on their way.
        for (int n = 0; n < InFlight && titles.size() < burst; ++n)
            sendNext();
        server->kill();
        // What the kernel already held for the witness was told as well.
        QVERIFY(witness.waitDisconnected());
        collect();

        server = std::make_unique<ServerProcess>();
        QVERIFY(server->start(Program, serveArgs()));
        auto owner = logIn(server->port(), k.owner);
        QVERIFY(owner);
        const QMultiMap<QString, qint32> stored = k.stored(*owner, db);
        for (const QString &title : std::as_const(titles)) {
            const QList<qint32> ids = stored.values(title);
            QVERIFY2(ids.size() <= 1, qPrintable(title + QStringLiteral(" stored twice")));
            if (title.startsWith(Refused)) {
                QVERIFY2(!told.contains(title), qPrintable(title + QStringLiteral(" was refused but told")));
                QVERIFY2(ids.isEmpty(), qPrintable(title + QStringLiteral(" was refused but stored")));
            }
            if (!told.contains(title))
                continue;
            QVERIFY2(ids.size() == 1, qPrintable(title + QStringLiteral(" was told and lost")));
            QCOMPARE(ids.first(), told.value(title));
            if (k.text)
                QCOMPARE(k.text(*owner, ids.first()), longText(title));
        }

        if (Kind(kind) != MessageOffline)
            return;
        // The recipient acknowledges the older half of what it was owed;
        // after another kill exactly the rest is owed, each once.
        QList<qint32> owed = stored.values();
        std::sort(owed.begin(), owed.end());
        QStringList rest;
        for (qsizetype i = 0; i < owed.size(); ++i) {
            if (i < (owed.size() + 1) / 2) {
                TCBDelMsg ack;
                ack.id = owed.at(i);
                ack.TypeID = 3;
                owner->send(skDelMsg, ack);
            } else {
                rest << stored.key(owed.at(i));
            }
        }
        QVERIFY(sync(*owner));
        server->kill();
        server = std::make_unique<ServerProcess>();
        QVERIFY(server->start(Program, serveArgs()));
        auto again = logIn(server->port(), k.owner);
        QVERIFY(again);
        QCOMPARE(sorted(k.stored(*again, db).keys()), sorted(rest));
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
        // The server notices at its next look at the database.
        QVERIFY2(server.waitForLog(QStringLiteral("directory changed in the database; reloading")),
                 qPrintable(server.log()));
        TestClient c;
        QVERIFY(c.connectTo(server.port()));
        const auto login = c.login(QStringLiteral("newbie"), QStringLiteral("fresh-pw"));
        QVERIFY(login.complete);
        QCOMPARE(login.me->Name, QStringLiteral("新人"));
        QCOMPARE(login.employees.size(), 13);
    }

    // What clients are told during the grace period: tst_session.
    void sigtermStopsGracefully()
    {
        ServerProcess server;
        QVERIFY(server.start(Program, serveArgs()));
        TestClient online;
        QVERIFY(online.connectTo(server.port()));
        QVERIFY(online.login(QStringLiteral("zhangwei"), Password).complete);
        server.process().terminate(); // SIGTERM
        QVERIFY(online.waitDisconnected());
        QVERIFY(server.process().waitForFinished(30000));
        QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.process().exitCode(), 0);
        QVERIFY2(server.waitForLog(QStringLiteral("shutting down")), qPrintable(server.log()));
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
