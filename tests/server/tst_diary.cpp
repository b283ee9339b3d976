// Work diary: each visibility reaches exactly the right readers, online and
// at login; only the author changes or deletes an entry; a narrowed entry
// is taken away from those who lose it; queries with known answers.
#include "itemsfixture.h"

#include "protocol/daynumber.h"
#include "protocol/gbk.h"

using namespace tavik;
using namespace tavik::test;

namespace {

// Author yangmin (level 0, 开发组); the others online as readers.
const QStringList readers{QStringLiteral("yangmin"),   QStringLiteral("zhaolei"),  QStringLiteral("chenjing"),
                          QStringLiteral("liuyang"),   QStringLiteral("zhangwei"), QStringLiteral("lina"),
                          QStringLiteral("huangqiang")};

// Builds a diary entry whose content is GBK bytes and whose Length is their byte count, so the
// visibility test can compare both with what a reader opens. TypeID is the visibility, and
// WorkDate is the day number of date, 2026-03-04 by default.
TCBWork entry(const QString &title, qint32 visibility, QDate date = QDate(2026, 3, 4))
{
    TCBWork w;
    w.Title = title;
    w.Content = gbk::encode(QString(QStringLiteral("今天的工作 ") + title));
    w.Length = int(w.Content.size());
    w.Remark = QStringLiteral("说明");
    w.TypeID = visibility;
    w.WorkDate = daynumber::fromDate(date);
    return w;
}

// Empties every reader's queue, dropping whatever else waits there, and names those who got a
// packet of this kind for this entry; a doubled packet shows up as a doubled name.
QStringList whoGot(Online &on, quint8 kind, qint32 workId)
{
    QStringList out;
    for (const QString &name : readers) {
        const auto packets = drain(on[name]);
        for (const Received &r : packets) {
            if (r.kind == kind && r.as<TCBWorkSub>().Workid == workId)
                out << name;
        }
    }
    return sorted(out);
}

} // namespace

// Each test starts its own ServerFixture and reaches the server through logged-in test clients;
// staffAreNobodysSuperior first changes an account directly.
class TestDiary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the visibility value and every reader who must get the entry, the author
    // yangmin included. Values 3 and 4 reach the same readers, and the unknown value 9 reaches the
    // author alone.
    void visibility_data()
    {
        QTest::addColumn<int>("visibility");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0 public") << 0 << "chenjing huangqiang lina liuyang yangmin zhangwei zhaolei";
        QTest::newRow("1 personal") << 1 << "yangmin";
        QTest::newRow("2 department") << 2 << "chenjing yangmin zhaolei";
        QTest::newRow("3 superior") << 3 << "chenjing liuyang yangmin zhangwei";
        QTest::newRow("4 superior") << 4 << "chenjing liuyang yangmin zhangwei";
        QTest::newRow("unknown value: the author alone") << 9 << "yangmin";
    }
    void visibility()
    {
        QFETCH(int, visibility);
        QFETCH(QString, expected);
        ServerFixture f;
        QVERIFY(f.start());
        Online on(f);
        for (const QString &n : readers)
            QVERIFY(on.add(n));
        on.settle();

        // The record names lina as author and department 999. The checks below show the server
        // uses yangmin's id and name instead, and the department row still reaches yangmin's
        // group.
        TCBWork w = entry(QStringLiteral("日志"), visibility);
        // The author is the logged-in user whatever the record names.
        w.UserID = f.idOf(QStringLiteral("lina"));
        w.UserName = QStringLiteral("lina");
        w.DeptID = 999;
        on[QStringLiteral("yangmin")].send(skWork, w);
        const auto sub = on[QStringLiteral("yangmin")].waitForRecord<TCBWorkSub>(skWork);
        QVERIFY(sub);
        QCOMPARE(sub->UserID, f.idOf(QStringLiteral("yangmin")));
        QCOMPARE(sub->UserName, QStringLiteral("yangmin"));
        QCOMPARE(sub->TypeID, visibility);
        QCOMPARE(sub->Title, QStringLiteral("日志"));
        const qint32 id = sub->Workid;
        QStringList others = splitNames(expected);
        others.removeAll(QStringLiteral("yangmin")); // its own copy was taken above
        QCOMPARE(whoGot(on, skWork, id), others);

        // The same readers at their next login, and the same readers may open it.
        QStringList atLogin, opened;
        // Each reader logs in anew; exactly the readers in the expected list must find the entry
        // in the pushed list, and exactly they may open it.
        for (const QString &n : readers) {
            on.clients.erase(n);
            QVERIFY(on.add(n));
            for (const auto &s : taken<TCBWorkSub>(on[n], skWork)) {
                if (s.Workid == id)
                    atLogin << n;
            }
            TCBWork ask;
            ask.Workid = id;
            on[n].send(skWorkInfo, ask);
            const auto full = taken<TCBWork>(on[n], skWorkInfo);
            if (!full.isEmpty()) {
                // Content and Length must match the GBK bytes, and their count, as sent.
                QCOMPARE(full.first().Content, w.Content);
                QCOMPARE(full.first().Length, w.Length);
                opened << n;
            }
        }
        QCOMPARE(sorted(atLogin), splitNames(expected));
        QCOMPARE(sorted(opened), splitNames(expected));
    }

    // Another user tries to change and delete a public entry, to no effect; then its author
    // narrows it, and finally the author deletes it.
    void changeAndDelete()
    {
        ServerFixture f;
        QVERIFY(f.start());
        Online on(f);
        for (const QString &n : readers)
            QVERIFY(on.add(n));
        on.settle();
        TestClient &author = on[QStringLiteral("yangmin")];
        author.send(skWork, entry(QStringLiteral("公开"), 0));
        const auto sub = author.waitForRecord<TCBWorkSub>(skWork);
        QVERIFY(sub);
        on.settle();

        // Somebody else's change or deletion changes nothing.
        TCBWork other = entry(QStringLiteral("hijacked"), 1);
        other.Workid = sub->Workid;
        // zhangwei may read the entry but is not its author, so both the change to personal and
        // the deletion must be ignored. whoGot also empties all queues on the way.
        on[QStringLiteral("zhangwei")].send(skWork, other);
        on[QStringLiteral("zhangwei")].send(skDelWork, other);
        QCOMPARE(whoGot(on, skWork, sub->Workid), QStringList());

        // Narrowed to the department: the others lose it, the department gets it anew.
        TCBWork narrowed = entry(QStringLiteral("本部门"), 2);
        narrowed.Workid = sub->Workid;
        author.send(skWork, narrowed);
        QStringList removed, renewed;
        for (const QString &n : readers) {
            const auto packets = drain(on[n]);
            if (!ofKind<TCBWork>(packets, skDelWork).isEmpty())
                removed << n;
            for (const auto &s : ofKind<TCBWorkSub>(packets, skWork)) {
                QCOMPARE(s.Title, QStringLiteral("本部门"));
                renewed << n;
            }
        }
        QCOMPARE(sorted(removed), splitNames(QStringLiteral("huangqiang lina liuyang zhangwei")));
        QCOMPARE(sorted(renewed), splitNames(QStringLiteral("chenjing yangmin zhaolei")));

        // Deleted by the author: its readers are told.
        author.send(skDelWork, narrowed);
        // Only the department readers who still held the entry are told of its deletion.
        QStringList told;
        for (const QString &n : readers) {
            for (const auto &g : taken<TCBWork>(on[n], skDelWork)) {
                QCOMPARE(g.Workid, sub->Workid);
                told << n;
            }
        }
        QCOMPARE(sorted(told), splitNames(QStringLiteral("chenjing yangmin zhaolei")));
        // Once the entry is deleted, even its author can no longer open it.
        TCBWork ask;
        ask.Workid = sub->Workid;
        author.send(skWorkInfo, ask);
        QVERIFY(taken<TCBWork>(author, skWorkInfo).isEmpty());
    }

    // Levels of 0 and below are all staff: nobody among them is the superior
    // of another, however the levels compare. A level-1 leader still is.
    void staffAreNobodysSuperior_data()
    {
        // Each row gives the reader and whether an entry meant for superiors from zhaolei reaches
        // that reader. zhaolei is lowered to level -1 first, so yangmin, at level 0, ranks above
        // zhaolei by number yet must not read it.
        QTest::addColumn<QString>("reader");
        QTest::addColumn<bool>("reads");
        QTest::newRow("staff of level 0") << "yangmin" << false;
        QTest::newRow("level 1") << "chenjing" << true;
    }
    // Lowers zhaolei's level through the admin call, which returns an empty error text on success,
    // and reloads the directory so the running server sees the change. It then checks that the
    // push, opening by id, a query and the next login all agree.
    void staffAreNobodysSuperior()
    {
        QFETCH(QString, reader);
        QFETCH(bool, reads);
        ServerFixture f;
        QVERIFY(f.start());
        QString text;
        QTextStream out(&text);
        server::admin::AccountFields lower;
        lower.levelId = -1;
        QVERIFY(server::admin::changeUser(*f.storage, QStringLiteral("zhaolei"), lower, out).isEmpty());
        QVERIFY(f.server->reloadDirectory());
        Online on(f);
        QVERIFY(on.add(QStringLiteral("zhaolei")));
        QVERIFY(on.add(reader));
        on.settle();

        on[QStringLiteral("zhaolei")].send(skWork, entry(QStringLiteral("给上级"), 4));
        const auto sub = on[QStringLiteral("zhaolei")].waitForRecord<TCBWorkSub>(skWork);
        QVERIFY(sub);
        const auto pushed = ofKind<TCBWorkSub>(drain(on[reader]), skWork);
        QCOMPARE(pushed.size(), reads ? 1 : 0);

        TCBWork ask;
        ask.Workid = sub->Workid;
        on[reader].send(skWorkInfo, ask);
        QCOMPARE(taken<TCBWork>(on[reader], skWorkInfo).size(), reads ? 1 : 0);

        TCBWork q;
        // A single space in Remark, as in every unfiltered text field of the query rows, together
        // with WorkDate -1, asks for every entry the reader may see.
        q.Remark = QStringLiteral(" ");
        q.WorkDate = -1;
        on[reader].send(skQueryWork, q);
        const auto titles = answerTitles(on[reader], skQueryWork, &TCBSendQuryWork::WorkData);
        QVERIFY(titles);
        QCOMPARE(titles->contains(QStringLiteral("给上级")), reads);

        // Nor at the next login.
        on.clients.erase(reader);
        QVERIFY(on.add(reader));
        QCOMPARE(taken<TCBWorkSub>(on[reader], skWork).size(), reads ? 1 : 0);
    }

    void queries_data()
    {
        // Each row gives the asker, the filters (a single space means no filter) and the titles
        // expected. Staff see only their own entries, and zhangwei sees y-pub, y-sup and l-pub but
        // not y-per or y-dep.
        QTest::addColumn<QString>("asker");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("expected");
        const QDate none;
        // Entries: y-pub (public, 3-1), y-per (personal, 3-2), y-dep (department, 3-3),
        // y-sup (superior, 3-4) by yangmin; l-pub (public, 3-5) by lina.
        QTest::newRow("staff: own entries") << "yangmin"
                                            << " "
                                            << " "
                                            << " " << none << none << "y-dep y-per y-pub y-sup";
        QTest::newRow("staff: nothing of others") << "zhaolei"
                                                  << " "
                                                  << " "
                                                  << " " << none << none << "";
        QTest::newRow("level 1: own group, what they may read, and to them as superior")
            << "chenjing"
            << " "
            << " "
            << " " << none << none << "y-dep y-pub y-sup";
        QTest::newRow("level 2 above") << "liuyang"
                                       << " "
                                       << " "
                                       << " " << none << none << "y-pub y-sup";
        QTest::newRow("level 3: all they may read") << "zhangwei"
                                                    << " "
                                                    << " "
                                                    << " " << none << none << "l-pub y-pub y-sup";
        QTest::newRow("title") << "zhangwei"
                               << "pub"
                               << " "
                               << " " << none << none << "l-pub y-pub";
        QTest::newRow("content") << "zhangwei"
                                 << " "
                                 << "工作 y-s"
                                 << " " << none << none << "y-sup";
        QTest::newRow("name") << "zhangwei"
                              << " "
                              << " "
                              << "li" << none << none << "l-pub";
        // The entries dated 3-2 and 3-3 fall inside the range; those dated 3-1 and 3-4 do not.
        QTest::newRow("date range") << "yangmin"
                                    << " "
                                    << " "
                                    << " " << QDate(2026, 3, 2) << QDate(2026, 3, 3) << "y-dep y-per";
    }
    // yangmin writes four entries of different visibility dated March 1 to 4, and lina writes one
    // public entry dated March 5. The test then sends the asker's query and compares the titles in
    // the numbered answers.
    void queries()
    {
        QFETCH(QString, asker);
        QFETCH(QString, title);
        QFETCH(QString, content);
        QFETCH(QString, userName);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, expected);
        ServerFixture f;
        QVERIFY(f.start());
        struct Item
        {
            const char *author, *title;
            int visibility;
            QDate date;
        };
        const Item fixture[] = {
            {"yangmin", "y-pub", 0, QDate(2026, 3, 1)}, {"yangmin", "y-per", 1, QDate(2026, 3, 2)},
            {"yangmin", "y-dep", 2, QDate(2026, 3, 3)}, {"yangmin", "y-sup", 4, QDate(2026, 3, 4)},
            {"lina", "l-pub", 0, QDate(2026, 3, 5)},
        };
        for (const Item &i : fixture) {
            auto c = loggedIn(f, QString::fromLatin1(i.author));
            QVERIFY(c);
            c->send(skWork, entry(QString::fromLatin1(i.title), i.visibility, i.date));
            QVERIFY(c->waitFor(skWork));
        }
        auto c = loggedIn(f, asker);
        QVERIFY(c);
        // Drops whatever the asker's login pushed, so only the query's answers are read.
        drain(*c);
        TCBWork q;
        q.Title = title;
        // The content filter is GBK-encoded like an entry's content, with Length set to its byte
        // count.
        q.Content = gbk::encode(content);
        q.Length = int(q.Content.size());
        q.Remark = QStringLiteral(" ");
        q.UserName = userName;
        q.WorkDate = -1;
        // With a range, WorkDate is the first day at midnight and CreateDate is 23:59:59 on the
        // last day, so a range from 3-2 to 3-3 takes y-per and y-dep.
        if (from.isValid()) {
            q.WorkDate = daynumber::fromDate(from);
            q.CreateDate = daynumber::fromDateTime(QDateTime(to, QTime(23, 59, 59)));
        }
        c->send(skQueryWork, q);
        const auto titles = answerTitles(*c, skQueryWork, &TCBSendQuryWork::WorkData);
        QVERIFY2(titles, "the answers are not numbered 1 to Count");
        QCOMPARE(sorted(*titles), splitNames(expected));
    }
};

QTEST_GUILESS_MAIN(TestDiary)
#include "tst_diary.moc"
