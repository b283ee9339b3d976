// Report, diary and bulletin queries over one fixture, seen by askers of
// every level: text conditions are plain case-sensitive substrings ('%' and
// '_' included; report and bulletin content also in the long text, from a
// character on), and the scope is the asker's. Built twice: on SQLite, and
// with TAVIK_TEST_POSTGRESQL on a throw-away PostgreSQL server, so that both
// databases give the same answers.
#include "itemsfixture.h"

#ifdef TAVIK_TEST_POSTGRESQL
#include "pgfixture.h"
#endif

#include "server/handlers/items.h"

#include "protocol/daynumber.h"
#include "protocol/gbk.h"

using namespace tavik;
using namespace tavik::test;

namespace {

// "丄" is 0x81 0x41 in GBK: its trail byte is an 'A'.
const QString TrailA = QStringLiteral("丄");

// One seeded item. The same shape is used for reports, diary entries and bulletins, and the
// meaning of type depends on the kind.
struct Item
{
    const char *author, *title;
    int type;                       // report period, diary visibility, bulletin audience
    // Turned into the item's date as March 2026; for bulletins it is noon of that day, through
    // day().
    int day;                        // of March 2026
    // Read only when type is not 0. It is a department name when type is 3 and a login name
    // otherwise, and is turned into ",id," by idList().
    const char16_t *toList = u"";   // bulletins: receivers by name
    // Null means no long text is sent and the item's IDC stays 0.
    const char16_t *tail = nullptr; // reports, bulletins: end of the long text
};

// A word found in long texts only, and text whose GBK bytes hold the word's
// across character boundaries: 扒ㄒ啤 is B0 C7 A8 D2 C6 A1, 迁移 is C7 A8 D2 C6.
const QString LongWord = QStringLiteral("迁移");
// WordTail holds LongWord as characters; StraddleTail holds its bytes only across character
// boundaries; PlainTail holds neither. The "content past the preview" rows therefore expect only
// the WordTail items (R axb, B axb lina).
const char16_t *const WordTail = u"迁移。";
const char16_t *const StraddleTail = u"扒ㄒ啤";
const char16_t *const PlainTail = u"。";

// Reports go to the default superior.
const Item reports[] = {
    {"yangmin", "R 100% done", 0, 1},
    {"yangmin", "R 100x done", 0, 2, u"", PlainTail},
    {"chenjing", "R a_b", 0, 3, u"", StraddleTail},
    {"huangqiang", "R axb", 0, 4, u"", WordTail},
    {"lina", "Alpha R", 0, 5},
    {"wuxia", "alpha R", 0, 6},
};

// Diary entries have no long text; each is stored with its content encoded in GBK.
const Item diary[] = {
    {"yangmin", "D 100% pub", 0, 1}, {"yangmin", "D 100x pub", 0, 2}, {"yangmin", "D a_b sup", 3, 3},
    {"yangmin", "D axb dep", 2, 4},  {"zhaolei", "D per", 1, 5},      {"lina", "Alpha D", 0, 6},
    {"wuxia", "alpha D", 0, 7},
};

// Audience 0 is everybody, 1 is the named person and 3 is the named department.
const Item bulletins[] = {
    {"wangfang", "B 100% all", 0, 1},
    {"wangfang", "B 100x all", 0, 2, u"", PlainTail},
    {"wangfang", "B a_b sales", 3, 3, u"销售部", StraddleTail},
    {"wuxia", "B axb lina", 1, 4, u"lina", WordTail},
    {"zhangwei", "Alpha B", 0, 5},
    {"wuxia", "alpha B", 0, 6},
};

// Converts the UTF-8 literals in the tables and rows to QString.
QString text(const char *s)
{
    return QString::fromUtf8(s);
}

// Defaults to noon. The query ranges use 23:59:59 to cover the whole last day.
double day(int d, QTime t = QTime(12, 0))
{
    return daynumber::fromDateTime(QDateTime(QDate(2026, 3, d), t));
}

// Content of every item: its title after a word and "丄".
QString contentOf(const char *title)
{
    // For example, "R a_b" becomes "内容丄 R a_b". Only the first report's content then holds " R
    // 100%", and a search for "A" must not hit every diary entry through the GBK trail byte of 丄.
    return QStringLiteral("内容") + TrailA + QLatin1Char(' ') + text(title);
}

// The long text an item sends before it, when it has a tail: 300 bytes of
// filler, past any preview, then the tail; the item's provisional IDC.
qint32 sendLongText(TestClient &c, const Item &i, qint32 owner, qint32 provisionalId)
{
    // A zero IDC tells the item there is no long text.
    if (!i.tail)
        return 0;
    TCBText t;
    t.id = provisionalId;
    t.TypeID = owner;
    t.Seq = 1;
    // 150 characters of 填, at two GBK bytes each, make the 300 bytes of filler.
    t.Content = gbk::encode(QString(QString(150, QChar(u'填')) + QString::fromUtf16(i.tail)));
    t.Length = qint32(t.Content.size());
    c.send(skUpdateText, t);
    // The caller puts this id in the item's IDC, which links the item to the text sent just before
    // it.
    return provisionalId;
}

} // namespace

// One server is seeded once in initTestCase and queried by every test. Each data row sets at most
// one query field, and ask() logs the asker in afresh for each query.
class TestItemQueries : public QObject
{
    Q_OBJECT

private:
#ifdef TAVIK_TEST_POSTGRESQL
    // Declared before f, so it is destroyed after f.
    PostgresFixture pg; // outlives the server that uses it
#endif
    ServerFixture f;

    // Gives the ",id," form used for bulletin ToList. For a department the last one with that name
    // wins; an unknown name gives ",0,".
    QString idList(const QString &name, bool department) const
    {
        qint32 id = 0;
        if (department) {
            for (const auto &d : f.server->directory().departments()) {
                if (d.name == name)
                    id = d.id;
            }
        } else {
            id = f.idOf(name);
        }
        return QStringLiteral(",%1,").arg(id);
    }

    // Sends the query as asker; the sorted titles of the answer, after
    // checking its numbering.
    template <typename Query, typename Answer, typename Hit>
    void ask(const QString &asker, quint8 kind, const Query &q, quint8 answerKind, Hit Answer::*hit,
             QStringList *titles)
    {
        // A fresh login per query; draining first keeps login traffic out of the answer.
        auto c = loggedIn(f, asker);
        QVERIFY(c);
        drain(*c);
        c->send(kind, q);
        // A long series may still be streaming when the heartbeat is answered.
        QList<Answer> answers = taken<Answer>(*c, answerKind);
        // The first answer's Count tells how many answers to expect; each missing one is waited
        // for for up to 20 seconds. An empty answer ends at once with no titles.
        while (!answers.isEmpty() && answers.size() < answers.first().Count) {
            const auto more = c->waitForRecord<Answer>(answerKind, 20000);
            QVERIFY(more);
            answers << *more;
        }
        // After a heartbeat round trip, no answer beyond Count may have arrived.
        QVERIFY(sync(*c));
        QVERIFY(c->pending().isEmpty() || ofKind<Answer>(c->pending(), answerKind).isEmpty());
        QStringList got;
        // Each answer must be numbered 1 to Count, for example 1/3, 2/3 and 3/3.
        for (qsizetype i = 0; i < answers.size(); ++i) {
            QCOMPARE(answers[i].Current, i + 1);
            QCOMPARE(answers[i].Count, answers.size());
            got << (answers[i].*hit).Title;
        }
        *titles = sorted(got);
    }

    // Every query test uses these four columns; field names which query member gets value.
    static void columns()
    {
        QTest::addColumn<QString>("asker");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("expected");
    }
    // expected is split on '|' and sorted to compare with ask()'s sorted titles. An empty string
    // gives an empty list, which means nothing is found.
    static void row(const char *name, const char *asker, const char *field, const QString &value,
                    const char *expected)
    {
        QTest::newRow(name) << text(asker) << text(field) << value
                            << sorted(text(expected).split(QLatin1Char('|'), Qt::SkipEmptyParts));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Checks the byte premises the content rows rely on before any item is stored.
        QVERIFY(gbk::encode(TrailA).contains('A'));
        QVERIFY(gbk::encode(QString::fromUtf16(StraddleTail)).contains(gbk::encode(LongWord)));
#ifdef TAVIK_TEST_POSTGRESQL
        // The PostgreSQL build points f at a fresh "items" database, which must happen before
        // f.start().
        const QString why = pg.start();
        TAVIK_REQUIRE_PEER(why.isEmpty(), QStringLiteral("PostgreSQL: ") + why);
        QCOMPARE(pg.freshDatabase(QStringLiteral("items")), QString());
        f.config.database = pg.config();
        f.config.database.name = QStringLiteral("items");
#endif
        QVERIFY(f.start());
#ifdef TAVIK_TEST_POSTGRESQL
        // Confirms that the storage really uses the backend this build is meant to test.
        QVERIFY(!f.storage->database().isSqlite());
#else
        QVERIFY(f.storage->database().isSqlite());
#endif
        // Each item is sent by its author. The server's report tell is awaited before the next
        // author logs in.
        for (const Item &i : reports) {
            auto c = loggedIn(f, text(i.author));
            QVERIFY(c);
            TCBLog l;
            // Provisional ids follow table order: the third report, at index 2, gets -3. Owner 2
            // marks report text and owner 3 bulletin text.
            l.IDC = sendLongText(*c, i, 2, qint32(-1 - (&i - reports)));
            l.Title = text(i.title);
            l.Content = contentOf(i.title);
            // Length here counts QString characters, while diary entries use the GBK byte count.
            l.Length = int(l.Content.size());
            l.SumUp = QStringLiteral("总结 ") + l.Title;
            l.NextStep = QStringLiteral("下一步 ") + l.Title;
            l.TypeID = i.type;
            l.LogDate = daynumber::fromDate(QDate(2026, 3, i.day));
            c->send(skLog, l);
            QVERIFY(c->waitFor(skLog));
        }
        for (const Item &i : diary) {
            auto c = loggedIn(f, text(i.author));
            QVERIFY(c);
            TCBWork w;
            w.Title = text(i.title);
            w.Content = gbk::encode(contentOf(i.title));
            w.Length = int(w.Content.size());
            w.Remark = QStringLiteral("说明 ") + w.Title;
            w.TypeID = i.type;
            w.WorkDate = daynumber::fromDate(QDate(2026, 3, i.day));
            c->send(skWork, w);
            QVERIFY(c->waitFor(skWork));
        }
        for (const Item &i : bulletins) {
            auto c = loggedIn(f, text(i.author));
            QVERIFY(c);
            TCBBoardMSG b;
            b.IDC = sendLongText(*c, i, 3, qint32(-1 - (&i - bulletins)));
            b.Title = text(i.title);
            b.Content = contentOf(i.title);
            b.Length = int(b.Content.size());
            b.WhoName = QStringLiteral("负责 ") + b.Title;
            b.HintDate = day(i.day);
            b.TypeID = i.type;
            // Type 0 bulletins go to everybody and carry no ToList.
            if (i.type != 0)
                b.ToList = idList(QString::fromUtf16(i.toList), i.type == 3);
            b.theWeek = -1;
            b.theDay = 7;
            c->send(skSendBoardMsg, b);
            // The item is sent as skSendBoardMsg, but the tell awaited is skBoardMSG.
            QVERIFY(c->waitFor(skBoardMSG));
        }
    }

    void reportQuery_data()
    {
        columns();
        row("level 3: all", "zhangwei", "", {}, "R 100% done|R 100x done|R a_b|R axb|Alpha R|alpha R");
        row("level 2: own department and below", "liuyang", "", {}, "R 100% done|R 100x done|R a_b|R axb");
        row("level 2: written to them", "wangfang", "", {}, "Alpha R");
        row("level 1: own group", "chenjing", "", {}, "R 100% done|R 100x done|R a_b");
        row("staff: own only", "yangmin", "title", QStringLiteral("R"), "R 100% done|R 100x done");
        row("% is plain text", "zhangwei", "title", QStringLiteral("100%"), "R 100% done");
        row("_ is plain text", "zhangwei", "title", QStringLiteral("a_b"), "R a_b");
        row("% in the content", "zhangwei", "content", QStringLiteral(" R 100%"), "R 100% done");
        row("_ in the summary", "zhangwei", "sumUp", QStringLiteral("a_"), "R a_b");
        row("next step", "zhangwei", "nextStep", QStringLiteral("100x"), "R 100x done");
        row("content past the preview, from a character", "zhangwei", "content", LongWord, "R axb");
        row("Alpha is not alpha", "zhangwei", "title", QStringLiteral("Alpha"), "Alpha R");
        row("alpha is not Alpha", "zhangwei", "title", QStringLiteral("alpha"), "alpha R");
        row("author by name", "zhangwei", "userName", QStringLiteral("杨敏"), "R 100% done|R 100x done");
        row("author by account", "zhangwei", "userName", QStringLiteral("uang"), "R axb");
        row("% in a name matches nobody", "zhangwei", "userName", QStringLiteral("%"), "");
        row("department", "zhangwei", "deptName", QStringLiteral("开发"), "R 100% done|R 100x done|R a_b");
        row("_ in a department matches none", "zhangwei", "deptName", QStringLiteral("_"), "");
        row("dates", "zhangwei", "dates", QStringLiteral("2-3"), "R 100x done|R a_b");
        row("dates without an end", "liuyang", "dates", QStringLiteral("3-0"), "R a_b|R axb");
    }
    void reportQuery()
    {
        QFETCH(QString, asker);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QStringList, expected);
        TCBLog q;
        // Unused text fields are a single space and TypeID/LogDate are -1. The rows that set no
        // field expect these values to restrict nothing.
        const QString blank = QStringLiteral(" ");
        q.Title = q.Content = q.SumUp = q.NextStep = q.UserName = q.DeptName = blank;
        q.TypeID = -1;
        q.LogDate = -1;
        if (field == QLatin1String("title"))
            q.Title = value;
        else if (field == QLatin1String("content"))
            q.Content = value;
        else if (field == QLatin1String("sumUp"))
            q.SumUp = value;
        else if (field == QLatin1String("nextStep"))
            q.NextStep = value;
        else if (field == QLatin1String("userName"))
            q.UserName = value;
        else if (field == QLatin1String("deptName"))
            q.DeptName = value;
        else if (field == QLatin1String("dates")) {
            // "2-3" gives March 2 to March 3 23:59:59. "3-0" leaves CreateDate 0, and liuyang's
            // row expects that to mean no end, so it finds the items of days 3 and 4.
            const QStringList ends = value.split(QLatin1Char('-'));
            q.LogDate = daynumber::fromDate(QDate(2026, 3, ends[0].toInt()));
            const int last = ends[1].toInt();
            q.CreateDate = last ? day(last, QTime(23, 59, 59)) : 0;
        }
        QStringList titles;
        ask(asker, skQueryLog, q, skQueryLog, &TCBSendQuryLog::LogData, &titles);
        QCOMPARE(titles, expected);
    }

    void diaryQuery_data()
    {
        columns();
        row("level 3: public and to them as superior", "zhangwei", "", {},
            "D 100% pub|D 100x pub|D a_b sup|Alpha D|alpha D");
        row("level 2 above", "liuyang", "", {}, "D 100% pub|D 100x pub|D a_b sup");
        row("level 2 elsewhere", "wangfang", "", {}, "Alpha D");
        row("level 1: own group and department entries", "chenjing", "", {},
            "D 100% pub|D 100x pub|D a_b sup|D axb dep");
        row("staff: own only", "zhaolei", "", {}, "D per");
        row("% is plain text", "zhangwei", "title", QStringLiteral("100%"), "D 100% pub");
        row("_ is plain text", "zhangwei", "title", QStringLiteral("a_b"), "D a_b sup");
        row("% in the remark", "zhangwei", "remark", QStringLiteral("0%"), "D 100% pub");
        row("_ in the content", "chenjing", "content", QStringLiteral("D a_"), "D a_b sup");
        row("content in characters, not bytes", "zhangwei", "content", QStringLiteral("A"), "Alpha D");
        row("Chinese content", "liuyang", "content", TrailA + QStringLiteral(" D 100"),
            "D 100% pub|D 100x pub");
        row("Alpha is not alpha", "zhangwei", "title", QStringLiteral("Alpha"), "Alpha D");
        row("alpha is not Alpha", "zhangwei", "title", QStringLiteral("alpha"), "alpha D");
        row("author by name", "zhangwei", "userName", QStringLiteral("吴霞"), "alpha D");
        row("_ in a name matches nobody", "zhangwei", "userName", QStringLiteral("_"), "");
        row("dates", "chenjing", "dates", QStringLiteral("2-4"), "D 100x pub|D a_b sup|D axb dep");
    }
    void diaryQuery()
    {
        QFETCH(QString, asker);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QStringList, expected);
        TCBWork q;
        const QString blank = QStringLiteral(" ");
        // Diary content is bytes, so the value is GBK-encoded below and Length is its byte count.
        q.Title = q.Remark = q.UserName = blank;
        QString content = blank;
        q.WorkDate = -1;
        if (field == QLatin1String("title"))
            q.Title = value;
        else if (field == QLatin1String("remark"))
            q.Remark = value;
        else if (field == QLatin1String("content"))
            content = value;
        else if (field == QLatin1String("userName"))
            q.UserName = value;
        else if (field == QLatin1String("dates")) {
            const QStringList ends = value.split(QLatin1Char('-'));
            q.WorkDate = daynumber::fromDate(QDate(2026, 3, ends[0].toInt()));
            // Every diary row gives an end day; "2-4" finds chenjing's entries of days 2, 3 and 4.
            q.CreateDate = day(ends[1].toInt(), QTime(23, 59, 59));
        }
        q.Content = gbk::encode(content);
        q.Length = int(q.Content.size());
        QStringList titles;
        ask(asker, skQueryWork, q, skQueryWork, &TCBSendQuryWork::WorkData, &titles);
        QCOMPARE(titles, expected);
    }

    void bulletinQuery_data()
    {
        columns();
        row("level 3: all", "zhangwei", "", {},
            "B 100% all|B 100x all|B a_b sales|B axb lina|Alpha B|alpha B");
        row("staff: received", "lina", "", {}, "B 100% all|B 100x all|B axb lina|Alpha B|alpha B");
        row("staff: by department", "xuming", "", {}, "B 100% all|B 100x all|B a_b sales|Alpha B|alpha B");
        row("level 1: everybody's only", "chenjing", "", {}, "B 100% all|B 100x all|Alpha B|alpha B");
        row("level 2: published and received", "wuxia", "", {},
            "B 100% all|B 100x all|B a_b sales|B axb lina|Alpha B|alpha B");
        row("% is plain text", "zhangwei", "text", QStringLiteral("100%"), "B 100% all");
        row("_ is plain text", "zhangwei", "text", QStringLiteral("a_b"), "B a_b sales");
        row("in the content only", "zhangwei", "text", TrailA + QStringLiteral(" B a"),
            "B a_b sales|B axb lina");
        row("content past the preview, from a character", "zhangwei", "text", LongWord, "B axb lina");
        row("Alpha is not alpha", "zhangwei", "text", QStringLiteral("Alpha"), "Alpha B");
        row("alpha is not Alpha", "zhangwei", "text", QStringLiteral("alpha"), "alpha B");
        row("% in the responsible person", "zhangwei", "whoName", QStringLiteral("0%"), "B 100% all");
        row("publisher by name", "zhangwei", "fromName", QStringLiteral("王芳"),
            "B 100% all|B 100x all|B a_b sales");
        row("_ in a publisher matches nobody", "zhangwei", "fromName", QStringLiteral("_"), "");
        row("whole days", "lina", "dates", QStringLiteral("2-4"), "B 100x all|B axb lina");
    }
    void bulletinQuery()
    {
        QFETCH(QString, asker);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QStringList, expected);
        TCBBoardCon q;
        // The "text" field is only put in Title, yet "in the content only" expects matches in the
        // content as well. For dates, both ends are the start of their day, but "whole days"
        // expects the noon bulletin of day 4 to be included.
        q.BeginDate1 = -1;
        if (field == QLatin1String("text"))
            q.Title = value;
        else if (field == QLatin1String("whoName"))
            q.WhoName = value;
        else if (field == QLatin1String("fromName"))
            q.FromName = value;
        else if (field == QLatin1String("dates")) {
            const QStringList ends = value.split(QLatin1Char('-'));
            q.BeginDate1 = daynumber::fromDate(QDate(2026, 3, ends[0].toInt()));
            q.BeginDate2 = daynumber::fromDate(QDate(2026, 3, ends[1].toInt()));
        }
        QStringList titles;
        // The query is sent as skBoardCon, and its answers come back as skQueryBoard.
        ask(asker, skBoardCon, q, skQueryBoard, &TCBSendQuryBoard::CBBoardSub, &titles);
        QCOMPARE(titles, expected);
    }

    // An entry made without content (a null array) is stored, and found.
    void diaryEntryWithoutContent()
    {
        // Stored through storage rather than the protocol, so Content stays a null array.
        TCBWork w;
        w.UserID = f.idOf(QStringLiteral("zhoujie"));
        w.DeptID = f.server->directory().account(w.UserID)->branchId;
        w.Title = QStringLiteral("empty");
        w.TypeID = 1;
        w.WorkDate = day(9);
        QVERIFY(w.Content.isNull());
        QVERIFY(f.storage->diary().insert(w));
        TCBWork q;
        // Only the title and an open date are set; every other field keeps its default.
        q.Title = QStringLiteral("empty");
        q.WorkDate = -1;
        QStringList titles;
        ask(QStringLiteral("zhoujie"), skQueryWork, q, skQueryWork, &TCBSendQuryWork::WorkData, &titles);
        QCOMPARE(titles, QStringList{QStringLiteral("empty")});
    }

    // Last: it adds more items than an answer holds, all the asker's own.
    void answersAreCut()
    {
        // Every row added here is zhoujie's own, so a query as zhoujie is limited only by the
        // answer size. It runs last because these rows would change the other tests' answers.
        const qint32 me = f.idOf(QStringLiteral("zhoujie"));
        const qint32 dept = f.server->directory().account(me)->branchId;
        // One row over the limit of each kind, all in one transaction.
        const int many = server::items::MaxAnswerRows + 1;
        QVERIFY(f.storage->database().transaction([&] {
            for (int i = 0; i < many; ++i) {
                TCBLog l;
                l.UserID = me;
                l.DeptID = dept;
                l.Title = QStringLiteral("cut");
                l.LogDate = day(20);
                TCBWork w;
                w.UserID = me;
                w.DeptID = dept;
                w.Title = QStringLiteral("cut");
                w.Content = "cut";
                w.Length = 3;
                w.TypeID = 1;
                w.WorkDate = day(20);
                if (!f.storage->reports().insert(l) || !f.storage->diary().insert(w))
                    return false;
            }
            return true;
        }));
        TCBLog log;
        log.TypeID = -1;
        log.LogDate = -1;
        QStringList titles;
        ask(QStringLiteral("zhoujie"), skQueryLog, log, skQueryLog, &TCBSendQuryLog::LogData, &titles);
        // More reports are stored than one answer may hold; exactly MaxAnswerRows must come back.
        QCOMPARE(titles.size(), server::items::MaxAnswerRows);
        TCBWork work;
        work.WorkDate = -1;
        // Checked here, after the database: every entry passes.
        work.Content = gbk::encode(QStringLiteral(" "));
        work.Length = 1;
        // ask() overwrites titles, so reusing the list is harmless.
        ask(QStringLiteral("zhoujie"), skQueryWork, work, skQueryWork, &TCBSendQuryWork::WorkData, &titles);
        QCOMPARE(titles.size(), server::items::MaxAnswerRows);
    }
};

// Runs the tests without a GUI application object; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestItemQueries)
#include "test_item_queries.moc"
