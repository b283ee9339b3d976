// Work reports: the default superior, review by a leader, changes and
// deletion only while unscored, who may open a report, spoofed authors, the
// reports at login, and queries with known answers.
#include "itemsfixture.h"

#include "protocol/daynumber.h"

using namespace tavik;
using namespace tavik::test;

namespace {

TCBLog report(const QString &title, qint32 typeId = 0, QDate date = QDate(2026, 3, 4))
{
    TCBLog l;
    l.Title = title;
    l.Content = QStringLiteral("内容 of ") + title;
    l.Length = 20;
    l.SumUp = QStringLiteral("总结");
    l.NextStep = QStringLiteral("下一步");
    l.TypeID = typeId;
    l.LogDate = daynumber::fromDate(date);
    return l;
}

// Sends a report and returns the server's summary of it as the author sees it.
std::optional<TCBLogSub> sendReport(TestClient &c, const TCBLog &l)
{
    c.send(skLog, l);
    return c.waitForRecord<TCBLogSub>(skLog);
}

std::optional<TCBLog> info(TestClient &c, qint32 id)
{
    TCBLog ask;
    ask.Logid = id;
    c.send(skLogInfo, ask);
    const auto all = drain(c);
    const auto got = ofKind<TCBLog>(all, skLogInfo);
    if (got.isEmpty())
        return std::nullopt;
    return got.first();
}

} // namespace

class TestReports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultSuperior_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("superior"); // empty: nobody above
        QTest::newRow("staff: the leader of the own group") << "yangmin"
                                                            << "chenjing";
        QTest::newRow("group leader: the department above") << "chenjing"
                                                            << "liuyang";
        QTest::newRow("department head: the top") << "liuyang"
                                                  << "zhangwei";
        QTest::newRow("staff of a department") << "lina"
                                               << "wangfang";
        QTest::newRow("the top has nobody above") << "zhangwei"
                                                  << "";
    }
    void defaultSuperior()
    {
        QFETCH(QString, author);
        QFETCH(QString, superior);
        ServerFixture f;
        QVERIFY(f.start());
        Online on{f};
        QVERIFY(on.add(author));
        if (!superior.isEmpty())
            QVERIFY(on.add(superior));
        on.settle();

        TCBLog l = report(QStringLiteral("D-20260304"));
        // Without seltype the named recipient and the author fields mean nothing.
        l.ToID = f.idOf(QStringLiteral("sunli"));
        l.UserID = f.idOf(QStringLiteral("zhaolei"));
        l.UserName = QStringLiteral("zhaolei");
        l.DeptID = 999;
        const auto sub = sendReport(on[author], l);
        QVERIFY(sub);
        QCOMPARE(sub->UserID, f.idOf(author));
        QCOMPARE(sub->UserName, author);
        QCOMPARE(sub->ToID, superior.isEmpty() ? 0 : f.idOf(superior));
        QCOMPARE(sub->DeptID, f.server->directory().account(f.idOf(author))->branchId);
        QVERIFY(sub->Logid > 0);
        QCOMPARE(sub->WeekSeq, 10); // 2026-03-04 lies in ISO week 10
        if (!superior.isEmpty()) {
            const auto got = taken<TCBLogSub>(on[superior], skLog);
            QCOMPARE(got.size(), 1);
            QCOMPARE(got.first().Logid, sub->Logid);
        }
    }

    void chosenRecipient()
    {
        ServerFixture f;
        QVERIFY(f.start());
        Online on{f};
        for (const char *n : {"yangmin", "chenjing", "wuxia"})
            QVERIFY(on.add(QString::fromLatin1(n)));
        on.settle();
        TCBLog l = report(QStringLiteral("W-202610"), 1);
        l.seltype = true;
        l.ToID = f.idOf(QStringLiteral("wuxia"));
        const auto sub = sendReport(on[QStringLiteral("yangmin")], l);
        QVERIFY(sub);
        QCOMPARE(sub->ToID, f.idOf(QStringLiteral("wuxia")));
        QCOMPARE(taken<TCBLogSub>(on[QStringLiteral("wuxia")], skLog).size(), 1);
        QCOMPARE(taken<TCBLogSub>(on[QStringLiteral("chenjing")], skLog).size(), 0);

        // A chosen recipient who does not exist falls back to the default superior.
        l.ToID = 4711;
        const auto fallback = sendReport(on[QStringLiteral("yangmin")], l);
        QVERIFY(fallback);
        QCOMPARE(fallback->ToID, f.idOf(QStringLiteral("chenjing")));
    }

    void reviewChangeAndDelete()
    {
        ServerFixture f;
        QVERIFY(f.start());
        Online on{f};
        for (const char *n : {"yangmin", "chenjing", "zhangwei", "zhaolei"})
            QVERIFY(on.add(QString::fromLatin1(n)));
        on.settle();
        TestClient &author = on[QStringLiteral("yangmin")];
        const auto sub = sendReport(author, report(QStringLiteral("first")));
        QVERIFY(sub);
        const qint32 id = sub->Logid;
        on.settle();

        // Somebody else's change or deletion, and a review below level 3, change nothing.
        TCBLog other = report(QStringLiteral("hijacked"));
        other.Logid = id;
        on[QStringLiteral("zhaolei")].send(skLog, other);
        on[QStringLiteral("zhaolei")].send(skDelLog, other);
        other.ReText = QStringLiteral("好");
        other.Inte = 5;
        on[QStringLiteral("chenjing")].send(skUpdateLog, other);
        // A review naming no report changes nothing either.
        TCBLog none = other;
        none.Logid = id + 100;
        on[QStringLiteral("zhangwei")].send(skUpdateLog, none);
        on.settle();
        auto stored = info(author, id);
        QVERIFY(stored);
        QCOMPARE(stored->Title, QStringLiteral("first"));
        QCOMPARE(stored->Inte, 0);
        QCOMPARE(stored->ReText, QString());

        // The author changes it while it is unscored.
        TCBLog edit = report(QStringLiteral("first, revised"));
        edit.Logid = id;
        const auto revised = sendReport(author, edit);
        QVERIFY(revised);
        QCOMPARE(revised->Logid, id);
        QCOMPARE(revised->Title, QStringLiteral("first, revised"));
        QCOMPARE(taken<TCBLogSub>(on[QStringLiteral("chenjing")], skLog).size(), 1);

        // A review needs a comment and a score.
        TCBLog review;
        review.Logid = id;
        review.Inte = 0;
        review.ReText = QStringLiteral("看过");
        on[QStringLiteral("zhangwei")].send(skUpdateLog, review);
        QCOMPARE(info(author, id)->Inte, 0);

        // The leader reviews: author, recipient and reviewer hear of it.
        review.Inte = 8;
        review.SayName = QStringLiteral("somebody");
        review.Title = QStringLiteral("reviewer's title is ignored");
        on[QStringLiteral("zhangwei")].send(skUpdateLog, review);
        for (const char *n : {"yangmin", "chenjing", "zhangwei"}) {
            const auto got = taken<TCBLogSub>(on[QString::fromLatin1(n)], skLog);
            QCOMPARE(got.size(), 1);
            QCOMPARE(got.first().Inte, 8);
            QCOMPARE(got.first().SayName, QStringLiteral("zhangwei"));
            QCOMPARE(got.first().Title, QStringLiteral("first, revised"));
        }
        QVERIFY(taken<TCBLogSub>(on[QStringLiteral("zhaolei")], skLog).isEmpty());
        stored = info(author, id);
        QCOMPARE(stored->ReText, QStringLiteral("看过"));

        // Scored: the author can neither change nor delete it.
        author.send(skLog, edit);
        TCBLog del;
        del.Logid = id;
        author.send(skDelLog, del);
        const auto after = drain(author);
        QVERIFY(ofKind<TCBLogSub>(after, skLog).isEmpty());
        QVERIFY(ofKind<TCBLog>(after, skDelLog).isEmpty());
        QVERIFY(info(author, id));

        // An unscored report is deleted by its author; author and recipient are told.
        const auto second = sendReport(author, report(QStringLiteral("second")));
        QVERIFY(second);
        on.settle();
        del.Logid = second->Logid;
        author.send(skDelLog, del);
        for (const char *n : {"yangmin", "chenjing"}) {
            const auto gone = taken<TCBLog>(on[QString::fromLatin1(n)], skDelLog);
            QCOMPARE(gone.size(), 1);
            QCOMPARE(gone.first().Logid, second->Logid);
        }
        QVERIFY(!info(author, second->Logid));

        // At login: the reports by and to the user.
        TestClient &recipient = on[QStringLiteral("chenjing")];
        recipient.disconnectNow();
        on.clients.erase(QStringLiteral("chenjing"));
        QVERIFY(on.add(QStringLiteral("chenjing")));
        const auto atLogin = taken<TCBLogSub>(on[QStringLiteral("chenjing")], skLog);
        QCOMPARE(atLogin.size(), 1);
        QCOMPARE(atLogin.first().Logid, id);
        QCOMPARE(atLogin.first().Inte, 8);
    }

    void contentTextIsBoundToTheReport()
    {
        ServerFixture f;
        QVERIFY(f.start());
        auto author = loggedIn(f, QStringLiteral("yangmin"));
        auto boss = loggedIn(f, QStringLiteral("chenjing"));
        auto outsider = loggedIn(f, QStringLiteral("lina"));
        QVERIFY(author && boss && outsider);
        // The full text goes first under the report's provisional id.
        TCBText t;
        t.id = -1;
        t.TypeID = 2;
        t.Seq = 1;
        t.Content = QByteArray(1800, 'x');
        t.Length = 1800;
        author->send(skUpdateText, t);
        TCBLog l = report(QStringLiteral("long"));
        l.IDC = -1;
        const auto sub = sendReport(*author, l);
        QVERIFY(sub);
        const auto full = info(*author, sub->Logid);
        QVERIFY(full);
        QVERIFY(full->IDC > 0);

        auto texts = [&](TestClient &c) {
            TCBTextList ask;
            ask.IDList = QString::number(full->IDC);
            c.send(skTextInfo, ask);
            return taken<TCBText>(c, skUpdateText);
        };
        // An outsider can neither read nor replace it.
        QVERIFY(texts(*outsider).isEmpty());
        TCBText forged = t;
        forged.id = full->IDC;
        forged.PID = sub->Logid;
        forged.Content = QByteArray(10, 'y');
        forged.Length = 10;
        outsider->send(skUpdateText, forged);
        for (TestClient *c : {author.get(), boss.get()}) {
            const auto got = texts(*c);
            QCOMPARE(got.size(), 1);
            QCOMPARE(got.first().PID, sub->Logid);
            QCOMPARE(got.first().TypeID, 2);
            QCOMPARE(got.first().Content, t.Content);
        }
        // Deleting the report deletes its text.
        TCBLog del;
        del.Logid = sub->Logid;
        author->send(skDelLog, del);
        QVERIFY(author->waitFor(skDelLog));
        QVERIFY(texts(*author).isEmpty());
    }

    void whoMayOpen_data()
    {
        QTest::addColumn<QString>("asker");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("author") << "yangmin" << true;
        QTest::newRow("recipient") << "chenjing" << true;
        QTest::newRow("colleague, staff") << "zhaolei" << false;
        QTest::newRow("level 1 of another group") << "huangqiang" << false;
        QTest::newRow("level 2 above the author") << "liuyang" << true;
        QTest::newRow("level 2 of another department") << "wangfang" << false;
        QTest::newRow("level 3") << "zhangwei" << true;
    }
    void whoMayOpen()
    {
        QFETCH(QString, asker);
        QFETCH(bool, allowed);
        ServerFixture f;
        QVERIFY(f.start());
        auto author = loggedIn(f, QStringLiteral("yangmin"));
        QVERIFY(author);
        const auto sub = sendReport(*author, report(QStringLiteral("private")));
        QVERIFY(sub);
        auto c = asker == QLatin1String("yangmin") ? std::move(author) : loggedIn(f, asker);
        QVERIFY(c);
        const auto got = info(*c, sub->Logid);
        QCOMPARE(got.has_value(), allowed);
        if (allowed) {
            QCOMPARE(got->Title, QStringLiteral("private"));
            QCOMPARE(got->UserName, QStringLiteral("yangmin"));
            QCOMPARE(got->DeptName, QStringLiteral("开发组"));
            QCOMPARE(got->Content, QStringLiteral("内容 of private"));
        }
    }

    void queries_data()
    {
        QTest::addColumn<QString>("asker");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("deptName");
        QTest::addColumn<int>("typeId");
        QTest::addColumn<QDate>("from"); // invalid: no date range
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("expected"); // titles

        const QDate none;
        // Defaults as the dialog sends them: a single blank in every text box.
        QTest::newRow("level 1: own group") << "chenjing"
                                            << " "
                                            << " "
                                            << " " << -1 << none << none << "c1 y1 y2";
        QTest::newRow("staff: own only") << "yangmin"
                                         << " "
                                         << " "
                                         << " " << -1 << none << none << "y1 y2";
        QTest::newRow("level 2: own department and below") << "liuyang"
                                                           << " "
                                                           << " "
                                                           << " " << -1 << none << none << "c1 h1 y1 y2";
        QTest::newRow("level 2 of another department") << "wangfang"
                                                       << " "
                                                       << " "
                                                       << " " << -1 << none << none << "l1";
        QTest::newRow("level 3: all") << "zhangwei"
                                      << " "
                                      << " "
                                      << " " << -1 << none << none << "c1 h1 l1 y1 y2";
        QTest::newRow("title substring") << "zhangwei"
                                         << "1"
                                         << " "
                                         << " " << -1 << none << none << "c1 h1 l1 y1";
        QTest::newRow("name substring") << "zhangwei"
                                        << " "
                                        << "yang"
                                        << " " << -1 << none << none << "y1 y2";
        QTest::newRow("name is case-sensitive") << "zhangwei"
                                                << " "
                                                << "YANG"
                                                << " " << -1 << none << none << "";
        QTest::newRow("department") << "zhangwei"
                                    << " "
                                    << " "
                                    << "测试" << -1 << none << none << "h1";
        QTest::newRow("period") << "zhangwei"
                                << " "
                                << " "
                                << " " << 1 << none << none << "y2";
        QTest::newRow("date range, both ends inclusive")
            << "zhangwei"
            << " "
            << " "
            << " " << -1 << QDate(2026, 3, 2) << QDate(2026, 3, 3) << "c1 l1";
        QTest::newRow("date range and title") << "zhangwei"
                                              << "c"
                                              << " "
                                              << " " << -1 << QDate(2026, 3, 2) << QDate(2026, 3, 3) << "c1";
    }
    void queries()
    {
        QFETCH(QString, asker);
        QFETCH(QString, title);
        QFETCH(QString, userName);
        QFETCH(QString, deptName);
        QFETCH(int, typeId);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, expected);

        ServerFixture f;
        QVERIFY(f.start());
        struct Item
        {
            const char *author, *title;
            int type;
            QDate date;
        };
        // Recipients by default: yangmin -> chenjing, chenjing -> liuyang,
        // huangqiang -> liuyang, lina -> wangfang.
        const Item fixture[] = {
            {"yangmin", "y1", 0, QDate(2026, 3, 1)},  {"yangmin", "y2", 1, QDate(2026, 3, 4)},
            {"chenjing", "c1", 0, QDate(2026, 3, 2)}, {"huangqiang", "h1", 0, QDate(2026, 3, 5)},
            {"lina", "l1", 0, QDate(2026, 3, 3)},
        };
        for (const Item &i : fixture) {
            auto c = loggedIn(f, QString::fromLatin1(i.author));
            QVERIFY(c);
            QVERIFY(sendReport(*c, report(QString::fromLatin1(i.title), i.type, i.date)));
        }
        auto c = loggedIn(f, asker);
        QVERIFY(c);
        drain(*c);
        TCBLog q;
        q.Title = title;
        q.Content = QStringLiteral(" ");
        q.SumUp = QStringLiteral(" ");
        q.NextStep = QStringLiteral(" ");
        q.UserName = userName;
        q.DeptName = deptName;
        q.TypeID = typeId;
        q.LogDate = -1;
        if (from.isValid()) {
            q.LogDate = daynumber::fromDate(from);
            q.CreateDate = daynumber::fromDateTime(QDateTime(to, QTime(23, 59, 59)));
        }
        c->send(skQueryLog, q);
        const auto titles = answerTitles(*c, skQueryLog, &TCBSendQuryLog::LogData);
        QVERIFY2(titles, "the answers are not numbered 1 to Count");
        QCOMPARE(sorted(*titles), splitNames(expected));
    }
};

QTEST_GUILESS_MAIN(TestReports)
#include "tst_reports.moc"
