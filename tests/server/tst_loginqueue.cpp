// Password checks during a login storm: queued first come first served,
// never cut by the login time-out, skipped for a client that went away,
// while the logged-in clients go on being served.
#include "fixture.h"

#include "server/password.h"
#include "server/passwordchecks.h"

#include "support/testclient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using namespace tavik;
using namespace tavik::test;

namespace {

// Every demo account but the two that stay logged in during the storm.
const QStringList Storm = {
    QStringLiteral("lina"),    QStringLiteral("liuyang"), QStringLiteral("chenjing"),
    QStringLiteral("yangmin"), QStringLiteral("zhaolei"), QStringLiteral("huangqiang"),
    QStringLiteral("zhoujie"), QStringLiteral("wuxia"),   QStringLiteral("xuming"),
    QStringLiteral("sunli"),
};

} // namespace

// Logs in through the held queue: true when the login needed a full check.
bool neededFullCheck(ServerFixture &f, const QString &name, const QString &password, TestClient::Login *out)
{
    server::PasswordChecks &checks = f.server->passwordChecks();
    checks.hold();
    TestClient c;
    if (!c.connectTo(f.port()))
        return false;
    c.sendLogin(name, password);
    // Either the reply comes with no check, or the check waits in the queue.
    bool queued = false;
    if (!QTest::qWaitFor([&] {
            queued = checks.queued() == 1;
            return queued || !c.pending().isEmpty();
        }))
        return false;
    checks.release();
    *out = c.readLogin(name);
    return queued;
}

class TestLoginQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void busyQueueDropsNoLogin()
    {
        ServerFixture f;
        f.ownClock = true;
        f.config.loginTimeoutMs = 50; // passed below while the checks wait
        f.config.passwordWorkers = 1;
        QVERIFY(f.start());
        server::PasswordChecks &checks = f.server->passwordChecks();
        QCOMPARE(checks.workers(), 1);

        TestClient watcher, reader;
        QVERIFY(watcher.connectTo(f.port()));
        QVERIFY(watcher.login(QStringLiteral("zhangwei"), DemoPassword).complete);
        QVERIFY(reader.connectTo(f.port()));
        QVERIFY(reader.login(QStringLiteral("wangfang"), DemoPassword).complete);
        QVERIFY(watcher.waitFor(skStateChanged)); // wangfang arrived

        // The storm: every login record complete, every check waiting.
        checks.hold();
        std::vector<std::unique_ptr<TestClient>> storm;
        for (const QString &name : Storm) {
            storm.push_back(std::make_unique<TestClient>());
            QVERIFY(storm.back()->connectTo(f.port()));
            storm.back()->sendLogin(name, DemoPassword);
            QTRY_COMPARE(checks.queued(), int(storm.size()));
        }

        // Connections that sent nothing or half a record are still cut, and
        // only they: they connected after every client of the storm.
        TestClient silent, partial;
        QVERIFY(silent.connectTo(f.port()));
        QVERIFY(partial.connectTo(f.port()));
        TCBLogin half;
        half.LoginName = QStringLiteral("zhangwei");
        partial.sendRaw(packet(skLogin, half).left(60));
        QTRY_COMPARE(f.server->connectionCount(), 2 + int(Storm.size()) + 2);
        f.advance(51);
        QVERIFY(silent.waitDisconnected());
        QVERIFY(partial.waitDisconnected());
        QCOMPARE(f.server->connectionCount(), 2 + int(Storm.size()));
        QCOMPARE(checks.queued(), int(Storm.size()));

        // The logged-in clients are served meanwhile.
        watcher.send(skOnlineCheck, TCBOnLineCheck{});
        QVERIFY(watcher.waitFor(skOnlineCheck));
        TCBMsg m;
        m.TypeID = 1;
        m.toObj = f.idOf(QStringLiteral("wangfang"));
        m.Title = QStringLiteral("风暴中");
        watcher.send(skSendMsg, m);
        const auto got = reader.waitForRecord<TCBMsg>(skMsg);
        QVERIFY(got);
        QCOMPARE(got->Title, QStringLiteral("风暴中"));

        // Released: every one logs in, in the order the records came.
        checks.release();
        for (qsizetype i = 0; i < Storm.size(); ++i) {
            const auto login = storm[size_t(i)]->readLogin(Storm[i]);
            QVERIFY2(login.complete, qPrintable(Storm[i]));
        }
        for (const QString &name : Storm) {
            const auto arrived = watcher.waitForRecord<TCBStateChanged>(skStateChanged);
            QVERIFY(arrived);
            QCOMPARE(arrived->ID, f.idOf(name));
            QCOMPARE(arrived->State, QStringLiteral("联机"));
        }
        QCOMPARE(f.server->online().size(), 2 + Storm.size());
    }

    void clientGoneBeforeItsCheckCostsNoCheck()
    {
        ServerFixture f;
        f.config.passwordWorkers = 1;
        QVERIFY(f.start());
        server::PasswordChecks &checks = f.server->passwordChecks();
        checks.hold();
        {
            TestClient gone;
            QVERIFY(gone.connectTo(f.port()));
            gone.sendLogin(QStringLiteral("lina"), DemoPassword);
            QTRY_COMPARE(checks.queued(), 1);
            gone.disconnectNow();
            QTRY_COMPARE(f.server->connectionCount(), 0);
        }
        // Queued behind it: served as soon as the checks go on.
        TestClient next;
        QVERIFY(next.connectTo(f.port()));
        next.sendLogin(QStringLiteral("zhangwei"), DemoPassword);
        QTRY_COMPARE(checks.queued(), 2);
        checks.release();
        QVERIFY(next.readLogin(QStringLiteral("zhangwei")).complete);
        QCOMPARE(checks.skipped(), quint64(1));
        QVERIFY(!f.server->sessionOf(f.idOf(QStringLiteral("lina"))));

        // The same account logs in again at once: nothing of the gone one is left.
        TestClient again;
        QVERIFY(again.connectTo(f.port()));
        QVERIFY(again.login(QStringLiteral("lina"), DemoPassword).complete);
    }

    void wrongPasswordInTheQueueIsRefused()
    {
        ServerFixture f;
        f.config.passwordWorkers = 1;
        QVERIFY(f.start());
        server::PasswordChecks &checks = f.server->passwordChecks();
        checks.hold();
        TestClient right, wrong;
        QVERIFY(right.connectTo(f.port()));
        right.sendLogin(QStringLiteral("lina"), DemoPassword);
        QTRY_COMPARE(checks.queued(), 1);
        QVERIFY(wrong.connectTo(f.port()));
        wrong.sendLogin(QStringLiteral("zhangwei"), QStringLiteral("not-it"));
        QTRY_COMPARE(checks.queued(), 2);
        checks.release();
        QVERIFY(right.readLogin(QStringLiteral("lina")).complete);
        const auto refused = wrong.readLogin(QStringLiteral("zhangwei"));
        QVERIFY(refused.replied);
        QVERIFY(!refused.result.IsLogin);
        QCOMPARE(refused.result.Result, PasswordError);
        QVERIFY(wrong.waitDisconnected());
    }

    void passwordThatVerifiedSkipsTheFullCheck()
    {
        ServerFixture f;
        f.config.passwordWorkers = 1;
        QVERIFY(f.start());
        const QString lina = QStringLiteral("lina");
        TestClient::Login l;
        // The first login checks in full; the next ones do not.
        QVERIFY(neededFullCheck(f, lina, DemoPassword, &l));
        QVERIFY(l.complete);
        QTRY_VERIFY(!f.server->sessionOf(f.idOf(lina)));
        QCOMPARE(f.server->verifiedLogins().size(), 1);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!neededFullCheck(f, lina, DemoPassword, &l));
            QVERIFY(l.complete);
            QTRY_VERIFY(!f.server->sessionOf(f.idOf(lina)));
        }
        // Any other password is checked in full, and refused.
        QVERIFY(neededFullCheck(f, lina, DemoPassword + QLatin1Char('x'), &l));
        QVERIFY(l.replied);
        QCOMPARE(l.result.Result, PasswordError);
        QVERIFY(neededFullCheck(f, lina, QString(), &l));
        QCOMPARE(l.result.Result, PasswordError);
        // Another account with the same password is its own entry.
        QVERIFY(neededFullCheck(f, QStringLiteral("sunli"), DemoPassword, &l));
        QVERIFY(l.complete);
    }

    void passwordChangeForgetsWhatVerified()
    {
        ServerFixture f;
        f.config.passwordWorkers = 1;
        QVERIFY(f.start());
        const QString lina = QStringLiteral("lina"); // may change her password
        const QString newPassword = QStringLiteral("new-pw-2");
        TestClient::Login l;
        QVERIFY(neededFullCheck(f, lina, DemoPassword, &l));
        QTRY_VERIFY(!f.server->sessionOf(f.idOf(lina)));
        {
            TestClient c;
            QVERIFY(c.connectTo(f.port()));
            QVERIFY(c.login(lina, DemoPassword).complete);
            TCBChangeNameAndPassword change;
            change.ID = f.idOf(lina);
            change.Name = QStringLiteral("李娜");
            change.Password = newPassword;
            c.send(skChangeNameAndPassword, change);
            QVERIFY(c.waitFor(skNameAndPasswordChanged));
            QCOMPARE(f.server->verifiedLogins().size(), 0);
            QCOMPARE(f.server->directory().account(change.ID)->modify, 1);
        }
        QTRY_VERIFY(!f.server->sessionOf(f.idOf(lina)));
        QVERIFY(neededFullCheck(f, lina, DemoPassword, &l));
        QCOMPARE(l.result.Result, PasswordError);
        QVERIFY(neededFullCheck(f, lina, newPassword, &l));
        QVERIFY(l.complete);
    }

    void deletedAccountIsForgottenAtOnce()
    {
        ServerFixture f;
        f.config.passwordWorkers = 1;
        QVERIFY(f.start());
        const QString lina = QStringLiteral("lina");
        TestClient::Login l;
        QVERIFY(neededFullCheck(f, lina, DemoPassword, &l));
        QTRY_VERIFY(!f.server->sessionOf(f.idOf(lina)));
        QCOMPARE(f.server->verifiedLogins().size(), 1);
        // Deleted by an administrator, read again by the running server.
        server::AccountRow row = *f.server->directory().accountByLogin(lina);
        row.deleted = true;
        QVERIFY(f.storage->accounts().updateAccount(row));
        QVERIFY(f.server->reloadDirectory());
        QCOMPARE(f.server->verifiedLogins().size(), 0);
        QVERIFY(neededFullCheck(f, lina, DemoPassword, &l));
        QCOMPARE(l.result.Result, UserIsDeleted);
    }

    void rememberingCanBeSwitchedOff()
    {
        ServerFixture f;
        f.config.passwordWorkers = 1;
        f.config.rememberVerified = false;
        QVERIFY(f.start());
        TestClient::Login l;
        for (int i = 0; i < 2; ++i) {
            QVERIFY(neededFullCheck(f, QStringLiteral("lina"), DemoPassword, &l));
            QVERIFY(l.complete);
            QTRY_VERIFY(!f.server->sessionOf(f.idOf(QStringLiteral("lina"))));
        }
        QCOMPARE(f.server->verifiedLogins().size(), 0);
    }

    // Checkers run eight steps below whatever niceness the server was started
    // with, so that the event loop comes first however it was started. Runs
    // last: this thread stays at the niceness it is given here.
    void checkersRunBelowTheServersNiceness()
    {
        const id_t self = id_t(::syscall(SYS_gettid));
        errno = 0;
        const int base = ::getpriority(PRIO_PROCESS, self);
        QCOMPARE(errno, 0);
        const int started = std::min(base + 3, 14); // raising one's own niceness needs no right
        QCOMPARE(::setpriority(PRIO_PROCESS, self, started), 0);

        server::PasswordChecks checks(1);
        bool answered = false;
        checks.check(QStringLiteral("x"), server::password::hash(QStringLiteral("x"), 1000),
                     [&](bool ok) { answered = ok; });
        QTRY_VERIFY(answered);

        QList<int> others;
        for (const QFileInfo &task :
             QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (task.fileName().toLongLong() == qint64(self))
                continue;
            QFile stat(task.filePath() + QStringLiteral("/stat"));
            QVERIFY(stat.open(QIODevice::ReadOnly));
            const QByteArray line = stat.readAll();
            // Fields after the command (which may hold spaces): the 17th of them is the niceness.
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            QVERIFY(fields.size() > 16);
            others << fields.at(16).toInt();
        }
        QVERIFY2(others.contains(std::min(started + 8, 19)),
                 qPrintable(QStringLiteral("nice values: %1").arg(QVariant::fromValue(others).toString())));
    }
};

QTEST_GUILESS_MAIN(TestLoginQueue)
#include "tst_loginqueue.moc"
