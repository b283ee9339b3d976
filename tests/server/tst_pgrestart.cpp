// The server on PostgreSQL while PostgreSQL is stopped and started again:
// what a client was told about is kept, a change asked for while the
// database is away is refused (nobody hears of it), and once the database
// is back the server connects again by itself and goes on storing.
#include "pgfixture.h"
#include "test_plans_support.h"

using namespace tavik;
using namespace tavik::test;

namespace {

QStringList titles(const QList<TCBPlan> &plans)
{
    QStringList out;
    for (const TCBPlan &p : plans)
        out << p.Title;
    out.sort();
    return out;
}

} // namespace

class TestPostgresRestart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void restartWhileServing()
    {
        PostgresFixture pg;
        const QString why = pg.start();
        TAVIK_REQUIRE_PEER(why.isEmpty(), QStringLiteral("PostgreSQL: ") + why);
        QCOMPARE(pg.freshDatabase(QStringLiteral("restart")), QString());
        ServerFixture f;
        f.config.database = pg.config();
        f.config.database.name = QStringLiteral("restart");
        QVERIFY(f.start());
        User issuer = logIn(f, QStringLiteral("liuyang"));
        User worker = logIn(f, QStringLiteral("yangmin"));
        QVERIFY(issuer.c && worker.c);
        auto give = [&](const QString &title, qint32 firstTextId) {
            issuer->send(skUpdateText, longText(firstTextId, 1, 1, 0, title + QStringLiteral(" 正文")));
            issuer->send(skSendPlan, newPlan(worker.id, title, day(2024, 3, 1), 1, firstTextId));
        };

        give(QStringLiteral("重启前"), -1);
        QVERIFY(settle({&issuer, &worker}));
        const auto before = takePlans(worker, skSendPlan);
        QCOMPARE(titles(before), QStringList{QStringLiteral("重启前")});
        QCOMPARE(titles(takePlans(issuer, skSendOverPlan)), QStringList{QStringLiteral("重启前")});

        // Away: refused, and nobody is told; the server itself goes on.
        QVERIFY(pg.stop());
        give(QStringLiteral("停机中"), -10);
        QVERIFY(settle({&issuer, &worker}));
        QCOMPARE(countKind(worker, skSendPlan), 0);
        QCOMPARE(countKind(issuer, skSendOverPlan), 0);
        worker->clearPending();
        issuer->clearPending();

        // Back: the next change is stored and told, on a new connection.
        QCOMPARE(pg.startAgain(), QString());
        give(QStringLiteral("重启后"), -20);
        QVERIFY(settle({&issuer, &worker}));
        QCOMPARE(titles(takePlans(worker, skSendPlan)), QStringList{QStringLiteral("重启后")});
        QCOMPARE(titles(takePlans(issuer, skSendOverPlan)), QStringList{QStringLiteral("重启后")});

        // Restarted between two requests: the next one finds the old
        // connection gone and goes through on a new one.
        QVERIFY(pg.stop());
        QCOMPARE(pg.startAgain(), QString());
        give(QStringLiteral("又一次"), -30);
        QVERIFY(settle({&issuer, &worker}));
        QCOMPARE(titles(takePlans(worker, skSendPlan)), QStringList{QStringLiteral("又一次")});

        // Everything told is there, with its text; nothing else is.
        worker->disconnectNow();
        QTRY_VERIFY(!f.server->sessionOf(worker.id));
        User again = logIn(f, QStringLiteral("yangmin"));
        QVERIFY(again.c);
        QVERIFY(settle({&again}));
        const auto mine = takePlans(again, skSendPlan);
        QStringList expected{QStringLiteral("重启前"), QStringLiteral("重启后"), QStringLiteral("又一次")};
        expected.sort();
        QCOMPARE(titles(mine), expected);
        for (const TCBPlan &p : mine) {
            TCBTextList ask;
            ask.IDList = QString::number(p.IDP);
            again->send(skTextInfo, ask);
            const auto text = again->waitForRecord<TCBText>(skUpdateText);
            QVERIFY(text);
            QCOMPARE(textOf(*text), p.Title + QStringLiteral(" 正文"));
        }
    }
};

QTEST_GUILESS_MAIN(TestPostgresRestart)
#include "tst_pgrestart.moc"
