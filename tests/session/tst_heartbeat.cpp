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
    void answeredLongRun();
    void answersStop();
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

void TestHeartbeat::answeredAcrossTheWrap()
{
    SessionFixture f;
    VirtualTick tick;
    tick.now = 0xFFFFFFFFu - 3 * Interval;
    f.session->setTickSource(tick.source());
    SessionTimings t = f.session->timings();
    t.heartbeatMs = Interval;
    f.session->setTimings(t);
    QVERIFY(f.startServer());
    f.server.setAnswerHeartbeats(true);
    QVERIFY(f.logIn());
    for (int k = 1; k <= 20; ++k) {
        tick.now = tick.now + Interval;
        f.session->HartTimerTimer();
        // The answer's tick is stored by the receive thread.
        QTRY_COMPARE(f.session->lastReturnHartTick(), tick.now.load());
    }
    QVERIFY(tick.now.load() < quint32(20 * Interval)); // it did wrap
    QVERIFY(f.session->loggedIn());
}

void TestHeartbeat::answeredLongRun()
{
    SessionFixture f;
    QVERIFY(f.startServer());
    f.server.setAnswerHeartbeats(true);
    QVERIFY(f.logIn());
    SessionTimings t = f.session->timings();
    t.heartbeatMs = 100;
    f.session->setTimings(t);
    // Far more than five intervals, answered all along.
    QTRY_VERIFY_WITH_TIMEOUT(f.server.count(skOnlineCheck) >= 30, 30000);
    QVERIFY(f.session->loggedIn());
    QVERIFY(f.session->connected());
    QCOMPARE(f.logouts, 0);
}

void TestHeartbeat::answersStop()
{
    SessionFixture f;
    QVERIFY(f.startServer());
    f.server.setAnswerHeartbeats(true);
    QVERIFY(f.logIn());
    const int interval = 100;
    SessionTimings t = f.session->timings();
    t.heartbeatMs = interval;
    f.session->setTimings(t);
    QTRY_VERIFY(f.server.count(skOnlineCheck) >= 3);
    f.server.setAnswerHeartbeats(false);
    const int answered = f.server.count(skOnlineCheck);
    QVERIFY(f.waitLoggedOut());
    // The beats sent after the last answer: the one that saw more than five
    // intervals of silence is the sixth (timer jitter may add one).
    const int unanswered = f.server.count(skOnlineCheck) - answered;
    QVERIFY2(unanswered >= 5 && unanswered <= 7, qPrintable(QString::number(unanswered)));
    QVERIFY(f.session->reconnectActive());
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
