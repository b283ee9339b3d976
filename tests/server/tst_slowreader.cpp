// A client that asks and never reads cannot grow the server: every request
// kind a logged-in client may send, sent in bulk by a leader that stopped
// reading, leaves the server with at most its output cap owed to it (or
// drops it), and the other clients are served meanwhile.
#include "fixture.h"

#include "server/session.h"

#include "protocol/daynumber.h"
#include "support/testclient.h"

#include <QTcpSocket>

#include <memory>

using namespace tavik;
using namespace tavik::test;

namespace {

constexpr int Cap = 256 * 1024; // the default
constexpr int Plans = 80;

// Conditions that leave everything open, as the query dialog sends them.
TCBQueryPlan openQuery()
{
    TCBQueryPlan q;
    q.BeginDate1 = q.PlanDate1 = q.EndDate1 = -1;
    q.OverDayBegin = -9999;
    q.OverDayEnd = 9999;
    q.Quality = q.Status = q.priority = -1;
    return q;
}

} // namespace

class TestSlowReader : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerFixture> f;
    qint32 planId = 0;

private Q_SLOTS:
    void initTestCase()
    {
        f = std::make_unique<ServerFixture>();
        f->config.outputCapBytes = Cap;
        QVERIFY(f->start());
        // Enough plans in the leader's reach that one answer is large.
        const auto *from = f->server->directory().accountByLogin(QStringLiteral("liuyang"));
        const auto *to = f->server->directory().accountByLogin(QStringLiteral("yangmin"));
        QVERIFY(from && to);
        for (int i = 0; i < Plans; ++i) {
            server::PlanRow row;
            TCBPlan &p = row.plan;
            p.FromID = from->id;
            p.ToID = to->id;
            p.FromName = from->name;
            p.ToName = to->name;
            row.fromDeptId = from->branchId;
            row.toDeptId = to->branchId;
            p.Title = QStringLiteral("计划%1").arg(i);
            p.PlanText = QString(200, QChar(u'计'));
            p.BeginDate = daynumber::fromDate(QDate::currentDate());
            p.PlanDate = p.BeginDate + 5;
            const auto id = f->storage->plans().add(row);
            QVERIFY(id);
            planId = *id;
        }
    }
    void cleanupTestCase() { f.reset(); }

    void everyRequestKind_data()
    {
        QTest::addColumn<quint8>("kind");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("dropped"); // its answers alone pass any buffer
        for (const KindInfo &k : allKinds()) {
            if (!k.clientSends || k.datagram || k.value == skLogin)
                continue;
            int count = 2000;
            bool dropped = false;
            if (k.value == skDeptPlan || k.value == skQueryPlan) {
                dropped = true; // every plan in each answer
            } else if (k.value == skPlanInfo) {
                count = 20000; // one plan per answer
                dropped = true;
            } else if (k.value == skSendMsg) {
                count = 200; // each one is stored for everybody
            }
            QTest::newRow(k.name) << k.value << count << dropped;
        }
    }
    void everyRequestKind()
    {
        QFETCH(quint8, kind);
        QFETCH(int, count);
        QFETCH(bool, dropped);
        const qint32 leaderId = f->idOf(QStringLiteral("zhangwei"));
        QTRY_VERIFY(!f->server->sessionOf(leaderId)); // the previous row's is gone

        TestClient other;
        QVERIFY(other.connectTo(f->port()));
        QVERIFY(other.login(QStringLiteral("wangfang"), DemoPassword).complete);

        TestClient slow;
        QVERIFY(slow.connectTo(f->port()));
        QVERIFY(slow.login(QStringLiteral("zhangwei"), DemoPassword).complete);
        slow.send(skOnlineCheck, TCBOnLineCheck{});
        QVERIFY(slow.waitFor(skOnlineCheck)); // the login's lists are out
        slow.stopReading();
        server::Session *session = f->server->sessionOf(leaderId);
        QVERIFY(session);
        const quint64 before = session->packetsIn();

        QByteArray record(recordSize(Direction::FromClient, kind), '\0');
        if (kind == skQueryPlan)
            record = encode(openQuery());
        else if (kind == skPlanInfo) {
            TCBPlan p;
            p.id = planId;
            record = encode(p);
        }
        QByteArray one;
        one.append(char(kind));
        one.append(record);
        QByteArray burst;
        burst.reserve(one.size() * count);
        for (int i = 0; i < count; ++i)
            burst.append(one);
        slow.sendRaw(burst);

        // Until every request is handled or the client is dropped; what is
        // owed to it never passes the cap.
        qint64 most = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                server::Session *s = f->server->sessionOf(leaderId);
                if (!s)
                    return true;
                most = qMax(most, s->owedBytes());
                return s->packetsIn() >= before + quint64(count);
            }(),
            60000);
        server::Session *left = f->server->sessionOf(leaderId);
        if (left)
            QVERIFY2(left->owedBytes() <= Cap, qPrintable(QString::number(left->owedBytes())));
        QVERIFY2(most <= Cap, qPrintable(QString::number(most)));
        if (dropped)
            QVERIFY2(!left, "the client that never reads was not dropped");

        // The other client is served.
        other.clearPending();
        other.send(skOnlineCheck, TCBOnLineCheck{});
        QVERIFY(other.waitFor(skOnlineCheck));
        slow.disconnectNow();
    }
};

QTEST_GUILESS_MAIN(TestSlowReader)
#include "tst_slowreader.moc"
