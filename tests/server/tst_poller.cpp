// Output that may wait (a presence change to everybody) against output that
// may not (a message, a heartbeat answer): turns of the event loop are
// played one at a time by sending the poller's posted flush.
#include "server/net/connection.h"
#include "server/net/poller.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace tavik::server::net;

namespace {

struct Quiet final : Connection::Events
{
    void received(QByteArrayView) override {}
    void wrote() override {}
    void closed() override {}
};

// One connection with the far end of its socket pair, read by the test.
struct Pair
{
    int far = -1;
    std::unique_ptr<Connection> near;

    Pair(Poller &poller, Quiet &events)
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
            return;
        far = fds[1];
        near = std::make_unique<Connection>(poller, fds[0], events);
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
    void laterOutputWaitsBehindUrgentOutput()
    {
        Poller poller;
        QVERIFY(poller.isValid());
        Quiet events;
        constexpr int Many = Poller::LaterPerTurn + 40;
        std::vector<std::unique_ptr<Pair>> pairs;
        for (int i = 0; i < Many + 1; ++i) {
            pairs.push_back(std::make_unique<Pair>(poller, events));
            QVERIFY(pairs.back()->near && pairs.back()->near->isOpen());
        }
        const QByteArray presence("presence");
        for (int i = 0; i < Many; ++i)
            pairs[size_t(i)]->near->write(presence, Connection::Urgency::Later);
        pairs[Many]->near->write("message");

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

    // On one connection the stream keeps the order of writing: an urgent
    // write takes the waiting presence change with it, ahead of itself; two
    // waiting changes leave together; nothing is sent twice.
    void oneStreamKeepsItsOrder()
    {
        Poller poller;
        Quiet events;
        Pair a(poller, events);
        QVERIFY(a.near);
        a.near->write("p1;", Connection::Urgency::Later);
        a.near->write("p2;", Connection::Urgency::Later);
        a.near->write("m1;");
        a.near->write("p3;", Connection::Urgency::Later);
        turn(poller);
        QCOMPARE(a.arrived(), QByteArray("p1;p2;m1;p3;"));
        turn(poller);
        QCOMPARE(a.arrived(), QByteArray());

        // Changes that come while the first waits share its flush.
        a.near->write("p4;", Connection::Urgency::Later);
        a.near->write("p5;", Connection::Urgency::Later);
        turn(poller);
        QCOMPARE(a.arrived(), QByteArray("p4;p5;"));
    }

    // A connection that goes while its waiting output is queued is skipped.
    void closedWhileWaiting()
    {
        Poller poller;
        Quiet events;
        auto gone = std::make_unique<Pair>(poller, events);
        Pair stays(poller, events);
        gone->near->write("x", Connection::Urgency::Later);
        stays.near->write("y", Connection::Urgency::Later);
        gone->near->abort();
        turn(poller);
        QCOMPARE(stays.arrived(), QByteArray("y"));
        QCOMPARE(gone->arrived(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(PollerTest)
#include "tst_poller.moc"
