// Packet boundaries on the real socket: the receive thread reads whole
// records whatever the segments look like, skips bytes that are no kind, and
// stores the heartbeat answer without disturbing the packets around it.
// Also the query series that the dispatch feeds.
#include "session/queryresults.h"
#include "sessionfixture.h"

#include <QtTest>

using namespace tavik;
using namespace tavik::test;

namespace {

// Builds a plan whose Title carries its id, so a test can check both fields after framing:
// plan(42) has Title "计划42".
TCBPlan plan(qint32 id)
{
    TCBPlan p;
    p.id = id;
    p.Title = QStringLiteral("计划%1").arg(id);
    return p;
}

// Wraps a presence change as a complete packet; its effect is read back through the directory, so
// the ID must be one of the fixture's staff (5, 7 or 9).
QByteArray stateChange(qint32 id, const QString &state)
{
    TCBStateChanged r;
    r.ID = id;
    r.State = state;
    return packet(skStateChanged, r);
}

} // namespace

class TestFraming : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void twoPacketsInOneSegment();
    void recordInManySegments();
    void heartbeatAnswerInsideBurst();
    void garbageBetweenPackets();
    void handlerFailureAbandonsOnlyItsPacket();
    void recordCutByDisconnectIsDropped();
    void querySeries_data();
    void querySeries();
    void queryProgressStyles();

private:
    // Rebuilt by init for every test function, so each test starts with a fresh session that has
    // just logged in.
    std::unique_ptr<SessionFixture> f;
    // Filled by the skSendPlan handler installed in init, and emptied there before each test.
    QList<TCBPlan> plans;
};

// A failing QVERIFY here makes QtTest skip the test function, so every test body may assume a
// logged-in session with the plan handler in place.
void TestFraming::init()
{
    f = std::make_unique<SessionFixture>();
    plans.clear();
    f->session->on<TCBPlan>(skSendPlan, [this](const TCBPlan &p) { plans.append(p); });
    QVERIFY(f->startServer());
    QVERIFY(f->logIn());
}

// Destroys the session before the next init builds a new fixture.
void TestFraming::cleanup()
{
    f.reset();
}

void TestFraming::twoPacketsInOneSegment()
{
    // Three records in one write; ID 5 changes twice, so ending on "参加会议" shows the records are
    // applied in the order sent. QTRY waits because the receive thread applies them.
    f->server.sendRaw(stateChange(5, QStringLiteral("忙碌")) + stateChange(9, QStringLiteral("离开")) +
                      stateChange(5, QStringLiteral("参加会议")));
    QTRY_COMPARE(f->dir.FindEmployeeByID(9)->State, QStringLiteral("离开"));
    QTRY_COMPARE(f->dir.FindEmployeeByID(5)->State, QStringLiteral("参加会议"));
}

void TestFraming::recordInManySegments()
{
    // Two whole plan packets, handed to the server's socket by sendInPieces so that the writes no
    // longer line up with the record boundaries.
    const QByteArray bytes = packet(skSendPlan, plan(42)) + packet(skSendPlan, plan(43));
    f->server.sendInPieces(bytes, 97, 5);
    QTRY_COMPARE(plans.size(), 2);
    QCOMPARE(plans[0].id, 42);
    QCOMPARE(plans[0].Title, QStringLiteral("计划42"));
    QCOMPARE(plans[1].id, 43);
}

void TestFraming::heartbeatAnswerInsideBurst()
{
    // Atomic because the session reads the tick on the receive thread while the test writes it
    // here.
    std::atomic<quint32> now{123456};
    f->session->setTickSource([&now] { return now.load(); });
    // Set to 1 first, so reading 123456 afterwards can only come from the skOnlineCheck inside the
    // burst.
    f->session->setLastReturnHartTick(1);
    const QByteArray burst = packet(skSendPlan, plan(1)) + packet(skSendPlan, plan(2)) +
                             packet(skOnlineCheck) + packet(skSendPlan, plan(3));
    f->server.sendRaw(burst);
    QTRY_COMPARE(plans.size(), 3);
    QCOMPARE(f->session->lastReturnHartTick(), quint32(123456));
    // Plan 3 follows the answer: storing the tick must not swallow the packet after it.
    QCOMPARE(plans[2].id, 3);
    // The answer between two halves of one segment split mid-record too.
    now = 999;
    f->server.sendInPieces(packet(skSendPlan, plan(4)) + packet(skOnlineCheck) + packet(skSendPlan, plan(5)),
                           1000, 5);
    QTRY_COMPARE(plans.size(), 5);
    QCOMPARE(f->session->lastReturnHartTick(), quint32(999));
    QCOMPARE(plans[4].id, 5);
    // The source captures the local now by reference; clearing it keeps the session from reading
    // it after this function returns.
    f->session->setTickSource({});
}

void TestFraming::garbageBetweenPackets()
{
    // None of these bytes is a kind the server sends.
    const QByteArray garbage("\x00\xff\x7f\x01\x26\x31\x80", 7);
    // Garbage follows each plan, including at the very end of the write; the state change in the
    // next write is the marker that everything before it was read.
    f->server.sendRaw(packet(skSendPlan, plan(7)) + garbage + packet(skSendPlan, plan(8)) + garbage);
    f->server.sendRaw(stateChange(9, QStringLiteral("外出就餐")));
    QTRY_COMPARE(f->dir.FindEmployeeByID(9)->State, QStringLiteral("外出就餐"));
    // Exactly two plans and plan 8 last: the garbage is skipped without eating the plan after it,
    // and the session stays logged in.
    QCOMPARE(plans.size(), 2);
    QCOMPARE(plans[1].id, 8);
    QVERIFY(f->session->loggedIn());
}

void TestFraming::handlerFailureAbandonsOnlyItsPacket()
{
    // The count of 2 checked below holds only if this handler replaces the one installed by init.
    f->session->on<TCBPlan>(skSendPlan, [this](const TCBPlan &p) {
        if (p.id == 13)
            throw std::runtime_error("bad plan");
        plans.append(p);
    });
    f->server.sendRaw(packet(skSendPlan, plan(12)) + packet(skSendPlan, plan(13)) +
                      packet(skSendPlan, plan(14)));
    // Plan 13 throws and is lost; plan 14 after it is still dispatched.
    QTRY_COMPARE(plans.size(), 2);
    QCOMPARE(plans[1].id, 14);
    QVERIFY(f->session->loggedIn());
}

// The server goes away in the middle of a plan whose bytes hold a whole
// presence change: none of the cut record's bytes is read as a packet.
void TestFraming::recordCutByDisconnectIsDropped()
{
    QStringList dispatched;
    f->session->on<TCBStateChanged>(skStateChanged, [&dispatched](const TCBStateChanged &r) {
        dispatched.append(QStringLiteral("%1 %2").arg(r.ID).arg(r.State));
    });
    const QByteArray inner = stateChange(9, QStringLiteral("外出就餐"));
    QByteArray cut = packet(skSendPlan, plan(50));
    // Offset 20 puts a whole presence packet inside the plan's bytes with 8 more bytes after it;
    // the check before truncating makes sure the result is still shorter than the full plan
    // packet, so the plan is never complete.
    const int offset = 20;
    QVERIFY(cut.size() > offset + inner.size() + 8);
    cut.truncate(offset + inner.size() + 8);
    cut.replace(offset, inner.size(), inner);
    QSignalSpy out(f->session.get(), &Session::loggedInChanged);
    f->server.sendRaw(cut);
    f->server.closeClient();
    // Waiting for the logout shows the closing was processed, so the empty lists below are final.
    QVERIFY(out.wait(10000));
    QCOMPARE(out.first().first().toBool(), false);
    QCOMPARE(dispatched, QStringList());
    QVERIFY(plans.isEmpty());
}

void TestFraming::querySeries_data()
{
    QTest::addColumn<QList<int>>("currents");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("ready");
    // Each row gives the Current of every packet sent, their shared Count, how many plans are then
    // held and how often resultReady fires. For 1,2,1,2,3 of 3 the second 1 restarts the series,
    // so three are kept and it completes once; 1,2,2,2,2 of 3 keeps three but never reaches
    // Current 3, so it never completes.
    QTest::newRow("one of one") << QList<int>{1} << 1 << 1 << 1;
    QTest::newRow("three") << QList<int>{1, 2, 3} << 3 << 3 << 1;
    QTest::newRow("restart at 1 empties") << QList<int>{1, 2, 1, 2, 3} << 3 << 3 << 1;
    QTest::newRow("never finished") << QList<int>{1, 2} << 3 << 2 << 0;
    QTest::newRow("current 0 dropped") << QList<int>{0, 1} << 2 << 1 << 0;
    QTest::newRow("beyond count dropped") << QList<int>{1, 5} << 2 << 1 << 0;
    QTest::newRow("no more than announced") << QList<int>{1, 2, 2, 2, 2} << 3 << 3 << 0;
    QTest::newRow("count 0 dropped") << QList<int>{1} << 0 << 0 << 0;
}

void TestFraming::querySeries()
{
    QFETCH(QList<int>, currents);
    QFETCH(int, count);
    QFETCH(int, kept);
    QFETCH(int, ready);
    QueryResults &q = f->session->queries();
    QSignalSpy readySpy(&q, &QueryResults::resultReady);
    QByteArray bytes;
    for (int c : currents) {
        TCBSendQury r;
        r.Current = c;
        r.Count = count;
        r.PlanData = plan(c);
        bytes += packet(skQueryPlan, r);
    }
    // The trailing state change names the number of packets; once employee 5 shows it, every query
    // packet before it has been handled.
    f->server.sendRaw(bytes + stateChange(5, QStringLiteral("end") + QString::number(currents.size())));
    QTRY_COMPARE(f->dir.FindEmployeeByID(5)->State, QStringLiteral("end") + QString::number(currents.size()));
    QCOMPARE(q.Plans().size(), kept);
    QCOMPARE(readySpy.size(), ready);
    if (ready) {
        // resultReady carries the query kind as a quint8, and a finished series hides the gauge.
        QCOMPARE(readySpy.at(0).at(0).value<quint8>(), skQueryPlan);
        QVERIFY(!q.gaugeVisible());
    }
}

void TestFraming::queryProgressStyles()
{
    // Status statistics keep the maximum of the first record; plan queries
    // take it from every record.
    QueryResults &q = f->session->queries();
    QSignalSpy gauge(&q, &QueryResults::gaugeChanged);
    auto status = [](int current, int count) {
        TCBSendQuryStatus r;
        r.Current = current;
        r.Count = count;
        return packet(skQueryStatus, r);
    };
    auto planQ = [](int current, int count) {
        TCBSendQury r;
        r.Current = current;
        r.Count = count;
        return packet(skQueryPlan, r);
    };
    f->server.sendRaw(status(1, 4) + status(2, 9));
    QTRY_COMPARE(q.PStatusList().size(), 2);
    QVERIFY(q.gaugeVisible());
    QCOMPARE(q.gaugeMax(), 4);
    QCOMPARE(q.gaugePosition(), 2);
    f->server.sendRaw(planQ(1, 4) + planQ(2, 9));
    QTRY_COMPARE(q.Plans().size(), 2);
    // The 9 comes from the second plan record, replacing the 4 of the first, while the position
    // still follows Current.
    QCOMPARE(q.gaugeMax(), 9);
    QCOMPARE(q.gaugePosition(), 2);
    QVERIFY(q.gaugeVisible());
    QVERIFY(!gauge.isEmpty());
}

QTEST_GUILESS_MAIN(TestFraming)
#include "tst_framing.moc"
