// What a plan client names is checked: who may give work to whom, senders
// that claim to be someone else, and ids that name no plan or text.
#include "test_plans_support.h"

using namespace tavik;
using namespace tavik::test;

// Each test starts its own ServerFixture, logs in demo users through TestClient and sends plan and
// text records as a client would, then checks both what the clients receive and what the server's
// storage holds.
class TestPlansTrust : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row sets the server's isOnlyUp option, names sender and recipient by demo login, and
    // says whether the plan is accepted; a recipient ending in "-deleted" is that account, flagged
    // deleted before the sender logs in.
    void whoMayGiveWorkToWhom_data()
    {
        QTest::addColumn<bool>("onlyUp"); // staff restricted to themselves
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<bool>("allowed");

        QTest::newRow("restricted staff to a colleague") << true << "lina"
                                                         << "wangfang" << false;
        QTest::newRow("restricted staff to themselves") << true << "lina"
                                                        << "lina" << true;
        QTest::newRow("staff allowed out of department") << true << "xuming"
                                                         << "yangmin" << true;
        QTest::newRow("level 1 within the department") << true << "chenjing"
                                                       << "zhaolei" << true;
        QTest::newRow("level 1 to another department") << true << "chenjing"
                                                       << "zhoujie" << false;
        QTest::newRow("level 2 to a department below") << true << "liuyang"
                                                       << "zhoujie" << true;
        QTest::newRow("level 2 to a department beside") << true << "liuyang"
                                                        << "lina" << false;
        QTest::newRow("level 3 to anyone") << true << "zhangwei"
                                           << "sunli" << true;
        QTest::newRow("unrestricted staff to anyone") << false << "lina"
                                                      << "zhoujie" << true;
        QTest::newRow("nobody to a deleted account") << false << "zhangwei"
                                                     << "sunli-deleted" << false;
    }
    // The outcome is read three ways: the issuer's skSendOverPlan echo, a storage query by title,
    // and a full plan query by zhangwei, each expected to find one plan when allowed and none when
    // refused.
    void whoMayGiveWorkToWhom()
    {
        QFETCH(bool, onlyUp);
        QFETCH(QString, sender);
        QFETCH(QString, recipient);
        QFETCH(bool, allowed);
        ServerFixture f;
        f.config.isOnlyUp = onlyUp;
        QVERIFY(f.start());
        // chop(8) drops the eight characters of "-deleted", so "sunli-deleted" becomes "sunli";
        // the check expects changeUser to write nothing on success, and reloadDirectory makes the
        // running server see the flag.
        if (recipient.endsWith(QLatin1String("-deleted"))) {
            recipient.chop(8);
            QString text;
            QTextStream out(&text);
            server::admin::AccountFields mark;
            mark.deleted = true;
            QVERIFY(server::admin::changeUser(*f.storage, recipient, mark, out).isEmpty());
            QVERIFY(f.server->reloadDirectory());
        }
        User from = logIn(f, sender);
        QVERIFY(from.c);
        // Clears what login delivered, so takePlans below sees only answers to this plan.
        from->clearPending();
        from->send(skSendPlan, newPlan(f.idOf(recipient), QStringLiteral("任务"), day(2024, 3, 1), 1));
        // settle sends skOnlineCheck and waits for its answer, so the plan has been handled before
        // anything is checked.
        QVERIFY(settle({&from}));
        // Every plan comes back to its issuer; a refused one leaves no trace.
        const auto issued = takePlans(from, skSendOverPlan);
        QCOMPARE(issued.size(), allowed ? 1 : 0);
        // A where-clause fragment with one bound value, at most 10 rows; the title is unique to
        // this test.
        const auto stored =
            f.storage->plans().select(QStringLiteral("p.title = ?"), {QStringLiteral("任务")}, 10);
        QVERIFY(stored);
        QCOMPARE(stored->size(), allowed ? 1 : 0);
        if (allowed) {
            QCOMPARE(stored->first().plan.FromID, f.idOf(sender));
            QCOMPARE(stored->first().plan.ToID, f.idOf(recipient));
        }
        // The leader who sees everything finds it, or not.
        TCBQueryPlan all;
        // With every filter at -1 and the overdue range spread to ±9999, the query is expected to
        // match any plan, so the count of skQueryPlan answers says whether the plan exists at all.
        all.BeginDate1 = all.PlanDate1 = all.EndDate1 = -1;
        all.OverDayBegin = -9999;
        all.OverDayEnd = 9999;
        all.Quality = all.Status = all.priority = -1;
        // When zhangwei sent the plan, that session is moved into boss rather than logging in
        // twice; from is empty afterwards and not used again.
        User boss =
            sender == QLatin1String("zhangwei") ? std::move(from) : logIn(f, QStringLiteral("zhangwei"));
        QVERIFY(boss.c);
        boss->clearPending();
        boss->send(skQueryPlan, all);
        QVERIFY(settle({&boss}));
        QCOMPARE(countKind(boss, skQueryPlan), allowed ? 1 : 0);
    }

    // Work one issued to oneself is graded by others: only a level-3 leader
    // grades their own work, and a refused grade leaves the comment's long
    // text alone too.
    void selfAssignedPlanIsGradedByOthers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("staff") << "zhaolei" << false;
        QTest::newRow("level 1") << "chenjing" << false;
        QTest::newRow("level 3") << "zhangwei" << true;
    }
    // The plan carries its own long-text ids, so the comment text is queued before the plan exists
    // and later replaced under its real id; the stored plan and text then show whether the grade
    // was taken.
    void selfAssignedPlanIsGradedByOthers()
    {
        QFETCH(QString, name);
        QFETCH(bool, allowed);
        ServerFixture f;
        f.config.isOnlyUp = true;
        QVERIFY(f.start());
        User u = logIn(f, name);
        QVERIFY(u.c);
        // newPlan's default first of -1 gives IDL = -1 - 4 = -5, so this pending text becomes the
        // plan's comment text once the plan is bound.
        u->send(skUpdateText, longText(-5, 1, 5, 0, QStringLiteral("原评")));
        u->send(skSendPlan, newPlan(u.id, QStringLiteral("自己的"), day(2024, 3, 1), 1));
        QVERIFY(settle({&u}));
        // The issuer is also the recipient, so the new plan arrives to the same client as
        // skSendPlan, already carrying its server-side ids.
        const auto mine = takePlans(u, skSendPlan);
        QCOMPARE(mine.size(), 1);
        const TCBPlan created = mine[0];
        QCOMPARE(created.FromID, u.id);

        // An update with TypeID 2 and Status 2; every row expects Status 2 afterwards, so this
        // step is accepted even where the grade is refused.
        TCBPlan finish = created;
        finish.TypeID = 2;
        finish.Status = 2;
        finish.Quality = -1;
        u->send(skUpdatePlan, finish);
        QVERIFY(settle({&u}));
        // Uses the real IDL and plan id now, replacing the text bound from the pending -5.
        u->send(skUpdateText, longText(created.IDL, 1, 5, created.id, QStringLiteral("自评全文")));
        // Status -1 here leaves the stored status at 2, as checked below; only Quality, Inte and
        // ReText are graded.
        TCBPlan grade = created;
        grade.TypeID = 3;
        grade.Status = -1;
        grade.Quality = 1;
        grade.Inte = 90;
        grade.ReText = QStringLiteral("自评");
        u->send(skUpdatePlan, grade);
        QVERIFY(settle({&u}));

        u->clearPending();
        u->send(skPlanInfo, idOnly(created.id));
        const auto stored = u->waitForRecord<TCBPlan>(skPlanInfo);
        QVERIFY(stored);
        QCOMPARE(stored->Status, 2);
        // A refused grade leaves these at their empty values: 0, 0 and an empty string.
        QCOMPARE(stored->Quality, allowed ? 1 : 0);
        QCOMPARE(stored->Inte, allowed ? 90 : 0);
        QCOMPARE(stored->ReText, allowed ? QStringLiteral("自评") : QString());
        // IDList is a comma-separated id list; the text comes back as skUpdateText.
        TCBTextList ask;
        ask.IDList = QString::number(created.IDL);
        u->send(skTextInfo, ask);
        const auto text = u->waitForRecord<TCBText>(skUpdateText);
        QVERIFY(text);
        QCOMPARE(textOf(*text), allowed ? QStringLiteral("自评全文") : QStringLiteral("原评"));
    }

    void senderIsTheLoggedInUser()
    {
        ServerFixture f;
        QVERIFY(f.start());
        User a = logIn(f, QStringLiteral("liuyang"));
        User b = logIn(f, QStringLiteral("chenjing"));
        User worker = logIn(f, QStringLiteral("yangmin"));
        QVERIFY(a.c && b.c && worker.c);
        // Both clients count provisional ids from -1; b even claims to be a.
        a->send(skUpdateText, longText(-1, 1, 1, 0, QStringLiteral("甲的计划")));
        TCBText spoofed = longText(-1, 1, 1, 0, QStringLiteral("乙的计划"));
        spoofed.fromID = a.id;
        b->send(skUpdateText, spoofed);
        // Settling both clients stores both pending -1 texts before either plan is sent.
        QVERIFY(settle({&a, &b}));
        TCBPlan fromB = newPlan(worker.id, QStringLiteral("乙"), day(2024, 3, 1), 1);
        fromB.FromID = a.id;
        b->send(skSendPlan, fromB);
        // Settling b alone first makes b's plan reach the worker before a's, which got[0] relies
        // on.
        QVERIFY(settle({&b}));
        a->send(skSendPlan, newPlan(worker.id, QStringLiteral("甲"), day(2024, 3, 1), 1));
        QVERIFY(settle({&a, &worker}));
        const auto got = takePlans(worker, skSendPlan);
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[0].Title, QStringLiteral("乙"));
        // b claimed a.id as FromID, but the stored sender is b, the logged-in user.
        QCOMPARE(got[0].FromID, b.id);
        QCOMPARE(got[1].FromID, a.id);
        for (const TCBPlan &p : got) {
            TCBTextList ask;
            ask.IDList = QString::number(p.IDP);
            worker->send(skTextInfo, ask);
            const auto t = worker->waitForRecord<TCBText>(skUpdateText);
            QVERIFY(t);
            QCOMPARE(t->PID, p.id);
            QCOMPARE(t->fromID, p.FromID);
            QCOMPARE(textOf(*t), p.Title == QStringLiteral("乙") ? QStringLiteral("乙的计划")
                                                                 : QStringLiteral("甲的计划"));
        }
        // a's pending text serves a's next plan only; after a's next login
        // it is gone.
        a->disconnectNow();
        // A fresh login of the same user; the new plan's IDP -1 no longer finds a's earlier
        // pending text.
        User a2 = logIn(f, QStringLiteral("liuyang"));
        QVERIFY(a2.c);
        a2->send(skSendPlan, newPlan(worker.id, QStringLiteral("甲二"), day(2024, 3, 1), 1));
        QVERIFY(settle({&a2, &worker}));
        const auto third = takePlans(worker, skSendPlan);
        QCOMPARE(third.size(), 1);
        TCBTextList ask;
        ask.IDList = QString::number(third[0].IDP);
        worker->send(skTextInfo, ask);
        // Settling instead of waiting for a record, because the expected answer is no skUpdateText
        // at all.
        QVERIFY(settle({&worker}));
        QCOMPARE(countKind(worker, skUpdateText), 0);
    }

    // Each row is a packet kind and the id put into its record; 999 names no plan or text, and 0
    // and -1 are tried for updates.
    void idsThatNameNothingChangeNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("id");
        QTest::newRow("open") << int(skPlanInfo) << 999;
        QTest::newRow("update") << int(skUpdatePlan) << 999;
        QTest::newRow("update, id 0") << int(skUpdatePlan) << 0;
        QTest::newRow("update, negative id") << int(skUpdatePlan) << -1;
        QTest::newRow("delete") << int(skDelPlan) << 999;
        QTest::newRow("text of no item") << int(skUpdateText) << 999;
        QTest::newRow("text of another item") << int(skUpdateText) << 1;
        QTest::newRow("texts asked") << int(skTextInfo) << 999;
        QTest::newRow("handover to nobody") << int(skMove) << 999;
    }
    void idsThatNameNothingChangeNothing()
    {
        QFETCH(int, kind);
        QFETCH(int, id);
        ServerFixture f;
        QVERIFY(f.start());
        User issuer = logIn(f, QStringLiteral("liuyang"));
        User worker = logIn(f, QStringLiteral("yangmin"));
        QVERIFY(issuer.c && worker.c);
        issuer->send(skUpdateText, longText(-1, 1, 1, 0, QStringLiteral("原文")));
        issuer->send(skSendPlan, newPlan(worker.id, QStringLiteral("真的"), day(2024, 3, 1), 1));
        QVERIFY(settle({&issuer, &worker}));
        const auto real = takePlans(worker, skSendPlan);
        QCOMPARE(real.size(), 1);
        issuer->clearPending();

        // A copy of the real plan under the chosen id, with Status 2; the final check expects
        // Status 0, which an update landing on the real plan would change.
        TCBPlan p = real[0];
        p.id = id;
        p.TypeID = 2;
        p.Status = 2;
        switch (kind) {
        case skUpdateText: {
            // id 1 is a stored text, but of the plan named, not of plan 999.
            TCBText t = longText(id == 1 ? real[0].IDP : id, 1, 1, 999, QStringLiteral("篡改"));
            worker->send(skUpdateText, t);
            break;
        }
        case skTextInfo: {
            TCBTextList ask;
            // Mixes an unknown id, a negative one, a non-number, an empty entry and zero.
            ask.IDList = QStringLiteral("999,-1,abc,,0");
            worker->send(skTextInfo, ask);
            break;
        }
        case skMove: {
            // Hands the worker's items over to a user id that names nobody.
            TCBMove m;
            m.FromID = worker.id;
            m.ToID = id;
            m.TypeID = 0;
            worker->send(skMove, m);
            break;
        }
        default:
            // The remaining kinds carry the plan record itself.
            worker->send(quint8(kind), p);
        }
        QVERIFY(settle({&worker, &issuer}));
        // Only skStateChanged may arrive, as logins and departures of other users produce it; any
        // answer to the bad packet fails the row.
        for (const Received &r : worker->pending() + issuer->pending())
            QVERIFY2(r.kind == skStateChanged, qPrintable(QStringLiteral("unexpected kind %1").arg(r.kind)));
        // The plan and its text are as they were; the connection lives on.
        worker->clearPending();
        worker->send(skPlanInfo, idOnly(real[0].id));
        const auto after = worker->waitForRecord<TCBPlan>(skPlanInfo);
        QVERIFY(after);
        QCOMPARE(after->Status, 0);
        QCOMPARE(after->ToID, worker.id);
        TCBTextList ask;
        ask.IDList = QString::number(real[0].IDP);
        worker->send(skTextInfo, ask);
        const auto text = worker->waitForRecord<TCBText>(skUpdateText);
        QVERIFY(text);
        QCOMPARE(textOf(*text), QStringLiteral("原文"));
    }
};

// Runs each private slot as a test, each _data slot feeding rows to its namesake, without a GUI
// application.
QTEST_GUILESS_MAIN(TestPlansTrust)
#include "test_plans_trust.moc"
