// News for everybody (a presence change) against output that may not wait
// (a message, a heartbeat answer): turns of the event loop are played one at
// a time by sending the poller's posted flush. Each connection reads the
// shared journal in its turn, as a session does.
#include "server/net/connection.h"
#include "server/net/journal.h"
#include "server/net/poller.h"
#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <functional>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace tavik::server::net;

namespace {

// One connection with the far end of its socket pair, read by the test;
// in its turn it writes the news it has not seen.
struct Pair : Connection::Events
{
    int far = -1;
    std::unique_ptr<Connection> near;
    const Journal &news;
    Journal::Place place;
    int turns = 0;
    QByteArray input;
    std::function<void()> onTurn; // runs in the connection's turn

    Pair(Poller &poller, const Journal &journal) : news(journal), place(journal.here())
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
            return;
        far = fds[1];
        near = std::make_unique<Connection>(poller, fds[0], *this);
    }
    void received(QByteArrayView data) override { input += data.toByteArray(); }
    void wrote() override {}
    void closed() override {}
    void turnCame() override
    {
        ++turns;
        if (onTurn)
            onTurn();
        news.take(place, news.end(), [this](QByteArrayView bytes, std::shared_ptr<const void> owner) {
            near->write(bytes, std::move(owner));
        });
    }
    ~Pair()
    {
        near.reset();
        if (far >= 0)
            ::close(far);
    }
    QByteArray arrived() const
    {
        QByteArray all;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(far, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0)
                return all;
            all.append(buf, n);
        }
    }
};

// A long series (a directory): each time everything has gone, one more
// chunk, until none is left.
struct Series final : Pair
{
    static constexpr int ChunkBytes = 512;
    char mark;
    int left;

    Series(Poller &poller, const Journal &journal, char m, int chunks)
        : Pair(poller, journal), mark(m), left(chunks)
    {}
    void wrote() override
    {
        if (left > 0) {
            --left;
            near->write(QByteArray(ChunkBytes, mark));
        }
    }
};

// One turn: the flush the poller posted for it (a flush it posts meanwhile
// belongs to the next turn).
void turn(Poller &poller)
{
    QCoreApplication::sendPostedEvents(&poller, QEvent::MetaCall);
}

} // namespace

class PollerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A message written after a presence change to many still leaves in the
    // first turn; the presence change reaches LaterPerTurn connections a
    // turn, in the order asked, and every one in the end.
    void newsWaitsBehindUrgentOutput()
    {
        Poller poller;
        QVERIFY(poller.isValid());
        poller.setLaterBudget(std::chrono::seconds(10)); // the count alone limits the turn
        Journal news;
        constexpr int Many = Poller::LaterPerTurn + 40;
        std::vector<std::unique_ptr<Pair>> pairs;
        for (int i = 0; i < Many + 1; ++i) {
            pairs.push_back(std::make_unique<Pair>(poller, news));
            QVERIFY(pairs.back()->near && pairs.back()->near->isOpen());
        }
        const QByteArray presence("presence");
        news.append(presence);
        for (int i = 0; i < Many; ++i)
            pairs[size_t(i)]->near->askForTurn();
        pairs[Many]->near->write(QByteArray("message"));

        turn(poller);
        QCOMPARE(pairs[Many]->arrived(), QByteArray("message"));
        int reached = 0;
        for (int i = 0; i < Many; ++i) {
            const QByteArray got = pairs[size_t(i)]->arrived();
            QCOMPARE(got.isEmpty(), i >= Poller::LaterPerTurn); // first asked, first served
            reached += !got.isEmpty();
        }
        QCOMPARE(reached, Poller::LaterPerTurn);

        turn(poller);
        for (int i = Poller::LaterPerTurn; i < Many; ++i)
            QCOMPARE(pairs[size_t(i)]->arrived(), presence);
        QCOMPARE(pairs[0]->near->pending(), 0);
    }

    // A turn's news stops when its time is up, in whole batches, and goes
    // on next turn where it stopped.
    void newsStopsWhenTheTurnsTimeIsUp()
    {
        Poller poller;
        poller.setLaterBudget(std::chrono::microseconds(0));
        Journal news;
        constexpr int Many = 3 * Poller::LaterBatch;
        std::vector<std::unique_ptr<Pair>> pairs;
        for (int i = 0; i < Many; ++i) {
            pairs.push_back(std::make_unique<Pair>(poller, news));
            QVERIFY(pairs.back()->near);
        }
        news.append("n");
        for (auto &p : pairs)
            p->near->askForTurn();
        for (int t = 0; t < 3; ++t) {
            turn(poller);
            for (int i = 0; i < Many; ++i)
                QCOMPARE(pairs[size_t(i)]->turns, i < (t + 1) * Poller::LaterBatch ? 1 : 0);
        }
        QCOMPARE(pairs.back()->arrived(), QByteArray("n"));
    }

    // Changes that come while a connection waits for its turn share that
    // turn; nothing is sent twice; one that asks again in its turn gets
    // another.
    void waitingNewsSharesOneTurn()
    {
        Poller poller;
        Journal news;
        Pair a(poller, news);
        QVERIFY(a.near);
        for (const char *p : {"p1;", "p2;", "p3;"}) {
            news.append(p);
            a.near->askForTurn();
        }
        turn(poller);
        QCOMPARE(a.arrived(), QByteArray("p1;p2;p3;"));
        QCOMPARE(a.turns, 1);
        turn(poller);
        QCOMPARE(a.arrived(), QByteArray());
        QCOMPARE(a.turns, 1);

        news.append("p4;");
        a.near->askForTurn();
        a.near->write(QByteArray("m1;")); // goes first: nobody took the news yet
        turn(poller);
        QCOMPARE(a.arrived(), QByteArray("m1;p4;"));
        QCOMPARE(a.turns, 2);
    }

    // Work gathered from a turn's input runs once after it, and what it
    // writes leaves in that same turn: an answer waits for no posted flush.
    void afterInputAnswersInTheSameTurn()
    {
        Poller poller;
        Journal news;
        Pair a(poller, news), b(poller, news);
        QVERIFY(a.near && b.near);
        int runs = 0;
        poller.afterInput([&] {
            ++runs;
            for (Pair *p : {&a, &b}) {
                if (!p->input.isEmpty())
                    p->near->write(std::exchange(p->input, {}).toUpper());
            }
        });
        QCOMPARE(::write(a.far, "ping", 4), 4);
        QCOMPARE(::write(b.far, "pong", 4), 4);
        QCoreApplication::processEvents(); // one turn: it reads both
        QCOMPARE(runs, 1);
        QCOMPARE(a.arrived(), QByteArray("PING"));
        QCOMPARE(b.arrived(), QByteArray("PONG"));
        QCOMPARE(a.near->pending(), 0);
    }

    // The rest of a long series goes out in slices in later turns: a
    // message written meanwhile leaves first, and once the bulk budget is
    // spent the other series waits for the next turn, in the order asked.
    // Every chunk arrives in the end, in order.
    void longSeriesGoesOutInSlices()
    {
        Poller poller;
        poller.setBulkBudget(std::chrono::microseconds(0)); // one slice a turn
        Journal news;
        constexpr int Chunks = 64;
        Series a(poller, news, 'a', Chunks - 1), b(poller, news, 'b', Chunks - 1);
        Pair c(poller, news);
        QVERIFY(a.near && b.near && c.near);
        a.near->write(QByteArray(Series::ChunkBytes, 'a'));
        b.near->write(QByteArray(Series::ChunkBytes, 'b'));
        QByteArray gotA, gotB;
        turn(poller);
        gotA += a.arrived();
        gotB += b.arrived();
        QVERIFY(!gotA.isEmpty() && !gotB.isEmpty());
        QVERIFY(a.left > 0 && b.left > 0); // more than one turn's worth

        c.near->write(QByteArray("message"));
        turn(poller);
        QCOMPARE(c.arrived(), QByteArray("message"));
        QByteArray more = a.arrived();
        QVERIFY(!more.isEmpty());
        gotA += more;
        QCOMPARE(b.arrived(), QByteArray()); // the budget was spent on a

        turn(poller);
        more = b.arrived();
        QVERIFY(!more.isEmpty()); // b had waited longer
        gotB += more;
        QCOMPARE(a.arrived(), QByteArray());

        for (int t = 0;
             t < 4 * Chunks && (a.left > 0 || b.left > 0 || a.near->pending() || b.near->pending()); ++t) {
            turn(poller);
            gotA += a.arrived();
            gotB += b.arrived();
        }
        gotA += a.arrived();
        gotB += b.arrived();
        QCOMPARE(gotA, QByteArray(Chunks * Series::ChunkBytes, 'a'));
        QCOMPARE(gotB, QByteArray(Chunks * Series::ChunkBytes, 'b'));
    }

    // Input that arrives while news or a long series goes out is read
    // before the rest of them: the news stops at the end of its batch, the
    // series after the slice in hand, and both go on once it is read. A
    // socket that is only writable again is not input.
    void backgroundOutputGivesWayToInput()
    {
        Poller poller;
        poller.setLaterBudget(std::chrono::seconds(10)); // only input or the count ends a turn
        poller.setBulkBudget(std::chrono::seconds(10));
        Journal news;
        Pair sender(poller, news);
        QVERIFY(sender.near);
        // Its kernel buffer filled, then the far end read: writable again.
        Pair drained(poller, news);
        QVERIFY(drained.near);
        drained.near->write(QByteArray(8 << 20, 'd'));
        turn(poller);
        QVERIFY(drained.near->pending() > 0);
        QVERIFY(!drained.arrived().isEmpty());

        constexpr int Many = 4 * Poller::LaterBatch;
        std::vector<std::unique_ptr<Pair>> pairs;
        for (int i = 0; i < Many; ++i) {
            pairs.push_back(std::make_unique<Pair>(poller, news));
            QVERIFY(pairs.back()->near);
        }
        auto askAll = [&](const char *change) {
            news.append(change);
            for (auto &p : pairs)
                p->near->askForTurn();
        };
        auto served = [&] {
            int n = 0;
            for (auto &p : pairs)
                n += p->turns;
            return n;
        };
        askAll("p1;");
        turn(poller);
        QCOMPARE(served(), Many); // nothing to read: one turn takes them all

        pairs[3]->onTurn = [&] { QCOMPARE(::write(sender.far, "ping", 4), 4); };
        askAll("p2;");
        turn(poller);
        QCOMPARE(served(), Many + Poller::LaterBatch); // stopped after the batch in hand
        QCOMPARE(sender.input, QByteArray());
        pairs[3]->onTurn = {};
        for (int t = 0; t < 8 && (sender.input.isEmpty() || served() < 2 * Many); ++t)
            QCoreApplication::processEvents();
        QCOMPARE(sender.input, QByteArray("ping"));
        QCOMPARE(served(), 2 * Many);
        for (auto &p : pairs)
            QCOMPARE(p->arrived(), QByteArray("p1;p2;"));

        Series a(poller, news, 'a', 63), b(poller, news, 'b', 63);
        QVERIFY(a.near && b.near);
        a.near->write(QByteArray(Series::ChunkBytes, 'a'));
        b.near->write(QByteArray(Series::ChunkBytes, 'b'));
        turn(poller); // the first slices, then the rest waits in the bulk queue
        QVERIFY(!a.arrived().isEmpty() && !b.arrived().isEmpty());
        QVERIFY(a.left > 0 && b.left > 0);
        QCOMPARE(::write(sender.far, "pong", 4), 4);
        turn(poller);
        QVERIFY(!a.arrived().isEmpty());
        QCOMPARE(b.arrived(), QByteArray()); // behind the input
        QCoreApplication::processEvents();
        QCOMPARE(sender.input, QByteArray("pingpong"));
    }

    // A connection that goes while it waits for its turn is skipped.
    void closedWhileWaiting()
    {
        Poller poller;
        Journal news;
        auto gone = std::make_unique<Pair>(poller, news);
        Pair stays(poller, news);
        news.append("x");
        gone->near->askForTurn();
        stays.near->askForTurn();
        gone->near->abort();
        turn(poller);
        QCOMPARE(stays.arrived(), QByteArray("x"));
        QCOMPARE(gone->arrived(), QByteArray());
        QCOMPARE(gone->turns, 0);
    }

    // Readers at their own places, over block ends and appends larger than
    // a block; a reader set later does not see what came before.
    void journalReadersKeepTheirPlaces()
    {
        Journal news(8);
        const Journal::Place early = news.here();
        news.append("abcdef");
        news.append("ghijkl");               // does not fit the first block
        news.append("0123456789ABCDEFGHIJ"); // larger than a block
        const Journal::Place late = news.here();
        news.append("xyz");
        QCOMPARE(news.end(), 35);
        QCOMPARE(news.behind(early), 35);
        QCOMPARE(news.behind(late), 3);
        QCOMPARE(news.behind(Journal::Place{}), 0);

        auto read = [&](Journal::Place place, qint64 until) {
            QByteArray got;
            news.take(place, until, [&](QByteArrayView bytes, const std::shared_ptr<const void> &owner) {
                QVERIFY(owner);
                got += bytes.toByteArray() + '|';
            });
            return std::pair{got, news.behind(place)};
        };
        QCOMPARE(read(early, news.end()),
                 std::pair(QByteArray("abcdef|ghijkl|0123456789ABCDEFGHIJ|xyz|"), qint64(0)));
        QCOMPARE(read(early, 9), std::pair(QByteArray("abcdef|ghi|"), qint64(26)));
        QCOMPARE(read(late, news.end()), std::pair(QByteArray("xyz|"), qint64(0)));
        QCOMPARE(read(Journal::Place{}, news.end()), std::pair(QByteArray(), qint64(0)));
    }

    // A block lives while a reader or a queued write needs it and no longer:
    // the journal does not grow with everything ever said.
    void journalBlocksAreFreedBehindTheLastReader()
    {
        Journal news(16);
        Journal::Place reader = news.here();
        news.append("0123456789");
        std::weak_ptr<const void> first;
        news.take(reader, news.end(),
                  [&](QByteArrayView, const std::shared_ptr<const void> &owner) { first = owner; });
        QVERIFY(!first.expired()); // the journal still writes into it
        for (int i = 0; i < 1000; ++i)
            news.append("0123456789");
        QVERIFY(!first.expired()); // the reader is still at its end
        qint64 taken = 0;
        news.take(reader, news.end(),
                  [&](QByteArrayView bytes, const std::shared_ptr<const void> &) { taken += bytes.size(); });
        QCOMPARE(taken, 10000);
        QVERIFY(first.expired());
    }
};

QTEST_GUILESS_MAIN(PollerTest)
#include "tst_poller.moc"
