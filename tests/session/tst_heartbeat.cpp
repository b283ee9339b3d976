// Heartbeat and silence: the client proves it is alive with Me's seq, stays
// logged in while the server answers, and logs out after more than five
// intervals of silence, computed on a 32-bit tick that may wrap around.
#include "sessionfixture.h"

#include <QtTest>

#include <sys/socket.h>

using namespace tavik;
using namespace tavik::test;

namespace {

// A tick count the test moves by hand; read on both threads.
struct VirtualTick
{
    std::atomic<quint32> now{0};
    TickSource source()
    {
        return [this] { return now.load(); };
    }
};

constexpr int Interval = 100000; // virtual: the real timer never fires

} // namespace

class TestHeartbeat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void silenceRule_data();
    void silenceRule();
    void answeredAcrossTheWrap();
    void answersStop();
    void answerRestartsTheCount();
    void sendFailureLogsOut();
};

void TestHeartbeat::silenceRule_data()
{
    QTest::addColumn<quint32>("start");
    QTest::newRow("from zero") << quint32(0);
    QTest::newRow("just before the wrap") << quint32(0xFFFFFFFFu - 2 * Interval);
    QTest::newRow("at the wrap") << quint32(0xFFFFFFFFu);
}

void TestHeartbeat::silenceRule()
{
    QFETCH(quint32, start);
    SessionFixture f;
    VirtualTick tick;
    tick.now = start;
    f.session->setTickSource(tick.source());
    SessionTimings t = f.session->timings();
    t.heartbeatMs = Interval;
    f.session->setTimings(t);
    QVERIFY(f.startServer());
    QVERIFY(f.logIn());
    QCOMPARE(f.session->lastReturnHartTick(), start);

    // Five intervals of silence are not more than five: still logged in.
    for (int k = 1; k <= 5; ++k) {
        tick.now = start + quint32(k * Interval);
        f.session->HartTimerTimer();
        QVERIFY2(f.session->loggedIn(), qPrintable(QString::number(k)));
    }
    // Every beat carried Me's seq.
    for (int k = 1; k <= 5; ++k) {
        auto p = f.server.waitForPacket(skOnlineCheck);
        QVERIFY(p);
        QCOMPARE(p->record.size(), 4);
        QCOMPARE(codec::load<qint32>(p->record.constData()), 4711);
    }
    // The sixth is.
    tick.now = start + quint32(6 * Interval);
    f.session->HartTimerTimer();
    QVERIFY(!f.session->loggedIn());
    QVERIFY(!f.session->connected());
    QVERIFY(f.balloons.size() == 1); // only the greeting: silence logs out without a word
}

namespace {

// A logged-in session on the virtual clock: the real heartbeat timer never
// fires, the test calls HartTimerTimer for each beat.
struct VirtualHeartbeat
{
    SessionFixture f;
    VirtualTick tick;

    bool logIn(quint32 start)
    {
        tick.now = start;
        f.session->setTickSource(tick.source());
        SessionTimings t = f.session->timings();
        t.heartbeatMs = Interval;
        f.session->setTimings(t);
        return f.startServer() && f.logIn();
    }
    // One interval passes and the timer fires.
    void beat()
    {
        tick.now = tick.now + Interval;
        f.session->HartTimerTimer();
    }
    // One beat the server does not answer; true once it has arrived there.
    bool silentBeat()
    {
        f.server.setAnswerHeartbeats(false);
        beat();
        return f.server.waitForPacket(skOnlineCheck).has_value();
    }
    // One beat the server answers: the answer's tick is stored by the receive
    // thread, so it is waited for.
    bool answeredBeat()
    {
        f.server.setAnswerHeartbeats(true);
        beat();
        return QTest::qWaitFor([this] { return f.session->lastReturnHartTick() == tick.now.load(); }, 10000);
    }
};

} // namespace

void TestHeartbeat::answeredAcrossTheWrap()
{
    VirtualHeartbeat h;
    QVERIFY(h.logIn(0xFFFFFFFFu - 3 * Interval));
    // Far more than five intervals, every one answered.
    for (int k = 1; k <= 20; ++k)
        QVERIFY2(h.answeredBeat(), qPrintable(QString::number(k)));
    QVERIFY(h.tick.now.load() < quint32(20 * Interval)); // it did wrap
    QVERIFY(h.f.session->loggedIn());
    QVERIFY(h.f.session->connected());
    QCOMPARE(h.f.server.count(skOnlineCheck), 20);
    QCOMPARE(h.f.logouts, 0);
}

void TestHeartbeat::answersStop()
{
    VirtualHeartbeat h;
    QVERIFY(h.logIn(1000));
    for (int k = 1; k <= 3; ++k)
        QVERIFY(h.answeredBeat());
    // Counted from the last answer: five silent intervals are not more than
    // five, the sixth beat is.
    for (int k = 1; k <= 5; ++k) {
        QVERIFY(h.silentBeat());
        QVERIFY2(h.f.session->loggedIn(), qPrintable(QString::number(k)));
    }
    QCOMPARE(h.f.session->lastReturnHartTick(), quint32(1000 + 3 * Interval));
    h.beat();
    QVERIFY(!h.f.session->loggedIn());
    QVERIFY(!h.f.session->connected());
    QCOMPARE(h.f.logouts, 1);
    QVERIFY(h.f.session->reconnectActive());
    // Every beat went out, the one that found the silence included.
    QVERIFY(h.f.server.waitForDisconnect());
    QCOMPARE(h.f.server.count(skOnlineCheck), 3 + 6);
}

// Any answer, late as it may be, starts the count of silent intervals anew.
void TestHeartbeat::answerRestartsTheCount()
{
    VirtualHeartbeat h;
    QVERIFY(h.logIn(0));
    for (int k = 1; k <= 4; ++k)
        QVERIFY(h.silentBeat());
    h.f.server.sendRaw(packet(skOnlineCheck));
    QTRY_COMPARE(h.f.session->lastReturnHartTick(), quint32(4 * Interval));
    for (int k = 1; k <= 5; ++k) {
        QVERIFY(h.silentBeat());
        QVERIFY2(h.f.session->loggedIn(), qPrintable(QString::number(k)));
    }
    h.beat();
    QVERIFY(!h.f.session->loggedIn());
}

void TestHeartbeat::sendFailureLogsOut()
{
    SessionFixture f;
    QVERIFY(f.startServer());
    QVERIFY(f.logIn());
    // The link can still be read but no longer written.
    QCOMPARE(::shutdown(f.session->socketDescriptor(), SHUT_WR), 0);
    f.session->HartTimerTimer();
    QVERIFY(!f.session->loggedIn());
    QVERIFY(!f.session->connected());
    QCOMPARE(f.session->stateLabel(), QStringLiteral("未登录"));
}

QTEST_GUILESS_MAIN(TestHeartbeat)
#include "tst_heartbeat.moc"
