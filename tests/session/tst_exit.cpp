// Ending the program while receive threads are still alive: a logout (its
// thread stopped but not yet ended) and a reconnect just before the session
// is destroyed. The destructor must never touch a thread it already freed
// (run under the sanitizers this fails loudly on a use after free).
#include "sessionfixture.h"

#include <QtTest>

using namespace tavik;
using namespace tavik::test;

class TestExit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exitWithThreadsAlive_data()
    {
        QTest::addColumn<bool>("serverCloses");
        QTest::newRow("connection open") << false;
        QTest::newRow("server closing") << true;
    }
    void exitWithThreadsAlive()
    {
        QFETCH(bool, serverCloses);
        for (int round = 0; round < 20; ++round) {
            SessionFixture f;
            QVERIFY(f.startServer());
            QVERIFY(f.logIn());
            // The logout stops the first thread; the new login starts a second.
            f.session->ClientLogout();
            QSignalSpy connected(f.session.get(), &Session::connectFinished);
            f.session->SendIdentity();
            QVERIFY(connected.wait(10000));
            QVERIFY(connected.first().first().toBool());
            QVERIFY(f.server.waitForPacket(skLogin));
            if (serverCloses)
                f.server.closeClient();
            // Both threads may end while the destructor waits for them.
            f.session.reset();
            QVERIFY(!f.session);
        }
    }
};

QTEST_MAIN(TestExit)
#include "tst_exit.moc"
