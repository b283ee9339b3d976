// Messages: to a person, a department or everybody, within the sender's
// SendID; every delivery carries SendTicket and stays owed (sent again at
// the next login) until acknowledged; the sender is the logged-in user.
#include "itemsfixture.h"

#include "protocol/daynumber.h"
#include "server/session.h"

using namespace tavik;
using namespace tavik::test;

namespace {

// Every demo account, online or not; routingAndRights walks this list to see who received the
// message, so a name left out here could never appear among the recipients.
const QStringList everyone{
    QStringLiteral("zhangwei"), QStringLiteral("wangfang"),   QStringLiteral("lina"),
    QStringLiteral("liuyang"),  QStringLiteral("chenjing"),   QStringLiteral("yangmin"),
    QStringLiteral("zhaolei"),  QStringLiteral("huangqiang"), QStringLiteral("zhoujie"),
    QStringLiteral("wuxia"),    QStringLiteral("xuming"),     QStringLiteral("sunli")};
// Left offline in the routing table: they find their messages at login.
const QStringList offline{QStringLiteral("zhaolei"), QStringLiteral("xuming")};

// Builds the message each test sends, stamped with a fixed send time in 2000;
// offlineRecipientGetsItAtLoginUntilAcknowledged expects a delivered time after 2020, so the stamp
// here must stay old for that check to mean anything.
TCBMsg message(const QString &title, qint32 typeId, qint32 toObj)
{
    TCBMsg m;
    m.Title = title;
    m.Content = QStringLiteral("你好 ") + title;
    m.TypeID = typeId;
    m.toObj = toObj;
    m.SendDateTime = daynumber::fromDateTime(QDateTime(QDate(2000, 1, 1), QTime(8, 0)));
    return m;
}

// Looks a department up by name with a linear scan of the server's directory; an unknown name
// gives 0, which routingAndRights then sends as the target id.
qint32 departmentId(ServerFixture &f, const QString &name)
{
    for (const auto &d : f.server->directory().departments()) {
        if (d.name == name)
            return d.id;
    }
    return 0;
}

} // namespace

// Each slot builds and starts its own ServerFixture, so no state carries over from one test to the
// next.
class TestMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A state change and a message sent together reach the recipient in
    // that order, though presence waits for turns of its own and a message
    // leaves in the turn that read it: what a session is sent goes out
    // behind the news that came before it.
    void presenceBeforeAMessageSentRightAfterIt()
    {
        ServerFixture f;
        QVERIFY(f.start());
        auto to = loggedIn(f, QStringLiteral("lina"));
        auto from = loggedIn(f, QStringLiteral("zhangwei"));
        QVERIFY(to && from);
        QVERIFY(to->waitFor(skStateChanged)); // zhangwei arrived
        to->clearPending();
        // Five rounds, each writing both records in one sendRaw so the server reads them in the
        // same turn; the order must hold every time, not once by luck.
        for (int round = 0; round < 5; ++round) {
            TCBStateChanged change;
            change.State = QStringLiteral("开会%1").arg(round);
            const TCBMsg m = message(QStringLiteral("会后%1").arg(round), 1, f.idOf(QStringLiteral("lina")));
            from->sendRaw(packet(skStateChanged, change) + packet(skSendMsg, m));
            // Other kinds are skipped, so only the relative order of the state change and the
            // message is checked.
            const auto first = to->waitForMatch(
                [](const Received &r) { return r.kind == skStateChanged || r.kind == skMsg; });
            QVERIFY(first);
            QCOMPARE(int(first->kind), int(skStateChanged));
            QCOMPARE(first->as<TCBStateChanged>().State, change.State);
            const auto msg = to->waitForRecord<TCBMsg>(skMsg);
            QVERIFY(msg);
            QCOMPARE(msg->Title, m.Title);
            // Acknowledged each round, so no owed message is left behind when the next round's
            // message arrives.
            TCBDelMsg ack;
            ack.id = msg->id;
            ack.TypeID = 1;
            to->send(skDelMsg, ack);
            from->clearPending();
        }
    }

    // A message, a plan and a bulletin stored while the recipient's login is
    // still sending the directory reach her once: either in the lists of
    // her login or as they are sent, never both.
    void itemsStoredWhileTheDirectoryIsOnItsWayArriveOnce()
    {
        ServerFixture f;
        QVERIFY(f.start());
        // A directory of several MB: more than the buffers on the way hold.
        QVERIFY(f.addBulkAccounts(20000));
        TestClient sender;
        QVERIFY(sender.connectTo(f.port()));
        // The longer time-out covers a login that has to carry the bulk directory.
        QVERIFY(sender.login(QStringLiteral("zhangwei"), DemoPassword, QStringLiteral("联机"), Ver, 30000)
                    .complete);
        const qint32 linaId = f.idOf(QStringLiteral("lina"));

        TestClient lina;
        QVERIFY(lina.connectTo(f.port()));
        lina.stopReading(false); // she reads at full speed once she resumes
        lina.sendLogin(QStringLiteral("lina"), DemoPassword);
        // The session exists and still has bytes it could not write: her login is stuck sending
        // the directory, which is the window the items below must land in.
        QTRY_VERIFY(f.server->sessionOf(linaId) && f.server->sessionOf(linaId)->unsentBytes() > 0);
        QCOMPARE(f.server->sessionOf(linaId)->phase(), server::Session::Phase::LoggingIn);

        const QString title = QStringLiteral("途中");
        sender.send(skSendMsg, message(title, 1, linaId));
        TCBPlan plan;
        plan.ToID = linaId;
        plan.Title = title;
        plan.BeginDate = daynumber::fromDate(QDate::currentDate());
        plan.TheDay = 1;
        plan.PlanDate = plan.BeginDate + 1;
        plan.IDP = -1;
        plan.IDD = -2;
        plan.IDC = -3;
        plan.IDA = -4;
        plan.IDL = -5;
        sender.send(skSendPlan, plan);
        TCBBoardMSG board;
        board.Title = title;
        board.Content = title;
        board.TypeID = 0; // everybody
        board.theWeek = -1;
        board.theDay = 7;
        sender.send(skSendBoardMsg, board);
        // The sync makes sure the server has handled all three sends before the phase is checked
        // again, so the items were stored while she was still logging in.
        QVERIFY(sync(sender));
        QCOMPARE(f.server->sessionOf(linaId)->phase(), server::Session::Phase::LoggingIn);

        lina.resumeReading();
        QVERIFY(lina.readLogin(QStringLiteral("lina"), 30000).complete);
        QVERIFY(sync(lina)); // answered after everything held for her
        // Each count must be exactly 1: 0 means the item was lost between the login lists and live
        // delivery, 2 means it came both ways.
        int messages = 0, plans = 0, bulletins = 0;
        for (const Received &r : lina.pending()) {
            if (r.kind == skMsg && r.as<TCBMsg>().Title == title)
                ++messages;
            else if (r.kind == skSendPlan && r.as<TCBPlan>().Title == title)
                ++plans;
            else if (r.kind == skBoardMSG && r.as<TCBBoardSub>().Title == title)
                ++bulletins;
        }
        QCOMPARE(messages, 1);
        QCOMPARE(plans, 1);
        QCOMPARE(bulletins, 1);
    }

    void offlineRecipientGetsItAtLoginUntilAcknowledged()
    {
        ServerFixture f;
        QVERIFY(f.start());
        auto sender = loggedIn(f, QStringLiteral("zhangwei"));
        QVERIFY(sender);
        TCBMsg m = message(QStringLiteral("留言"), 1, f.idOf(QStringLiteral("lina")));
        // Whatever the sender claims, the server says who sent it.
        m.FromObj = QStringLiteral("孙丽");
        // Sender-chosen id and ticket; the checks below only require a positive id and a nonzero
        // ticket, so the server's own values are what arrive.
        m.id = 77;
        m.SendTicket = 5;
        sender->send(skSendMsg, m);
        const qint32 senderId = f.idOf(QStringLiteral("zhangwei"));
        QVERIFY(messagesStored(*sender, *sender, senderId));

        // Not acknowledged: delivered again at every login.
        qint32 id = 0;
        // Two logins without an acknowledgement; round 1 compares the id with round 0's, showing
        // the same stored message is sent again rather than a new copy.
        for (int round = 0; round < 2; ++round) {
            auto lina = loggedIn(f, QStringLiteral("lina"));
            QVERIFY(lina);
            const auto got = taken<TCBMsg>(*lina, skMsg);
            QCOMPARE(got.size(), 1);
            const TCBMsg &r = got.first();
            QVERIFY(r.SendTicket != 0);
            QCOMPARE(r.FromObj, QStringLiteral("张伟"));
            QCOMPARE(r.Title, QStringLiteral("留言"));
            QCOMPARE(r.Content, QStringLiteral("你好 留言"));
            QCOMPARE(r.TypeID, 1);
            QCOMPARE(r.toObj, f.idOf(QStringLiteral("lina")));
            QVERIFY(r.id > 0);
            QVERIFY(r.SendDateTime > daynumber::fromDate(QDate(2020, 1, 1))); // the server's clock
            if (round == 1)
                QCOMPARE(r.id, id);
            id = r.id;
        }

        // Somebody else's acknowledgement changes nothing.
        auto other = loggedIn(f, QStringLiteral("yangmin"));
        QVERIFY(other);
        TCBDelMsg ack;
        ack.id = id;
        ack.TypeID = 1;
        other->send(skDelMsg, ack);
        QVERIFY(messagesStored(*other, *sender, senderId));
        {
            auto lina = loggedIn(f, QStringLiteral("lina"));
            QVERIFY(lina);
            QCOMPARE(taken<TCBMsg>(*lina, skMsg).size(), 1);
            // Her own acknowledgement, waited on before her client is destroyed at the end of the
            // block, so the final login finds nothing owed.
            lina->send(skDelMsg, ack);
            QVERIFY(messagesStored(*lina, *sender, senderId));
        }
        auto lina = loggedIn(f, QStringLiteral("lina"));
        QVERIFY(lina);
        QVERIFY(taken<TCBMsg>(*lina, skMsg).isEmpty());
    }

    void onlineRecipientKeepsItOwedUntilAcknowledged()
    {
        ServerFixture f;
        QVERIFY(f.start());
        const qint32 linaId = f.idOf(QStringLiteral("lina"));
        // -1 when owedTo fails, so a storage failure can never pass as the 0 or 1 the checks
        // expect.
        auto owed = [&] {
            QList<TCBMsg> out;
            return f.storage->messages().owedTo(linaId, &out) ? out.size() : -1;
        };
        auto sender = loggedIn(f, QStringLiteral("yangmin"));
        QVERIFY(sender);
        qint32 id = 0;
        {
            // Written to her connection, cut before she acknowledged it.
            auto lina = loggedIn(f, QStringLiteral("lina"));
            QVERIFY(lina);
            // Drained first so waitForRecord finds the new message, not leftovers from her login.
            drain(*lina);
            sender->send(skSendMsg, message(QStringLiteral("在吗"), 1, linaId));
            const auto got = lina->waitForRecord<TCBMsg>(skMsg);
            QVERIFY(got);
            QVERIFY(got->SendTicket != 0);
            QCOMPARE(got->FromObj, QStringLiteral("杨敏"));
            QVERIFY(got->id > 0);
            id = got->id;
            // Cut without acknowledging: the message was written to her connection yet must stay
            // owed.
            lina->disconnectNow();
        }
        QTRY_VERIFY(!f.server->sessionOf(linaId));
        QCOMPARE(owed(), 1);
        {
            // Delivered again at the next login; acknowledged this time.
            auto lina = loggedIn(f, QStringLiteral("lina"));
            QVERIFY(lina);
            const auto again = taken<TCBMsg>(*lina, skMsg);
            QCOMPARE(again.size(), 1);
            QCOMPARE(again.first().id, id);
            QCOMPARE(again.first().Title, QStringLiteral("在吗"));
            QVERIFY(again.first().SendTicket != 0);
            TCBDelMsg ack;
            ack.id = id;
            ack.TypeID = 1;
            lina->send(skDelMsg, ack);
            // Polled because the server handles the acknowledgement after it is sent.
            QTRY_COMPARE(owed(), 0);
        }
        QTRY_VERIFY(!f.server->sessionOf(linaId));
        {
            // Acknowledged while online: never delivered again.
            auto lina = loggedIn(f, QStringLiteral("lina"));
            QVERIFY(lina);
            QVERIFY(taken<TCBMsg>(*lina, skMsg).isEmpty());
            drain(*lina);
            sender->send(skSendMsg, message(QStringLiteral("收到"), 1, linaId));
            const auto got = lina->waitForRecord<TCBMsg>(skMsg);
            QVERIFY(got && got->SendTicket != 0);
            // Delivered live but not yet acknowledged, so the message still counts as owed.
            QCOMPARE(owed(), 1);
            TCBDelMsg ack;
            ack.id = got->id;
            ack.TypeID = 1;
            lina->send(skDelMsg, ack);
            QTRY_COMPARE(owed(), 0);
        }
        QTRY_VERIFY(!f.server->sessionOf(linaId));
        auto last = loggedIn(f, QStringLiteral("lina"));
        QVERIFY(last);
        QVERIFY(taken<TCBMsg>(*last, skMsg).isEmpty());
    }

    // The target is an account name, a department name or a number used as the id as it stands;
    // expected is a space-separated list of the names that must receive it.
    void routingAndRights_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("typeId");
        QTest::addColumn<QString>("target"); // an account, a department, or a number
        QTest::addColumn<QString>("expected");
        // Everybody but zhangwei, the sender of the row that uses it.
        const QString allBut = QStringLiteral("chenjing huangqiang lina liuyang sunli wangfang wuxia xuming "
                                              "yangmin zhaolei zhoujie");
        QTest::newRow("person") << "yangmin" << 1 << "lina"
                                << "lina";
        QTest::newRow("person, offline") << "yangmin" << 1 << "xuming"
                                         << "xuming";
        // 4711 matches no account, so nobody receives anything.
        QTest::newRow("person, unknown id") << "yangmin" << 1 << "4711"
                                            << "";
        // zhaolei is left offline, yet is expected here: he gets it when he logs in.
        QTest::newRow("department") << "lina" << 3 << "开发组"
                                    << "chenjing yangmin zhaolei";
        QTest::newRow("own department, not to oneself") << "yangmin" << 3 << "开发组"
                                                        << "chenjing zhaolei";
        QTest::newRow("department, unknown id") << "lina" << 3 << "4711"
                                                << "";
        QTest::newRow("everybody, SendID 3") << "zhangwei" << 0 << "0" << allBut;
        // liuyang sending to everybody: all but himself, zhangwei included.
        QTest::newRow("everybody, SendID 3 below the top")
            << "liuyang" << 0 << "0"
            << "chenjing huangqiang lina sunli wangfang wuxia xuming yangmin zhangwei zhaolei zhoujie";
        QTest::newRow("everybody, SendID 1 may not") << "wangfang" << 0 << "0"
                                                     << "";
        QTest::newRow("SendID 0 may not send at all") << "sunli" << 1 << "lina"
                                                      << "";
        // Type 7 is no recipient kind the server routes, so nothing is delivered.
        QTest::newRow("unknown recipient kind") << "zhangwei" << 7 << "lina"
                                                << "";
    }
    void routingAndRights()
    {
        QFETCH(QString, sender);
        QFETCH(int, typeId);
        QFETCH(QString, target);
        QFETCH(QString, expected);
        ServerFixture f;
        QVERIFY(f.start());
        // Everyone not in the offline list logs in here and stays connected, so live delivery and
        // delivery at login are both covered.
        Online on(f);
        for (const QString &n : everyone) {
            if (!offline.contains(n))
                QVERIFY(on.add(n));
        }
        on.settle();
        bool numeric = false;
        // A numeric target is used unchanged; otherwise type 3 resolves a department name and any
        // other type an account name.
        qint32 toObj = target.toInt(&numeric);
        if (!numeric)
            toObj = typeId == 3 ? departmentId(f, target) : f.idOf(target);
        on[sender].send(skSendMsg, message(QStringLiteral("通知"), typeId, toObj));
        QVERIFY(
            messagesStored(on[sender], on[QStringLiteral("zhangwei")], f.idOf(QStringLiteral("zhangwei"))));

        QStringList got;
        for (const QString &n : everyone) {
            QList<TCBMsg> msgs;
            // Offline accounts log in now to collect what was kept for them; online ones are read
            // from the clients already connected.
            std::unique_ptr<TestClient> c = offline.contains(n) ? loggedIn(f, n) : nullptr;
            QVERIFY(c || !offline.contains(n));
            // Only the test's titled message counts; other traffic such as presence is ignored.
            for (const TCBMsg &m : taken<TCBMsg>(c ? *c : on[n], skMsg)) {
                if (m.Title == QStringLiteral("通知"))
                    msgs << m;
            }
            for (const TCBMsg &m : msgs)
                QVERIFY(m.SendTicket != 0); // owed until acknowledged
            // At most one copy per recipient, even if a person is reached both directly and
            // through a department.
            QVERIFY(msgs.size() <= 1);
            if (!msgs.isEmpty()) {
                QCOMPARE(msgs.first().TypeID, typeId);
                got << n;
            }
        }
        // Both lists are sorted, so delivery order does not matter, only who received it.
        QCOMPARE(sorted(got), splitNames(expected));
    }
};

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
