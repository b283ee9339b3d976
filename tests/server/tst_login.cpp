// Login: accepted and refused logins, the directory that follows, and the
// fields of the reply.
#include "fixture.h"

#include "server/session.h"

#include "support/testclient.h"

#include <QSet>

using namespace tavik;
using namespace tavik::test;

// Every test builds its own ServerFixture and talks to it only through TestClient connections on
// f.port(), plus direct calls on f.server and f.storage to set up state the protocol cannot reach.
class TestLogin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One row per login outcome. The setup column names what is prepared before the login under
    // test: "delete" marks the account deleted, "twice" logs the same account in first, and "stop"
    // begins the server's shutdown. An empty expected string means the login must be accepted.
    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected"); // empty: accepted

        QTest::newRow("accepted") << "zhangwei" << DemoPassword << int(Ver) << ""
                                  << "";
        QTest::newRow("wrong password") << "zhangwei"
                                        << "nope" << int(Ver) << "" << PasswordError;
        QTest::newRow("empty password") << "zhangwei"
                                        << "" << int(Ver) << "" << PasswordError;
        QTest::newRow("unknown account") << "nobody" << DemoPassword << int(Ver) << "" << PasswordError;
        QTest::newRow("account name is case-sensitive")
            << "ZhangWei" << DemoPassword << int(Ver) << "" << PasswordError;
        // Both an older and a newer protocol version than Ver are refused with NeedNewVersion, so
        // the check is for equality and not a lower bound.
        QTest::newRow("old version") << "zhangwei" << DemoPassword << 33 << "" << NeedNewVersion;
        QTest::newRow("newer version") << "zhangwei" << DemoPassword << 35 << "" << NeedNewVersion;
        QTest::newRow("deleted account") << "sunli" << DemoPassword << int(Ver) << "delete" << UserIsDeleted;
        // A deleted account with a wrong password gets PasswordError, not UserIsDeleted, so the
        // password is checked before the deleted flag is reported.
        QTest::newRow("deleted, wrong password") << "sunli"
                                                 << "nope" << int(Ver) << "delete" << PasswordError;
        QTest::newRow("same user twice")
            << "zhangwei" << DemoPassword << int(Ver) << "twice" << SameUserJustLogin;
        QTest::newRow("shutting down") << "zhangwei" << DemoPassword << int(Ver) << "stop" << ServerStopped;
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, version);
        QFETCH(QString, setup);
        QFETCH(QString, expected);

        ServerFixture f;
        QVERIFY(f.start());
        // changeUser reports success as an empty string and writes its messages to out.
        // reloadDirectory is then called so the fixture's server works from the deleted flag
        // before the login under test.
        if (setup == QLatin1String("delete")) {
            QString text;
            QTextStream out(&text);
            server::admin::AccountFields mark;
            mark.deleted = true;
            QVERIFY(server::admin::changeUser(*f.storage, name, mark, out).isEmpty());
            QVERIFY(f.server->reloadDirectory());
        }
        // Declared outside the if so the first session stays connected for the whole test. Inside
        // the if it would be destroyed before the second login, and "same user twice" would find
        // nobody online.
        TestClient first;
        if (setup == QLatin1String("twice")) {
            QVERIFY(first.connectTo(f.port()));
            QVERIFY(first.login(name, DemoPassword).complete);
        }
        // Shutdown begins before the client even connects, so the login must still get a
        // ServerStopped reply rather than a closed socket.
        if (setup == QLatin1String("stop"))
            f.server->beginShutdown();

        TestClient c;
        QVERIFY(c.connectTo(f.port()));
        const auto login = c.login(name, password, QStringLiteral("联机"), version);
        // replied only says that a login reply arrived. complete, checked on the accepted path,
        // also requires the directory that follows.
        QVERIFY(login.replied);
        if (expected.isEmpty()) {
            QVERIFY(login.result.IsLogin);
            QVERIFY(login.complete);
            return;
        }
        QVERIFY(!login.result.IsLogin);
        QCOMPARE(login.result.Result, expected);
        // Nothing but the refusal, and the server closes the connection.
        QVERIFY(c.waitDisconnected());
        // After a refusal nothing at all may follow it, no directory and no presence records.
        QVERIFY(c.pending().isEmpty());
        if (setup == QLatin1String("twice")) {
            // The first session is untouched and still answered.
            first.send(skOnlineCheck, TCBOnLineCheck{});
            // An answer to OnlineCheck proves the first session survived the refused duplicate and
            // is still being served.
            QVERIFY(first.waitFor(skOnlineCheck));
        }
    }

    void directoryNumberingAndContent()
    {
        ServerFixture f;
        QVERIFY(f.start());
        TestClient c;
        QVERIFY(c.connectTo(f.port()));
        const auto login = c.login(QStringLiteral("chenjing"), DemoPassword, QStringLiteral("忙碌"));
        QVERIFY(login.complete);
        QVERIFY(login.result.IsLogin);
        QCOMPARE(login.result.Result, QString());

        // Departments: Current 0..Count, Count = number - 1, parents first.
        QCOMPARE(login.branches.size(), 6);
        // Collects department IDs in the order they arrive. A ParentID must be 0 or already seen,
        // which enforces parents before children. The set is reused below to check every
        // employee's BranchID.
        QSet<qint32> seen;
        for (int i = 0; i < login.branches.size(); ++i) {
            const auto &b = login.branches[i];
            QCOMPARE(b.Current, i);
            QCOMPARE(b.Count, int(login.branches.size()) - 1);
            const auto &d = b.BranchData;
            QVERIFY2(d.ParentID == 0 || seen.contains(d.ParentID), qPrintable(d.Name));
            seen.insert(d.ID);
        }
        QCOMPARE(login.branches.first().BranchData.Name, QStringLiteral("总公司"));

        // Employees likewise; the batch ends with Current == Count.
        QCOMPARE(login.employees.size(), 12);
        for (int i = 0; i < login.employees.size(); ++i) {
            const auto &e = login.employees[i];
            QCOMPARE(e.Current, i);
            // With the 12 demo employees, Count is 11 on every record, so the last record has
            // Current == Count.
            QCOMPARE(e.Count, 11);
            // Must hold for all employees, including the caller's own record.
            QVERIFY2(e.EmployeeData.Password.isEmpty(), "no password or hash goes to a client");
            QVERIFY(seen.contains(e.EmployeeData.BranchID));
            // chenjing is the only one online, so every other record must show the offline state
            // and no IP.
            if (e.EmployeeData.ID != login.me->ID) {
                QCOMPARE(e.EmployeeData.State, QStringLiteral("断开"));
                QCOMPARE(e.EmployeeData.IP, QString());
            }
        }
        QVERIFY(login.me);
        const Employee &me = *login.me;
        QCOMPARE(me.LoginName, QStringLiteral("chenjing"));
        QCOMPARE(me.Name, QStringLiteral("陈静"));
        QCOMPARE(me.ToolTips, QStringLiteral("开发组长"));
        QCOMPARE(me.LevelID, 1);
        QCOMPARE(me.State, QStringLiteral("忙碌"));
        // Both addresses are loopback because the fixture and the client share a host.
        QCOMPARE(me.LocalIP, QStringLiteral("127.0.0.1"));
        QCOMPARE(me.IP, QStringLiteral("127.0.0.1"));
        QVERIFY(me.Port > 0);
        QCOMPARE(me.MACNO, QString());

        // Rights are carried as stored.
        const auto byLogin = [&](const char *name) {
            // Returns a default Employee when no login name matches, so a missing account fails
            // the comparisons below instead of touching an invalid reference.
            for (const auto &e : login.employees)
                if (e.EmployeeData.LoginName == QLatin1String(name))
                    return e.EmployeeData;
            return Employee{};
        };
        QCOMPARE(byLogin("zhangwei").LevelID, 3);
        QCOMPARE(byLogin("zhangwei").SendID, 3);
        QCOMPARE(byLogin("zhangwei").BoardID, 1);
        QCOMPARE(byLogin("zhoujie").OutDept, 1);
        QCOMPARE(byLogin("zhaolei").SendID, 0);

        // A deleted account disappears from the next login's directory.
        QString text;
        QTextStream out(&text);
        server::admin::AccountFields mark;
        mark.deleted = true;
        QVERIFY(server::admin::changeUser(*f.storage, QStringLiteral("sunli"), mark, out).isEmpty());
        // Without this reload the second login's directory would still list sunli.
        QVERIFY(f.server->reloadDirectory());
        TestClient d;
        QVERIFY(d.connectTo(f.port()));
        const auto again = d.login(QStringLiteral("zhangwei"), DemoPassword);
        QVERIFY(again.complete);
        // 12 minus the deleted sunli leaves 11 records, so the last Count is 10.
        QCOMPARE(again.employees.size(), 11);
        QCOMPARE(again.employees.last().Count, 10);
        // The first user is online now, with its state.
        for (const auto &e : again.employees) {
            QVERIFY(e.EmployeeData.LoginName != QLatin1String("sunli"));
            if (e.EmployeeData.LoginName == QLatin1String("chenjing"))
                QCOMPARE(e.EmployeeData.State, QStringLiteral("忙碌"));
        }
    }

    void largeDirectoryArrivesWholeWhileOthersLogIn()
    {
        // Several hundred kilobytes per login: more than one refill of the
        // output queue, sent to two logins at once from shared blocks, while
        // a presence change re-encodes one block in the middle.
        ServerFixture f;
        QVERIFY(f.start());
        // total is read back from the server's directory, so it counts the demo accounts as well
        // as the 3000 added ones.
        QVERIFY(f.addBulkAccounts(3000));
        const int total = int(f.server->directory().accounts().size());

        TestClient early;
        QVERIFY(early.connectTo(f.port()));
        // "会议" is early's state as seen in any directory encoded before the state change below.
        const auto first = early.login(QStringLiteral("zhangwei"), DemoPassword, QStringLiteral("会议"));
        QVERIFY(first.complete);
        QCOMPARE(first.employees.size(), total);

        TestClient a, b;
        QVERIFY(a.connectTo(f.port()));
        QVERIFY(b.connectTo(f.port()));
        // sendLogin does not wait for the reply, so both directories are streamed at the same
        // time. The state change is sent while they are still going out.
        a.sendLogin(QStringLiteral("chenjing"), DemoPassword);
        b.sendLogin(QStringLiteral("lina"), DemoPassword);
        TCBStateChanged away;
        away.ID = f.idOf(QStringLiteral("zhangwei"));
        away.State = QStringLiteral("外出");
        early.send(skStateChanged, away);

        for (auto [client, name] : {std::pair{&a, "chenjing"}, std::pair{&b, "lina"}}) {
            // A 30 s timeout, because each directory is several hundred kilobytes.
            const auto got = client->readLogin(QString::fromLatin1(name), 30000);
            QVERIFY2(got.complete, name);
            QCOMPARE(got.employees.size(), total);
            QString awayState;
            for (int i = 0; i < got.employees.size(); ++i) {
                QCOMPARE(got.employees[i].Current, i);
                QCOMPARE(got.employees[i].Count, total - 1);
                if (got.employees[i].EmployeeData.ID == away.ID)
                    awayState = got.employees[i].EmployeeData.State;
            }
            // Either the directory already had the change, or it follows it.
            if (awayState != away.State) {
                // If the directory predates the change, it must show the old state, and the change
                // must then arrive as a separate record. Either way the client ends with "外出".
                QCOMPARE(awayState, QStringLiteral("会议"));
                const auto change = client->waitForRecord<TCBStateChanged>(skStateChanged);
                QVERIFY(change);
                QCOMPARE(change->ID, away.ID);
                QCOMPARE(change->State, away.State);
            }
        }
    }

    // Failure paths while a directory larger than the socket buffers is on
    // its way: the client goes away, or stops reading while others keep
    // changing their state.
    void clientGoneDuringTheDirectory_data()
    {
        QTest::addColumn<bool>("goes"); // else: stays connected and never reads
        QTest::newRow("client gone mid-stream") << true;
        QTest::newRow("client that never reads passes the held-output cap") << false;
    }
    void clientGoneDuringTheDirectory()
    {
        QFETCH(bool, goes);
        ServerFixture f;
        // A 64 KiB cap on held output, far below the directory size, so the reader that never
        // reads is dropped once more is queued for it.
        f.config.outputCapBytes = 64 * 1024;
        QVERIFY(f.start());
        // 6 MB: more than the kernel buffers on both ends hold (at most 4 MB
        // for the sender; the stuck client keeps its own small).
        QVERIFY(f.addBulkAccounts(20000));
        const int total = int(f.server->directory().accounts().size());
        TestClient watcher;
        QVERIFY(watcher.connectTo(f.port()));
        // A longer login timeout, because this directory is about 6 MB.
        QVERIFY(watcher.login(QStringLiteral("zhangwei"), DemoPassword, QStringLiteral("联机"), Ver, 30000)
                    .complete);
        const qint32 linaId = f.idOf(QStringLiteral("lina"));

        TestClient stuck;
        QVERIFY(stuck.connectTo(f.port()));
        // Reading stops before the login is sent, so none of the reply is consumed and the
        // server's output backs up.
        stuck.stopReading();
        stuck.sendLogin(QStringLiteral("lina"), DemoPassword);
        // Accepted, and the directory has filled every buffer on the way.
        QTRY_VERIFY(f.server->sessionOf(linaId) && f.server->sessionOf(linaId)->unsentBytes() > 0);
        // The session stays in LoggingIn while its directory is unsent, yet the watcher is already
        // told of lina's login.
        QCOMPARE(f.server->sessionOf(linaId)->phase(), server::Session::Phase::LoggingIn);
        const auto arrived = watcher.waitForRecord<TCBStateChanged>(skStateChanged);
        QVERIFY(arrived && arrived->ID == linaId);

        if (goes) {
            stuck.disconnectNow();
        } else {
            // Presence changes held for her until her directory is out pass
            // the output cap.
            QByteArray burst;
            // 200 state records are concatenated so that one sendRaw delivers them together, each
            // producing presence output to be held for lina.
            for (int i = 0; i < 200; ++i) {
                TCBStateChanged s;
                s.State = QStringLiteral("状态%1").arg(i);
                burst += packet(skStateChanged, s);
            }
            // At most 100 rounds, ending as soon as the server drops lina's session. Each round
            // waits for the OnlineCheck answer, so the burst has been processed before the loop
            // tests for the session again.
            for (int rounds = 0; f.server->sessionOf(linaId) && rounds < 100; ++rounds) {
                watcher.sendRaw(burst);
                watcher.send(skOnlineCheck, TCBOnLineCheck{});
                QVERIFY(watcher.waitFor(skOnlineCheck));
            }
            QVERIFY2(!f.server->sessionOf(linaId), "the client that never reads was never dropped");
        }
        // She goes offline for the others, and the server lives on.
        const auto gone = watcher.waitForMatch([&](const Received &r) {
            // Both ways of leaving must end with the same "断开" notice to the others.
            return r.kind == skStateChanged && r.as<TCBStateChanged>().ID == linaId &&
                   r.as<TCBStateChanged>().State == QStringLiteral("断开");
        });
        QVERIFY(gone);
        QTRY_VERIFY(!f.server->sessionOf(linaId));
        // Older records are discarded so the OnlineCheck answer shows that the server still serves
        // the watcher after the drop.
        watcher.clearPending();
        watcher.send(skOnlineCheck, TCBOnLineCheck{});
        QVERIFY(watcher.waitFor(skOnlineCheck));
        // The same account logs in again and gets everything.
        TestClient again;
        QVERIFY(again.connectTo(f.port()));
        // The account is free again: the new login is not refused as SameUserJustLogin and
        // receives the full directory.
        const auto login =
            again.login(QStringLiteral("lina"), DemoPassword, QStringLiteral("联机"), Ver, 30000);
        QVERIFY(login.complete);
        QCOMPARE(login.employees.size(), total);
    }

    void replyFields_data()
    {
        QTest::addColumn<bool>("withFtp");
        QTest::newRow("no ftp configured") << false;
        QTest::newRow("ftp configured") << true;
    }
    void replyFields()
    {
        QFETCH(bool, withFtp);
        ServerFixture f;
        // isOnlyUp and url are set in both rows, so only the FTP fields vary between them.
        f.config.isOnlyUp = true;
        f.config.url = QStringLiteral("http://127.0.0.1/news");
        if (withFtp) {
            f.config.ftp.host = QStringLiteral("127.0.0.5");
            f.config.ftp.port = 2121;
            f.config.ftp.user = QStringLiteral("files");
            f.config.ftp.password = QStringLiteral("secret");
            f.config.ftp.path = QStringLiteral("/att");
        }
        QVERIFY(f.start());
        TestClient c;
        QVERIFY(c.connectTo(f.port()));
        const auto login = c.login(QStringLiteral("xuming"), DemoPassword);
        QVERIFY(login.complete);
        const auto &r = login.result;
        QVERIFY(r.isOnlyUp);
        QCOMPARE(r.URL, QStringLiteral("http://127.0.0.1/news"));
        QCOMPARE(r.Modify, 3); // xuming may change nothing
        QCOMPARE(r.ClientFtp, withFtp);
        // ServerFtp stays false even when FTP is configured, which only sets ClientFtp.
        QVERIFY(!r.ServerFtp);
        QCOMPARE(r.ftpIP, withFtp ? QStringLiteral("127.0.0.5") : QString());
        // fptPort is the reply's field name as the code has it.
        QCOMPARE(r.fptPort, withFtp ? 2121 : 0);
        QCOMPARE(r.UserName, withFtp ? QStringLiteral("files") : QString());
        QCOMPARE(r.ftpPath, withFtp ? QStringLiteral("/att") : QString());
    }
};

// QTEST_GUILESS_MAIN runs the test under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestLogin)
#include "tst_login.moc"
