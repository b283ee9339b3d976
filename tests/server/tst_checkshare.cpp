// The password checks' share of a core they share with the event loop: the
// workers run at the idle policy, so the loop takes the core back at once;
// the loop rests to give them their share while they wait; and a check that
// something else keeps from the core lifts the workers to the ordinary
// policy until the queue is empty.
#include "server/looppacer.h"
#include "server/password.h"
#include "server/passwordchecks.h"

#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <sched.h>
#include <thread>
#include <vector>

using namespace tavik::server;
using std::chrono::microseconds;

namespace {

struct Step
{
    int wall; // µs since the last call
    int cpu;  // of which on the CPU
    bool waiting;
    int rest; // expected rest, µs
};

} // namespace

Q_DECLARE_METATYPE(std::vector<Step>)

class TestCheckShare : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void account_data()
    {
        QTest::addColumn<std::vector<Step>>("steps");
        // A share of a quarter: the checks are owed a third of the loop's
        // time on the CPU.
        QTest::newRow("a busy loop rests a third of its time") << std::vector<Step>{{3000, 3000, true, 1000}};
        QTest::newRow("short busy pieces add up to a rest")
            << std::vector<Step>{{900, 900, true, 0}, {900, 900, true, 600}};
        QTest::newRow("a rest is repaid by the time it took")
            << std::vector<Step>{{3000, 3000, true, 1000}, {1000, 0, true, 0}, {1500, 1500, true, 500}};
        QTest::newRow("time off the CPU counts as given, up to the credit")
            << std::vector<Step>{{6000, 3000, true, 0}, {3000, 3000, true, 0}, {1500, 1500, true, 500}};
        QTest::newRow("a long busy stretch rests at most the longest rest")
            << std::vector<Step>{{60000, 60000, true, 2000}};
        QTest::newRow("nothing waits: no rest")
            << std::vector<Step>{{3000, 3000, false, 0}, {300, 300, true, 0}};
        QTest::newRow("what was owed is dropped when the checks are done")
            << std::vector<Step>{{1200, 1200, true, 0}, {10, 10, false, 0}, {600, 600, true, 0}};
    }

    void account()
    {
        QFETCH(std::vector<Step>, steps);
        LoopPacer pacer(0.25);
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step &s = steps[i];
            QCOMPARE(pacer.account(microseconds(s.wall), microseconds(s.cpu), s.waiting).count(), s.rest);
        }
    }

    // A worker that a busy core keeps from running is lifted to the ordinary
    // policy, finishes, and goes back to the idle policy once nothing waits.
    void starvedCheckIsLifted()
    {
        cpu_set_t all;
        CPU_ZERO(&all);
        QCOMPARE(::sched_getaffinity(0, sizeof all, &all), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        // This thread and every thread started from here on share one CPU.
        QCOMPARE(::sched_setaffinity(0, sizeof one, &one), 0);

        const QString hash = password::hash(QStringLiteral("pw"), 200000);
        {
            PasswordChecks checks(1);
            QVERIFY(checks.idlePolicy());
            const int worker = checks.workerThreadIds().at(0);
            QCOMPARE(::sched_getscheduler(worker), SCHED_IDLE);
            checks.setWatchdogInterval(50);

            // Something of ordinary priority that never sleeps, beside this
            // thread (which still gets its half and runs the watchdog).
            std::atomic<bool> stop{false};
            std::atomic<bool> running{false};
            std::thread hog([&] {
                running = true;
                while (!stop.load(std::memory_order_relaxed)) {
                }
            });
            // Stopped however the test leaves this scope, a failed check included.
            const auto stopHog = qScopeGuard([&] {
                stop = true;
                hog.join();
            });
            QTRY_VERIFY(running.load());
            bool answered = false;
            checks.check(QStringLiteral("pw"), hash, [&](bool ok) { answered = ok; });
            // Tens of milliseconds of hashing: at the idle policy beside the
            // spinning thread that takes seconds, so the watchdog sees no
            // progress and lifts the worker.
            QTRY_VERIFY_WITH_TIMEOUT(checks.lifts() >= 1, 60000);
            QCOMPARE(::sched_getscheduler(worker), SCHED_OTHER);
            QTRY_VERIFY_WITH_TIMEOUT(answered, 60000);
            QTRY_COMPARE(::sched_getscheduler(worker), SCHED_IDLE);
        }
        QCOMPARE(::sched_setaffinity(0, sizeof all, &all), 0);
    }

    // The loop rests only while a check waits or runs.
    void busyUntilTheLastCheckEnds()
    {
        PasswordChecks checks(1);
        checks.setWatchdogInterval(50);
        const QString hash = password::hash(QStringLiteral("pw"), 1000);
        int answered = 0;
        for (int i = 0; i < 20; ++i)
            checks.check(QStringLiteral("pw"), hash, [&](bool ok) { answered += ok ? 1 : 0; });
        QVERIFY(checks.busy());
        QTRY_COMPARE(answered, 20);
        QVERIFY(!checks.busy());
    }
};

QTEST_GUILESS_MAIN(TestCheckShare)
#include "tst_checkshare.moc"
