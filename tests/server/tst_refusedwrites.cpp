// Changes the database refuses: another writer holds it longer than the
// server waits, or every write fails as on a full disk. For plans, the name
// and password change and long texts the protocol's answer to a failure is
// silence: the client hears no success, nobody else hears of the change,
// nothing is half stored, and the server goes on serving. Once the database
// takes writes again, the same request succeeds.
#include "probe.h"
#include "test_plans_support.h"

#include "server/password.h"

using namespace tavik;
using namespace tavik::test;

namespace {

const QStringList Tables{QStringLiteral("plans"), QStringLiteral("long_texts"), QStringLiteral("employees")};

// Every write to the tables fails, as on a full disk.
bool fillDisk(Probe &db)
{
    for (const QString &t : Tables) {
        for (const char *op : {"INSERT", "UPDATE", "DELETE"}) {
            if (!db.exec(QStringLiteral("CREATE TRIGGER full_%1_%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, "
                                        "'database or disk is full'); END")
                             .arg(t, QLatin1String(op))))
                return false;
        }
    }
    return true;
}

bool freeDisk(Probe &db)
{
    for (const QString &t : Tables) {
        for (const char *op : {"INSERT", "UPDATE", "DELETE"}) {
            if (!db.exec(QStringLiteral("DROP TRIGGER full_%1_%2").arg(t, QLatin1String(op))))
                return false;
        }
    }
    return true;
}

// Packets that tell of a stored change.
bool tellsOfAChange(quint8 kind)
{
    return kind == skSendPlan || kind == skSendOverPlan || kind == skMySendPlan || kind == skUpdatePlan ||
           kind == skDelPlan || kind == skNameAndPasswordChanged;
}

} // namespace

class TestRefusedWrites : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusedChange_data()
    {
        QTest::addColumn<bool>("locked"); // else the disk is full
        QTest::addColumn<QString>("change");
        for (const bool locked : {true, false}) {
            for (const char *change :
                 {"new plan", "text of a new plan", "plan progress", "name and password", "long text"}) {
                QTest::addRow("%s, %s", change, locked ? "database locked by another writer" : "disk full")
                    << locked << QString::fromLatin1(change);
            }
        }
    }
    void refusedChange()
    {
        QFETCH(bool, locked);
        QFETCH(QString, change);
        ServerFixture f;
        f.config.database.busyTimeoutMs = 50;
        QVERIFY(f.start());
        Probe db(f.config.database.path);
        User issuer = logIn(f, QStringLiteral("liuyang"));
        User worker = logIn(f, QStringLiteral("yangmin"));
        User renamer = logIn(f, QStringLiteral("wuxia")); // may change name and password
        QVERIFY(issuer.c && worker.c && renamer.c);
        const QList<const User *> everyone{&issuer, &worker, &renamer};

        // A plan with its text, stored while all is well.
        issuer->send(skUpdateText, longText(-1, 1, 1, 0, QStringLiteral("原文")));
        issuer->send(skSendPlan, newPlan(worker.id, QStringLiteral("计划"), day(2024, 3, 1), 1));
        QVERIFY(settle({&issuer, &worker, &renamer}));
        const auto sent = takePlans(worker, skSendPlan);
        QCOMPARE(sent.size(), 1);
        const TCBPlan plan = sent.first();
        const QString oldHash = f.server->directory().account(renamer.id)->passwordHash;
        for (const User *u : everyone)
            u->c->clearPending();

        const bool isNewPlan = change.endsWith(QLatin1String("new plan"));
        auto sendNewPlan = [&] {
            issuer->send(skSendPlan, newPlan(worker.id, QStringLiteral("新计划"), day(2024, 3, 4), 2, -10));
        };
        // The text of a new plan alone meets the refusal; its plan comes
        // once the database takes writes again.
        auto request = [&](bool again) {
            if (isNewPlan) {
                issuer->send(skUpdateText, longText(-10, 1, 1, 0, QStringLiteral("新的原文")));
                if (again || change == QLatin1String("new plan"))
                    sendNewPlan();
            } else if (change == QLatin1String("plan progress")) {
                TCBPlan p = plan;
                p.TypeID = 2;
                p.Status = 1;
                p.Process = 50;
                worker->send(skUpdatePlan, p);
            } else if (change == QLatin1String("name and password")) {
                TCBChangeNameAndPassword c;
                c.ID = renamer.id;
                c.Name = QStringLiteral("吴霞霞");
                c.Password = QStringLiteral("new-pw-9");
                renamer->send(skChangeNameAndPassword, c);
            } else {
                worker->send(skUpdateText, longText(plan.IDP, 1, 1, plan.id, QStringLiteral("改过")));
            }
        };
        // What the database holds of the change: nothing, or all of it.
        auto stored = [&]() -> bool {
            if (isNewPlan) {
                const auto rows =
                    f.storage->plans().select(QStringLiteral("p.title = ?"), {QStringLiteral("新计划")}, 10);
                if (!rows || rows->size() != 1)
                    return false;
                const auto text = f.storage->texts().text(rows->first().plan.IDP);
                return text && text->content == gbk::encode(QStringLiteral("新的原文"));
            }
            if (change == QLatin1String("plan progress")) {
                const auto row = f.storage->plans().plan(plan.id);
                return row && row->plan.Status == 1 && row->plan.Process == 50;
            }
            if (change == QLatin1String("name and password")) {
                QList<server::AccountRow> rows;
                if (!f.storage->accounts().accounts(&rows))
                    return false;
                for (const server::AccountRow &a : rows) {
                    if (a.id == renamer.id)
                        return a.name == QStringLiteral("吴霞霞") &&
                               server::password::verify(QStringLiteral("new-pw-9"), a.passwordHash);
                }
                return false;
            }
            const auto text = f.storage->texts().text(plan.IDP);
            return text && text->content == gbk::encode(QStringLiteral("改过"));
        };
        auto untouched = [&]() -> bool {
            if (isNewPlan) {
                const auto rows =
                    f.storage->plans().select(QStringLiteral("p.title = ?"), {QStringLiteral("新计划")}, 10);
                return rows && rows->isEmpty();
            }
            if (change == QLatin1String("plan progress")) {
                const auto row = f.storage->plans().plan(plan.id);
                return row && row->plan.Status == 0 && row->plan.Process == plan.Process;
            }
            if (change == QLatin1String("name and password")) {
                const server::AccountRow *a = f.server->directory().account(renamer.id);
                QList<server::AccountRow> rows;
                if (!a || a->name != QStringLiteral("吴霞") || a->passwordHash != oldHash ||
                    !f.storage->accounts().accounts(&rows))
                    return false;
                for (const server::AccountRow &r : rows) {
                    if (r.id == renamer.id)
                        return r.name == QStringLiteral("吴霞") && r.passwordHash == oldHash;
                }
                return false;
            }
            const auto text = f.storage->texts().text(plan.IDP);
            return text && text->content == gbk::encode(QStringLiteral("原文"));
        };

        // Refused: every handler is done once each user's heartbeat is back.
        QVERIFY(locked ? db.exec(QStringLiteral("BEGIN IMMEDIATE")) : fillDisk(db));
        request(false);
        auto noneTold = [&] {
            QVERIFY(settle({&issuer, &worker, &renamer}));
            for (const User *u : everyone) {
                for (const Received &r : u->c->pending())
                    QVERIFY2(!tellsOfAChange(r.kind),
                             qPrintable(QStringLiteral("told of a change: kind %1").arg(r.kind)));
                u->c->clearPending();
            }
        };
        noneTold();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(locked ? db.exec(QStringLiteral("ROLLBACK")) : freeDisk(db));
        if (change == QLatin1String("text of a new plan")) {
            // Stored without its text the plan would be a success claimed.
            sendNewPlan();
            noneTold();
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(untouched());
        for (const User *u : everyone)
            QVERIFY(u->c->isConnected());

        // The old password still opens the account; the new one does not.
        if (change == QLatin1String("name and password")) {
            renamer->disconnectNow();
            QTRY_VERIFY(!f.server->sessionOf(renamer.id));
            TestClient refused;
            QVERIFY(refused.connectTo(f.port()));
            QCOMPARE(refused.login(QStringLiteral("wuxia"), QStringLiteral("new-pw-9")).result.Result,
                     PasswordError);
            renamer = logIn(f, QStringLiteral("wuxia"));
            QVERIFY(renamer.c);
            QVERIFY(settle({&issuer, &worker, &renamer}));
            for (const User *u : everyone)
                u->c->clearPending();
        }

        // The database takes writes again: so does the server.
        request(true);
        QVERIFY(settle({&issuer, &worker, &renamer}));
        QVERIFY(stored());
        if (isNewPlan) {
            QCOMPARE(countKind(worker, skSendPlan), 1);
            QCOMPARE(countKind(issuer, skSendOverPlan), 1);
        } else if (change == QLatin1String("plan progress")) {
            QCOMPARE(countKind(worker, skUpdatePlan), 1);
            QCOMPARE(countKind(issuer, skSendOverPlan), 1);
        } else if (change == QLatin1String("name and password")) {
            for (const User *u : everyone)
                QCOMPARE(countKind(*u, skNameAndPasswordChanged), 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestRefusedWrites)
#include "tst_refusedwrites.moc"
