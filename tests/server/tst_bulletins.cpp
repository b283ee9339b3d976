// Bulletins: each audience reaches exactly the right users, online and at
// login; publishing rights; only the publisher changes or deletes; expiry
// after the days of validity, at login and for those online; queries with
// known answers.
#include "itemsfixture.h"

#include "protocol/daynumber.h"

using namespace tavik;
using namespace tavik::test;

namespace {

// The seven users that audience and rightsChangeAndDelete log in; every expected list in
// audience_data is a subset of them, written in alphabetical order like the sorted results it is
// compared with.
const QStringList people{QStringLiteral("wangfang"), QStringLiteral("lina"),    QStringLiteral("chenjing"),
                         QStringLiteral("yangmin"),  QStringLiteral("zhoujie"), QStringLiteral("wuxia"),
                         QStringLiteral("zhangwei")};

// Builds a bulletin from wangfang's side with a fixed hint date and seven days of validity. The id
// is not set here, so sending the record publishes a new bulletin; callers set id themselves to
// change or delete an existing one.
TCBBoardMSG bulletin(const QString &title, qint32 audience, const QString &toList = {})
{
    TCBBoardMSG b;
    b.Title = title;
    b.Content = QStringLiteral("公告内容 ") + title;
    b.Length = 30;
    // WhoName is the responsible person that the whoName filter of a query matches; for example,
    // queries matches "吴" against 吴霞.
    b.WhoName = QStringLiteral("王芳");
    b.HintDate = daynumber::fromDateTime(QDateTime(QDate(2026, 3, 4), QTime(9, 0)));
    // TypeID is the audience: 0 is everybody, 1 is the persons in ToList and 3 is the departments
    // in ToList, as the rows of audience_data show.
    b.TypeID = audience;
    b.ToList = toList;
    b.theWeek = -1;
    // theDay is the number of days the bulletin stays valid; audience checks that it comes back as
    // 7, while expiry and withdrawnWhenItEnds overwrite it.
    b.theDay = 7;
    return b;
}

// Empties the queue of each named client, so anything else waiting there is discarded, and lists
// the names that got a packet of this kind for this bulletin id. A client that got two such
// packets appears twice, which makes the comparison fail.
QStringList whoGot(Online &on, const QStringList &names, quint8 kind, qint32 id)
{
    QStringList out;
    for (const QString &n : names) {
        for (const Received &r : drain(on[n])) {
            // The size check keeps as<TCBBoardSub>() from reading an id out of a record shorter
            // than one qint32.
            if (r.kind == kind && r.record.size() >= 4 && r.as<TCBBoardSub>().id == id)
                out << n;
        }
    }
    // Sorting makes the result independent of the order in which the clients are drained.
    return sorted(out);
}

// Replaces names in a text like "lina,zhoujie" by ",3,9,".
QString idList(ServerFixture &f, const QString &names, bool departments)
{
    // Every id is both preceded and followed by a comma, so "lina,zhoujie" with ids 3 and 9 gives
    // ",3,9,"; no names at all give a lone ",".
    QString out = QStringLiteral(",");
    // Empty pieces are skipped, so an empty list or a doubled comma adds no id.
    for (const QString &n : names.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        qint32 id = 0;
        if (departments) {
            // Looks the department up by name in the running server's directory. With no match the
            // id stays 0, and if a name is repeated the last match wins.
            for (const auto &d : f.server->directory().departments()) {
                if (d.name == n)
                    id = d.id;
            }
        } else {
            id = f.idOf(n);
        }
        out += QString::number(id) + QLatin1Char(',');
    }
    return out;
}

} // namespace

// Each test starts its own ServerFixture and reaches the server only through logged-in test
// clients, apart from direct database updates that age bulletins.
class TestBulletins : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the audience, its list as names (department names for audience 3) and every
    // user who must receive the bulletin, the publisher wangfang included. Audience 0 ignores the
    // list, and audience 1 with an empty list still reaches the publisher.
    void audience_data()
    {
        QTest::addColumn<int>("audience");
        QTest::addColumn<QString>("toList"); // names; departments for audience 3
        QTest::addColumn<QString>("expected");
        QTest::newRow("everybody") << 0 << ""
                                   << "chenjing lina wangfang wuxia yangmin zhangwei zhoujie";
        QTest::newRow("everybody, a list means nothing")
            << 0 << "lina"
            << "chenjing lina wangfang wuxia yangmin zhangwei zhoujie";
        QTest::newRow("departments") << 3 << "开发组,销售部"
                                     << "chenjing wangfang wuxia yangmin";
        QTest::newRow("persons") << 1 << "lina,zhoujie"
                                 << "lina wangfang zhoujie";
        QTest::newRow("persons, none chosen: the publisher alone") << 1 << ""
                                                                   << "wangfang";
    }
    // Publishes one bulletin from wangfang while all seven users are online. It then checks three
    // ways of reaching it: the push to those online, the list sent at a fresh login, and opening
    // the full text by id.
    void audience()
    {
        QFETCH(int, audience);
        QFETCH(QString, toList);
        QFETCH(QString, expected);
        ServerFixture f;
        QVERIFY(f.start());
        Online on(f);
        for (const QString &n : people)
            QVERIFY(on.add(n));
        on.settle();

        // audience == 3 makes idList turn the names into department ids instead of user ids.
        TCBBoardMSG b = bulletin(QStringLiteral("通知"), audience, idList(f, toList, audience == 3));
        // The publisher is the logged-in user whatever the record names.
        b.FromID = f.idOf(QStringLiteral("lina"));
        b.FromName = QStringLiteral("lina");
        on[QStringLiteral("wangfang")].send(skSendBoardMsg, b);
        // The publisher's own copy carries the id the server gave the bulletin. It also shows that
        // the server put the sender's id and name in place of lina's.
        const auto mine = on[QStringLiteral("wangfang")].waitForRecord<TCBBoardSub>(skBoardMSG);
        QVERIFY(mine);
        QCOMPARE(mine->FromID, f.idOf(QStringLiteral("wangfang")));
        QCOMPARE(mine->FromName, QStringLiteral("wangfang"));
        QCOMPARE(mine->theDay, 7);
        QStringList others = splitNames(expected);
        // waitForRecord already took wangfang's copy, so only the other users' pushes remain to
        // compare. whoGot also empties every queue before the login round.
        others.removeAll(QStringLiteral("wangfang"));
        QCOMPARE(whoGot(on, people, skBoardMSG, mine->id), others);

        // The same users at their next login, and only they may open it.
        QStringList atLogin, opened;
        for (const QString &n : people) {
            // Dropping the client and adding it again makes a fresh login; atLogin collects the
            // bulletin list that this login pushes.
            on.clients.erase(n);
            QVERIFY(on.add(n));
            for (const auto &s : taken<TCBBoardSub>(on[n], skBoardMSG)) {
                if (s.id == mine->id)
                    atLogin << n;
            }
            TCBBoardSub ask;
            ask.id = mine->id;
            // An empty answer to skBoardInfo counts as refused; any answer that does arrive must
            // carry the content exactly as sent.
            on[n].send(skBoardInfo, ask);
            const auto full = taken<TCBBoardMSG>(on[n], skBoardInfo);
            if (!full.isEmpty()) {
                QCOMPARE(full.first().Content, b.Content);
                opened << n;
            }
        }
        QCOMPARE(sorted(atLogin), splitNames(expected));
        // The leader may open any bulletin (it is within reach of level 3).
        QStringList mayOpen = splitNames(expected) << QStringLiteral("zhangwei");
        mayOpen.removeDuplicates();
        QCOMPARE(sorted(opened), sorted(mayOpen));
    }

    // Checks three things: a user without the right publishes nothing, only the publisher can
    // change or delete a bulletin, and a change of receivers sends the right packets to the right
    // users.
    void rightsChangeAndDelete()
    {
        ServerFixture f;
        QVERIFY(f.start());
        Online on(f);
        for (const QString &n : people)
            QVERIFY(on.add(n));
        on.settle();

        // lina has no publishing right.
        on[QStringLiteral("lina")].send(skSendBoardMsg, bulletin(QStringLiteral("mine"), 0));
        for (const QString &n : people)
            QVERIFY(taken<TCBBoardSub>(on[n], skBoardMSG).isEmpty());
        QList<server::BulletinRow> stored;
        QVERIFY(f.storage->bulletins().all(&stored));
        QVERIFY(stored.isEmpty());

        TestClient &publisher = on[QStringLiteral("wangfang")];
        publisher.send(skSendBoardMsg,
                       bulletin(QStringLiteral("v1"), 1, idList(f, QStringLiteral("lina,zhoujie"), false)));
        const auto sub = publisher.waitForRecord<TCBBoardSub>(skBoardMSG);
        QVERIFY(sub);
        on.settle();

        // Another publisher cannot change or delete it; an unknown id changes nothing.
        TCBBoardMSG foreign = bulletin(QStringLiteral("hijacked"), 0);
        foreign.id = sub->id;
        on[QStringLiteral("wuxia")].send(skSendBoardMsg, foreign);
        on[QStringLiteral("wuxia")].send(skDelBoard, foreign);
        foreign.id = sub->id + 100;
        publisher.send(skDelBoard, foreign);
        QCOMPARE(whoGot(on, people, skDelBoard, sub->id), QStringList());

        // The publisher moves it to another person: the old receivers lose it,
        // the new one and the publisher get the new version.
        TCBBoardMSG changed =
            bulletin(QStringLiteral("v2"), 1, idList(f, QStringLiteral("yangmin,zhoujie"), false));
        changed.id = sub->id;
        publisher.send(skSendBoardMsg, changed);
        QStringList removed, added;
        for (const QString &n : people) {
            const auto packets = drain(on[n]);
            // Deletions arrive as whole TCBBoardMSG records, new versions as TCBBoardSub.
            if (!ofKind<TCBBoardMSG>(packets, skDelBoard).isEmpty())
                removed << n;
            for (const auto &s : ofKind<TCBBoardSub>(packets, skBoardMSG)) {
                QCOMPARE(s.Title, QStringLiteral("v2"));
                QCOMPARE(s.id, sub->id);
                added << n;
            }
        }
        QCOMPARE(sorted(removed), splitNames(QStringLiteral("lina wangfang zhoujie")));
        QCOMPARE(sorted(added), splitNames(QStringLiteral("wangfang yangmin zhoujie")));

        // Deleted by the publisher.
        publisher.send(skDelBoard, changed);
        QCOMPARE(whoGot(on, people, skDelBoard, sub->id),
                 splitNames(QStringLiteral("wangfang yangmin zhoujie")));
    }

    // Each row pairs the days of validity with the bulletin's age in days. A reader must still get
    // the bulletin while it is younger than its days, and 0 days behaves like 1, so at 0 days a
    // bulletin 0.5 days old is valid and one 1.5 days old is not.
    void expiry_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<double>("ageDays");
        QTest::addColumn<bool>("valid");
        QTest::newRow("7 days, 6.9 old") << 7 << 6.9 << true;
        QTest::newRow("7 days, 7.1 old") << 7 << 7.1 << false;
        QTest::newRow("1 day, fresh") << 1 << 0.0 << true;
        QTest::newRow("0 days counts as 1") << 0 << 0.5 << true;
        QTest::newRow("0 days counts as 1, past it") << 0 << 1.5 << false;
    }
    // Publishes to everybody, ages the bulletin by moving its create_date back, then has lina log
    // in; lina gets it at login only while it is valid. For the row "7 days, 7.1 old", create_date
    // moves back 7.1 days and lina gets nothing.
    void expiry()
    {
        QFETCH(int, days);
        QFETCH(double, ageDays);
        QFETCH(bool, valid);
        ServerFixture f;
        QVERIFY(f.start());
        auto publisher = loggedIn(f, QStringLiteral("wangfang"));
        QVERIFY(publisher);
        TCBBoardMSG b = bulletin(QStringLiteral("限时"), 0);
        b.theDay = days;
        publisher->send(skSendBoardMsg, b);
        const auto sub = publisher->waitForRecord<TCBBoardSub>(skBoardMSG);
        QVERIFY(sub);
        // Age it in the database.
        QSqlQuery q = f.storage->database().query();
        // The statement has no WHERE clause, but the one bulletin published here is the only row
        // it ages. create_date is a day number, so subtracting 0.5 ages it by twelve hours.
        QVERIFY(f.storage->database().exec(
            q, QStringLiteral("UPDATE bulletins SET create_date = create_date - ?"), {ageDays}));
        auto reader = loggedIn(f, QStringLiteral("lina"));
        QVERIFY(reader);
        const auto got = taken<TCBBoardSub>(*reader, skBoardMSG);
        QCOMPARE(got.size(), valid ? 1 : 0);
    }

    // Each row gives the audience, its list and everybody who must be told when a bulletin ends,
    // out of wangfang, lina and zhoujie, who are online; the publisher is in both rows.
    void withdrawnWhenItEnds_data()
    {
        QTest::addColumn<int>("audience");
        QTest::addColumn<QString>("toList"); // names
        QTest::addColumn<QString>("withdrawn");
        QTest::newRow("everybody") << 0 << ""
                                   << "lina wangfang zhoujie";
        QTest::newRow("persons") << 1 << "lina"
                                 << "lina wangfang";
    }
    // Publishes two bulletins to the same audience, then makes each one end in turn. It checks
    // that the server's periodic sweep withdraws each from those online exactly once, and that
    // neither comes back at a later login.
    void withdrawnWhenItEnds()
    {
        QFETCH(int, audience);
        QFETCH(QString, toList);
        QFETCH(QString, withdrawn);
        ServerFixture f;
        // A 20 ms sweep period lets the withdrawal arrive within the test's waits.
        f.config.bulletinSweepMs = 20;
        QVERIFY(f.start());
        const QStringList online{QStringLiteral("wangfang"), QStringLiteral("lina"),
                                 QStringLiteral("zhoujie")};
        Online on(f);
        for (const QString &n : online)
            QVERIFY(on.add(n));
        on.settle();
        TestClient &publisher = on[QStringLiteral("wangfang")];
        TCBBoardMSG b = bulletin(QStringLiteral("到期"), audience, idList(f, toList, false));
        b.theDay = 3;
        publisher.send(skSendBoardMsg, b);
        const auto ending = publisher.waitForRecord<TCBBoardSub>(skBoardMSG);
        QVERIFY(ending);
        publisher.send(skSendBoardMsg, bulletin(QStringLiteral("有效"), audience, idList(f, toList, false)));
        const auto lasting = publisher.waitForRecord<TCBBoardSub>(skBoardMSG);
        QVERIFY(lasting);
        on.settle();

        // Their days end one after the other, in a moment: each is taken
        // off the lists of its receivers once, the other one staying.
        for (const qint32 id : {ending->id, lasting->id}) {
            // end is 100 ms from now, as a day number. Setting create_date to end minus the_day
            // makes create_date + the_day equal end, so validity runs out at that moment; for the
            // ending bulletin, with the_day 3, create_date becomes end - 3.
            const double end = daynumber::fromDateTime(QDateTime::currentDateTime().addMSecs(100));
            QSqlQuery q = f.storage->database().query();
            QVERIFY(f.storage->database().exec(
                q, QStringLiteral("UPDATE bulletins SET create_date = ? - the_day WHERE id = ?"), {end, id}));
            // The publisher's deletion must name this id, because the bulletin not yet moved stays
            // until its own turn comes next.
            const auto mine = publisher.waitForRecord<TCBBoardMSG>(skDelBoard);
            QVERIFY(mine);
            QCOMPARE(mine->id, id);
            // waitForRecord already took wangfang's deletion, so wangfang is counted up front; a
            // second deletion to anybody, wangfang included, would show as a duplicate name.
            QStringList got{QStringLiteral("wangfang")};
            for (const QString &n : online) {
                for (const auto &g : taken<TCBBoardMSG>(on[n], skDelBoard)) {
                    QCOMPARE(g.id, id);
                    got << n;
                }
            }
            QCOMPARE(sorted(got), splitNames(withdrawn));
        }
        // Nobody gets them at login any more.
        on.clients.erase(QStringLiteral("lina"));
        QVERIFY(on.add(QStringLiteral("lina")));
        QVERIFY(taken<TCBBoardSub>(on[QStringLiteral("lina")], skBoardMSG).isEmpty());
    }

    // Each row gives the asker, the filters and the titles expected; an empty string or an invalid
    // date leaves that filter unset. lina is staff, wuxia also sees the 销售部 bulletin (the row "own
    // department's too"), and zhangwei sees all.
    void queries_data()
    {
        QTest::addColumn<QString>("asker");
        QTest::addColumn<QString>("fromName");
        QTest::addColumn<QString>("whoName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("expected");
        const QDate none;
        // w-all (wangfang, everybody, hint 3-1), w-sales (wangfang to 销售部, 3-2),
        // u-lina (wuxia to lina, 3-3), z-all (zhangwei, everybody, 3-4).
        QTest::newRow("staff: published or received") << "lina"
                                                      << ""
                                                      << ""
                                                      << "" << none << none << "u-lina w-all z-all";
        QTest::newRow("level 2: own department's too") << "wuxia"
                                                       << ""
                                                       << ""
                                                       << "" << none << none << "u-lina w-all w-sales z-all";
        QTest::newRow("level 3: all") << "zhangwei"
                                      << ""
                                      << ""
                                      << "" << none << none << "u-lina w-all w-sales z-all";
        QTest::newRow("publisher") << "zhangwei"
                                   << "wang"
                                   << ""
                                   << "" << none << none << "w-all w-sales";
        QTest::newRow("responsible person") << "zhangwei"
                                            << ""
                                            << "吴"
                                            << "" << none << none << "u-lina";
        QTest::newRow("text in the title or the content") << "zhangwei"
                                                          << ""
                                                          << ""
                                                          << "内容 z" << none << none << "z-all";
        // Every hint falls at 15:30 on its day, so a range from 3-2 to 3-3 must take both days
        // whole.
        QTest::newRow("whole days") << "zhangwei"
                                    << ""
                                    << ""
                                    << "" << QDate(2026, 3, 2) << QDate(2026, 3, 3) << "u-lina w-sales";
    }
    // Publishes the four fixture bulletins, each from its own publisher's login. It then sends the
    // asker's TCBBoardCon and compares the titles in the numbered answers.
    void queries()
    {
        QFETCH(QString, asker);
        QFETCH(QString, fromName);
        QFETCH(QString, whoName);
        QFETCH(QString, text);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, expected);
        ServerFixture f;
        QVERIFY(f.start());
        struct Item
        {
            const char *publisher, *title;
            int audience;
            const char16_t *toList; // names
            int day;
            const char16_t *who;
        };
        // day is the day of March 2026 used for the hint date; toList holds department names for
        // audience 3 and person names otherwise, matching how idList is called below.
        const Item fixture[] = {
            {"wangfang", "w-all", 0, u"", 1, u"王芳"},
            {"wangfang", "w-sales", 3, u"销售部", 2, u"王芳"},
            {"wuxia", "u-lina", 1, u"lina", 3, u"吴霞"},
            {"zhangwei", "z-all", 0, u"", 4, u"张伟"},
        };
        for (const Item &i : fixture) {
            auto c = loggedIn(f, QString::fromLatin1(i.publisher));
            QVERIFY(c);
            TCBBoardMSG b = bulletin(QString::fromLatin1(i.title), i.audience,
                                     idList(f, QString::fromUtf16(i.toList), i.audience == 3));
            b.WhoName = QString::fromUtf16(i.who);
            // 15:30 on the day: a whole-day range still takes it.
            b.HintDate = daynumber::fromDateTime(QDateTime(QDate(2026, 3, i.day), QTime(15, 30)));
            c->send(skSendBoardMsg, b);
            // Waiting for the publisher's own copy makes sure each bulletin exists before the next
            // login and before the query.
            QVERIFY(c->waitFor(skBoardMSG));
        }
        auto c = loggedIn(f, asker);
        QVERIFY(c);
        // Drops whatever the asker's login pushed, so only the query's answers remain to be read.
        drain(*c);
        TCBBoardCon q;
        q.FromName = fromName;
        q.WhoName = whoName;
        q.Title = text;
        // A BeginDate1 of -1 asks for no date range; otherwise both bounds are the day numbers of
        // the dates at midnight, and the whole-days row expects the end day to be taken in full.
        q.BeginDate1 = -1;
        if (from.isValid()) {
            q.BeginDate1 = daynumber::fromDate(from);
            q.BeginDate2 = daynumber::fromDate(to);
        }
        c->send(skBoardCon, q);
        // answerTitles yields nothing unless the answers are numbered 1 to Count, as the message
        // below says.
        const auto titles = answerTitles(*c, skQueryBoard, &TCBSendQuryBoard::CBBoardSub);
        QVERIFY2(titles, "the answers are not numbered 1 to Count");
        QCOMPARE(sorted(*titles), splitNames(expected));
    }
};

QTEST_GUILESS_MAIN(TestBulletins)
#include "tst_bulletins.moc"
