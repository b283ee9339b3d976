// The slide cycle of the alert pop-up on a clock of the test's own: a fresh
// alert, a second alert while rising, holding, falling and after the cycle,
// MsgTime 1 and 6, and closing by a click.
#include "alert/alertcycle.h"

#include <QTest>

using namespace tavik;

namespace {

constexpr int kWorkBottom = 1000;
constexpr int kHeight = 125;
constexpr int kRisen = kWorkBottom - kHeight; // 875

// Runs the cycle as the pop-up's timer would, on a virtual clock, and checks
// the rhythm on the way: 15 pixels a step, a step every 30 ms outside the hold.
struct Clock
{
    AlertCycle cycle{kWorkBottom, kHeight};
    qint64 now = 0;
    qint64 due = -1;
    qint64 holdStartedAt = -1;
    qint64 parkedAt = -1;
    int highest = kWorkBottom + AlertCycle::ParkBelow; // the smallest top seen
    bool rhythmOk = true;

    void show(qint64 at, int holdSeconds)
    {
        runUntil(at);
        now = at;
        due = now + cycle.show(holdSeconds);
        highest = qMin(highest, cycle.top());
    }
    void runUntil(qint64 t)
    {
        while (due >= 0 && due <= t) {
            now = due;
            const int before = cycle.top();
            const AlertPhase phaseBefore = cycle.phase();
            const int next = cycle.step();
            const int moved = cycle.top() - before;
            if (cycle.phase() == AlertPhase::Holding && phaseBefore != AlertPhase::Holding)
                holdStartedAt = now;
            if (!cycle.running()) {
                parkedAt = now;
                due = -1;
                continue;
            }
            highest = qMin(highest, cycle.top());
            const bool holding = cycle.phase() == AlertPhase::Holding;
            if ((!holding && (qAbs(moved) != AlertCycle::StepPixels || next != AlertCycle::StepMs)) ||
                (holding && moved != 0))
                rhythmOk = false;
            due = now + next;
        }
    }
};

} // namespace

class TestAlertCycle : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parkedAtStart()
    {
        AlertCycle c(kWorkBottom, kHeight);
        QCOMPARE(c.phase(), AlertPhase::Parked);
        QCOMPARE(c.top(), kWorkBottom + 1000);
        QCOMPARE(c.step(), -1);
        QCOMPARE(c.top(), kWorkBottom + 1000);
    }

    void cycle_data()
    {
        QTest::addColumn<int>("msgTime");
        QTest::addColumn<int>("secondAt"); // -1: one alert
        QTest::addColumn<int>("secondMsgTime");
        QTest::addColumn<int>("topAfterSecond");
        QTest::addColumn<int>("holdStartsAt");
        QTest::addColumn<int>("parkedAt");

        // Up from 1010 to 875 in 9 steps (30..270 ms), the hold from 300 ms,
        // down in 9 steps, parked one step later.
        QTest::newRow("fresh, MsgTime 6") << 6 << -1 << 0 << 0 << 300 << 6570;
        QTest::newRow("fresh, MsgTime 1") << 1 << -1 << 0 << 0 << 300 << 1570;
        // At 125 ms the pop-up is at 950 after four steps: it goes on up from there.
        QTest::newRow("second while rising") << 6 << 125 << 6 << 950 << 305 << 6575;
        // Fully up: the hold starts again with the next step.
        QTest::newRow("second while holding") << 6 << 3000 << 6 << kRisen << 3030 << 9300;
        QTest::newRow("second while holding, MsgTime 1") << 1 << 700 << 1 << kRisen << 730 << 2000;
        // Four steps down (935) at 6400 ms: back up four steps, then a full hold.
        QTest::newRow("second while falling") << 6 << 6400 << 6 << 935 << 6550 << 12820;
        // After the cycle the pop-up comes up from below the work area again.
        QTest::newRow("second after the cycle") << 1 << 2000 << 1 << 1010 << 2300 << 3570;
    }
    void cycle()
    {
        QFETCH(int, msgTime);
        QFETCH(int, secondAt);
        QFETCH(int, secondMsgTime);
        QFETCH(int, topAfterSecond);
        QFETCH(int, holdStartsAt);
        QFETCH(int, parkedAt);

        Clock c;
        c.show(0, msgTime);
        QCOMPARE(c.cycle.top(), kWorkBottom + AlertCycle::StartBelow);
        QCOMPARE(c.cycle.phase(), AlertPhase::Rising);
        if (secondAt >= 0) {
            c.show(secondAt, secondMsgTime);
            QCOMPARE(c.cycle.top(), topAfterSecond);
            QCOMPARE(c.cycle.phase(), AlertPhase::Rising);
        }
        c.runUntil(1000000);
        QVERIFY(c.rhythmOk);
        QCOMPARE(c.holdStartedAt, qint64(holdStartsAt));
        QCOMPARE(c.parkedAt, qint64(parkedAt));
        QCOMPARE(c.highest, kRisen);
        QCOMPARE(c.cycle.phase(), AlertPhase::Parked);
        QCOMPARE(c.cycle.top(), kWorkBottom + AlertCycle::ParkBelow);
    }

    void heldAsLongAsMsgTime()
    {
        Clock c;
        c.show(0, 3);
        c.runUntil(300);
        QCOMPARE(c.cycle.phase(), AlertPhase::Holding);
        c.runUntil(3299);
        QCOMPARE(c.cycle.top(), kRisen);
        c.runUntil(3300);
        QCOMPARE(c.cycle.phase(), AlertPhase::Falling);
        QCOMPARE(c.cycle.top(), kRisen + 15);
    }

    void closingParksAtOnce_data()
    {
        QTest::addColumn<int>("at");
        QTest::newRow("rising") << 100;
        QTest::newRow("holding") << 2000;
        QTest::newRow("falling") << 6400;
    }
    void closingParksAtOnce()
    {
        QFETCH(int, at);
        Clock c;
        c.show(0, 6);
        c.runUntil(at);
        QVERIFY(c.cycle.running());
        c.cycle.close();
        QCOMPARE(c.cycle.phase(), AlertPhase::Parked);
        QCOMPARE(c.cycle.top(), kWorkBottom + AlertCycle::ParkBelow);
        QCOMPARE(c.cycle.step(), -1);
        // The next alert starts from below the work area.
        c.cycle.show(6);
        QCOMPARE(c.cycle.top(), kWorkBottom + AlertCycle::StartBelow);
    }

    void workAreaChangeTakesEffect()
    {
        AlertCycle c(kWorkBottom, kHeight);
        c.show(1);
        c.setWorkBottom(700);
        // Still "out of sight" by the old area: it rises until 575.
        while (c.phase() == AlertPhase::Rising)
            c.step();
        QVERIFY(c.top() <= 575);
        QVERIFY(c.top() > 575 - AlertCycle::StepPixels);
    }
};

QTEST_GUILESS_MAIN(TestAlertCycle)
#include "tst_alertcycle.moc"
