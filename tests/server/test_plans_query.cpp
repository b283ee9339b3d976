// Plan query and statistics over a small fixture with known answers, seen
// by askers of every level. Built twice: on SQLite, and with
// TAVIK_TEST_POSTGRESQL on a throw-away PostgreSQL server, so that both
// databases give the same answers.
#include "test_plans_support.h"

#ifdef TAVIK_TEST_POSTGRESQL
#include "pgfixture.h"
#endif

#include <QSet>

using namespace tavik;
using namespace tavik::test;
using server::PlanRow;

namespace {

// One plan row of a fixture; loadFixture turns it into a PlanRow. The from and to fields are
// logins looked up in the server's directory. An invalid end date means the plan is unfinished.
// The four ints map to Status, Quality, Inte and priority, and days maps to TheDay.
struct FixturePlan
{
    // The first two characters are the tag (P1, P2, …) that query() keeps with left(2). Everything
    // from the fourth character on becomes the default plan text.
    const char *title;
    const char *from;
    const char *to;
    QDate begin, due, end;
    int status, quality, inte, priority;
    quint32 days;
    // The plan text when not the title's rest; a do text that lies beyond
    // any preview (300 'x' first).
    const char *planText = nullptr;
    // When set, this text is stored behind 300 'x' characters and bound to the plan, so only a
    // search of the full text can find it.
    const char *longDoText = nullptr;
};

// Dates of 2024; every open plan is overdue today.
const FixturePlan fixturePlans[] = {
    {"P1 登录模块", "liuyang", "yangmin", {2024, 3, 1}, {2024, 3, 4}, {2024, 3, 4}, 2, 2, 80, 1, 1},
    {"P2 报表导出", "liuyang", "zhaolei", {2024, 3, 5}, {2024, 3, 6}, {2024, 3, 8}, 2, 3, 70, 0, 1},
    {"P3 单元测试",
     "chenjing",
     "yangmin",
     {2024, 3, 10},
     {2024, 3, 12},
     {},
     1,
     0,
     0,
     0,
     2,
     nullptr,
     "覆盖率达到九十"},
    {"P4 测试计划", "huangqiang", "zhoujie", {2024, 3, 2}, {2024, 3, 5}, {}, 0, 0, 0, 0, 3},
    {"P5 客户拜访", "wuxia", "xuming", {2024, 3, 3}, {2024, 3, 20}, {}, 3, 0, 0, 0, 12},
    {"P6 技术规划", "zhangwei", "liuyang", {2024, 2, 1}, {2024, 2, 10}, {2024, 2, 9}, 2, 1, 95, 0, 7},
    {"P7 物资申请", "xuming", "lina", {2024, 3, 15}, {2024, 3, 16}, {}, 0, 0, 0, 2, 1},
};

// Titles and texts with the pattern characters of LIKE and GLOB, and with
// upper and lower case: each condition must find exactly its own text.
const FixturePlan literalPlans[] = {
    {"50%完成",
     "liuyang",
     "yangmin",
     {2024, 4, 1},
     {2024, 4, 2},
     {},
     0,
     0,
     0,
     0,
     1,
     "进度_一半 计划",
     "完成率100%_达标"},
    {"5090完成",
     "liuyang",
     "zhaolei",
     {2024, 4, 1},
     {2024, 4, 2},
     {},
     0,
     0,
     0,
     0,
     1,
     "进度一半 计划",
     "完成率100a达标"},
    {"a_b 测试", "chenjing", "yangmin", {2024, 4, 1}, {2024, 4, 2}, {}, 0, 0, 0, 0, 1},
    {"axb 测试", "chenjing", "zhaolei", {2024, 4, 1}, {2024, 4, 2}, {}, 0, 0, 0, 0, 1},
    {"Alpha 版本", "zhangwei", "liuyang", {2024, 4, 1}, {2024, 4, 2}, {}, 0, 0, 0, 0, 1},
    {"alpha 版本", "zhangwei", "liuyang", {2024, 4, 1}, {2024, 4, 2}, {}, 0, 0, 0, 0, 1},
};

// Adds every plan in order and stops with false at the first unknown login, failed add or failed
// text store. Plans added before that stay in the storage. N is the array length, deduced from the
// argument.
template <size_t N>
bool loadFixture(ServerFixture &f, const FixturePlan (&plans)[N])
{
    auto &dir = f.server->directory();
    for (const FixturePlan &fp : plans) {
        // A null pointer here means the login is not in the directory, so the fixture cannot be
        // built.
        const auto *from = dir.accountByLogin(QLatin1String(fp.from));
        const auto *to = dir.accountByLogin(QLatin1String(fp.to));
        if (!from || !to)
            return false;
        PlanRow row;
        TCBPlan &p = row.plan;
        p.FromID = from->id;
        p.ToID = to->id;
        p.FromName = from->name;
        p.ToName = to->name;
        // The department ids come from each account's branch. Department conditions and the
        // askers' scopes therefore follow the accounts, not the plan.
        row.fromDeptId = from->branchId;
        row.toDeptId = to->branchId;
        p.Title = QString::fromUtf8(fp.title);
        // For example, "P3 单元测试" becomes "单元测试 计划". This is why the plan text condition "单元测试"
        // finds P3 alone, and not P4, whose text is "测试计划 计划".
        p.PlanText = fp.planText ? QString::fromUtf8(fp.planText) : p.Title.mid(3) + QStringLiteral(" 计划");
        // The begin time is 9:00 on its day and the end time is 17:00. Both lie strictly inside
        // the day, so range conditions must reach the day's last second to include the last day.
        // An unfinished plan gets EndDate 0.
        p.BeginDate = daynumber::fromDateTime(QDateTime(fp.begin, QTime(9, 0)));
        p.PlanDate = daynumber::fromDate(fp.due);
        p.EndDate = fp.end.isValid() ? daynumber::fromDateTime(QDateTime(fp.end, QTime(17, 0))) : 0;
        p.Status = fp.status;
        p.Quality = fp.quality;
        p.Inte = fp.inte;
        p.priority = fp.priority;
        p.TheDay = fp.days;
        // The returned id is empty when the add fails. When it succeeds, the id is what the long
        // do text is bound to below.
        const auto id = f.storage->plans().add(row);
        if (!id)
            return false;
        if (fp.longDoText) {
            // The do text goes to the wire store as GBK bytes, with the 300 'x' characters in
            // front of the fixture words.
            if (!f.storage->texts().putPending(
                    from->id, -2, 1,
                    gbk::encode(QString(QString(300, QLatin1Char('x')) + QString::fromUtf8(fp.longDoText)))))
                return false;
            // Binds the pending text just stored for this issuer to the new plan id. It must
            // follow the putPending above.
            if (!f.storage->texts().bindPending(from->id, 1, *id, {-1, -2}))
                return false;
        }
    }
    // Reached only when every plan and every long text was stored.
    return true;
}

// Conditions that leave everything open, as the query dialog sends them.
TCBQueryPlan openQuery()
{
    // -1 for the first date of each range and for the three enumerations leaves those conditions
    // open. Ahead keeps its default value.
    TCBQueryPlan q;
    q.BeginDate1 = q.PlanDate1 = q.EndDate1 = -1;
    // The overdue range from -9999 to 9999 days admits every plan, whether early, on time or late.
    q.OverDayBegin = -9999;
    q.OverDayEnd = 9999;
    q.Quality = q.Status = q.priority = -1;
    return q;
}

// "a|b|c" as a list; "" is empty.
QStringList items(const char *text)
{
    // Because empty parts are skipped, items("") is an empty list. That empty list is the expected
    // answer for queries that match nothing.
    return QString::fromUtf8(text).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// Gives the day number of 23:59:59 on d. Used as the upper bound, it makes a range include plans
// timed later on its last day, such as an end at 17:00.
double dayEnd(QDate d)
{
    return daynumber::fromDateTime(QDateTime(d, QTime(23, 59, 59)));
}

// Sets the query field a test row names; ranges are "first/last".
void setCondition(TCBQueryPlan &q, const QString &condition, const QString &value)
{
    // Range conditions need "first/last" in value. Other conditions use value whole and ignore
    // this split.
    const QStringList range = value.split(QLatin1Char('/'));
    auto dates = [&](double &first, double &last) {
        // The lower bound is the start of the first day and the upper bound is the end of the last
        // day. For example, "2024-03-01/2024-03-05" includes a begin at 9:00 on March 5.
        first = daynumber::fromDate(QDate::fromString(range[0], Qt::ISODate));
        last = dayEnd(QDate::fromString(range[1], Qt::ISODate));
    };
    if (condition == QLatin1String("Title"))
        q.Title = value;
    else if (condition == QLatin1String("ToName"))
        q.ToName = value;
    else if (condition == QLatin1String("FromName"))
        q.FromName = value;
    else if (condition == QLatin1String("ToDeptName"))
        q.ToDeptName = value;
    else if (condition == QLatin1String("FromDeptName"))
        q.FromDeptName = value;
    else if (condition == QLatin1String("Status"))
        q.Status = value.toInt();
    else if (condition == QLatin1String("Quality"))
        q.Quality = value.toInt();
    else if (condition == QLatin1String("priority"))
        q.priority = value.toInt();
    else if (condition == QLatin1String("TheDay"))
        q.TheDay = value.toInt();
    else if (condition == QLatin1String("Begin"))
        dates(q.BeginDate1, q.BeginDate2);
    else if (condition == QLatin1String("Plan"))
        dates(q.PlanDate1, q.PlanDate2);
    else if (condition == QLatin1String("End"))
        dates(q.EndDate1, q.EndDate2);
    else if (condition == QLatin1String("OverDay")) {
        // The overdue bounds are whole days and inclusive; "0/0" selects plans with no days
        // overdue.
        q.OverDayBegin = range[0].toInt();
        q.OverDayEnd = range[1].toInt();
    } else if (condition == QLatin1String("Ahead")) {
        // The ahead bounds are days finished before the due date. P6, due February 10 and ended
        // February 9, falls in "1/5".
        q.AheadBegin = range[0].toInt();
        q.AheadEnd = range[1].toInt();
    } else if (condition == QLatin1String("PlanText"))
        q.PlanText = value;
    else if (condition == QLatin1String("DoText"))
        q.DoText = value;
    else
        QFAIL("unknown condition");
}

} // namespace

// Runs queries, department work and statistics against two servers. f holds fixturePlans and
// literal holds literalPlans, so the literal rows never disturb the known answers of the first
// fixture.
class TestPlansQuery : public QObject
{
    Q_OBJECT

private:
#ifdef TAVIK_TEST_POSTGRESQL
    // Members are destroyed in reverse order of declaration. Declaring pg first keeps the database
    // server alive until both fixtures have stopped.
    PostgresFixture pg; // outlives the servers that use it
#endif
    // Holds fixturePlans; query, answerRecordsAreFilled, departmentWork and statistics all ask
    // this server.
    ServerFixture f;
    ServerFixture literal; // literalPlans only

    // Sends one query with one condition set; the titles of the answer, in
    // order, after checking its numbering.
    void ask(ServerFixture &fixture, const QString &asker, const QString &condition, const QString &value,
             QStringList *titles)
    {
        // A failed QVERIFY returns only from this helper and leaves titles unfilled. The test
        // still fails, because the failure is recorded.
        User u = logIn(fixture, asker);
        QVERIFY(u.c);
        TCBQueryPlan q = openQuery();
        if (!condition.isEmpty())
            setCondition(q, condition, value);
        // Clearing first ensures that only answers to this query are collected below.
        u->clearPending();
        u->send(skQueryPlan, q);
        // settle must succeed before the pending list is read, so that the whole answer has
        // arrived.
        QVERIFY(settle({&u}));
        QList<TCBSendQury> rows;
        // Records of other kinds that arrive in the meantime are ignored.
        for (const Received &r : u->pending())
            if (r.kind == skQueryPlan)
                rows << r.as<TCBSendQury>();
        // Each answer record carries its 1-based position and the total. For three matches, the
        // records must be numbered 1/3, 2/3, 3/3 in arrival order. An empty answer has no records
        // and nothing to check.
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].Current, i + 1);
            QCOMPARE(rows[i].Count, int(rows.size()));
            *titles << rows[i].PlanData.Title;
        }
    }

private Q_SLOTS:
    // On PostgreSQL, each fixture is given its own fresh database before it starts, since the
    // config is read by start(). Without a server, the peer requirement reports the reason that
    // pg.start() returned. The last check confirms that the build ran on the backend it was built
    // for.
    void initTestCase()
    {
#ifdef TAVIK_TEST_POSTGRESQL
        const QString why = pg.start();
        TAVIK_REQUIRE_PEER(why.isEmpty(), QStringLiteral("PostgreSQL: ") + why);
        // freshDatabase returns an empty string on success. The fixture then takes the server's
        // connection settings with its own database name.
        const auto onPostgres = [&](ServerFixture &fixture, const QString &name) {
            QCOMPARE(pg.freshDatabase(name), QString());
            fixture.config.database = pg.config();
            fixture.config.database.name = name;
        };
        onPostgres(f, QStringLiteral("plans"));
        onPostgres(literal, QStringLiteral("literal"));
#endif
        QVERIFY(f.start());
        QVERIFY(loadFixture(f, fixturePlans));
        QVERIFY(literal.start());
        QVERIFY(loadFixture(literal, literalPlans));
#ifdef TAVIK_TEST_POSTGRESQL
        QVERIFY(!f.storage->database().isSqlite());
#else
        QVERIFY(f.storage->database().isSqlite());
#endif
    }

    // Each expected list holds plan tags in the order the server answers. The first seven rows
    // cover askers from level 3 down to staff with no plans. The remaining rows set one condition
    // each for the level 3 asker, who sees every plan.
    void query_data()
    {
        QTest::addColumn<QString>("asker");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("expected");

        // All seven fixture plans, so any missing tag in the first row points to a scope or query
        // problem rather than a condition.
        const QStringList everything = items("P1|P2|P3|P4|P5|P6|P7");
        QTest::newRow("level 3 sees all") << "zhangwei"
                                          << ""
                                          << "" << everything;
        // The level 2 asker sees P1 to P4 and P6, but not P5 or P7, which are issued and assigned
        // outside that asker's departments.
        QTest::newRow("level 2: own department and below") << "liuyang"
                                                           << ""
                                                           << "" << items("P1|P2|P3|P4|P6");
        QTest::newRow("level 1: own department") << "chenjing"
                                                 << ""
                                                 << "" << items("P1|P2|P3");
        QTest::newRow("staff: own plans") << "yangmin"
                                          << ""
                                          << "" << items("P1|P3");
        QTest::newRow("staff: assigned across departments") << "lina"
                                                            << ""
                                                            << "" << items("P7");
        QTest::newRow("staff: issued") << "xuming"
                                       << ""
                                       << "" << items("P5|P7");
        QTest::newRow("staff without plans") << "sunli"
                                             << ""
                                             << "" << QStringList();
        QTest::newRow("title substring") << "zhangwei"
                                         << "Title"
                                         << "模块" << items("P1");
        QTest::newRow("assignee name") << "zhangwei"
                                       << "ToName"
                                       << "杨" << items("P1|P3");
        QTest::newRow("issuer name") << "zhangwei"
                                     << "FromName"
                                     << "刘洋" << items("P1|P2");
        QTest::newRow("no such person") << "zhangwei"
                                        << "FromName"
                                        << "无名氏" << QStringList();
        QTest::newRow("receiving department") << "zhangwei"
                                              << "ToDeptName"
                                              << "开发" << items("P1|P2|P3");
        QTest::newRow("issuing department") << "zhangwei"
                                            << "FromDeptName"
                                            << "销售" << items("P5|P7");
        QTest::newRow("status") << "zhangwei"
                                << "Status"
                                << "2" << items("P1|P2|P6");
        QTest::newRow("status, staff") << "yangmin"
                                       << "Status"
                                       << "2" << items("P1");
        QTest::newRow("quality") << "zhangwei"
                                 << "Quality"
                                 << "3" << items("P2");
        QTest::newRow("priority") << "zhangwei"
                                  << "priority"
                                  << "2" << items("P7");
        QTest::newRow("days allowed") << "zhangwei"
                                      << "TheDay"
                                      << "3" << items("P4");
        // Begin dates of March 1, 5, 2 and 3 fall in the range. P3 (March 10), P6 (February 1) and
        // P7 (March 15) fall outside it.
        QTest::newRow("start range") << "zhangwei"
                                     << "Begin"
                                     << "2024-03-01/2024-03-05" << items("P1|P2|P4|P5");
        // The due dates March 12, 20 and 16 fall in the range. March 20 is included only because
        // the upper bound is the day's end.
        QTest::newRow("due range") << "zhangwei"
                                   << "Plan"
                                   << "2024-03-10/2024-03-20" << items("P3|P5|P7");
        // Only plans finished in March match: P1 and P2. P6 ended in February, and unfinished
        // plans carry EndDate 0.
        QTest::newRow("end range") << "zhangwei"
                                   << "End"
                                   << "2024-03-01/2024-03-31" << items("P1|P2");
        // P2 is due March 6 and ended March 8, so it is 2 days late. The open plans P3, P4, P5 and
        // P7 are all past due today.
        QTest::newRow("overdue") << "zhangwei"
                                 << "OverDay"
                                 << "1/9999" << items("P2|P3|P4|P5|P7");
        // P1 ended on its due date and P6 ended a day early, so both have zero days overdue.
        QTest::newRow("not overdue") << "zhangwei"
                                     << "OverDay"
                                     << "0/0" << items("P1|P6");
        QTest::newRow("finished early") << "zhangwei"
                                        << "Ahead"
                                        << "1/5" << items("P6");
        QTest::newRow("plan text preview") << "zhangwei"
                                           << "PlanText"
                                           << "单元测试" << items("P3");
        // P3's do text begins after 300 'x' characters, so this finds it only if the full stored
        // text is searched.
        QTest::newRow("do text beyond the preview") << "zhangwei"
                                                    << "DoText"
                                                    << "覆盖率" << items("P3");
        // The text condition does not widen scope: an asker who cannot see P3 gets nothing, even
        // though the text matches.
        QTest::newRow("do text, outside the asker's scope") << "lina"
                                                            << "DoText"
                                                            << "覆盖率" << QStringList();
    }
    // Titles are cut to their two-character tag, so the comparison checks which plans come back
    // and in what order.
    void query()
    {
        QFETCH(QString, asker);
        QFETCH(QString, condition);
        QFETCH(QString, value);
        QFETCH(QStringList, expected);

        QStringList titles;
        ask(f, asker, condition, value, &titles);
        for (QString &t : titles)
            t = t.left(2);
        QCOMPARE(titles, expected);
    }

    // Only P2 has "报表" in its title, so the first record is its only record. DeptName matches the
    // receiving department's name, not the issuer's. OverDay is 2 because P2 ended two days after
    // its due date.
    void answerRecordsAreFilled()
    {
        User u = logIn(f, QStringLiteral("zhangwei"));
        QVERIFY(u.c);
        TCBQueryPlan q = openQuery();
        q.Title = QStringLiteral("报表");
        u->send(skQueryPlan, q);
        const auto row = u->waitForRecord<TCBSendQury>(skQueryPlan);
        QVERIFY(row);
        QCOMPARE(row->PlanData.FromName, QStringLiteral("刘洋"));
        QCOMPARE(row->PlanData.ToName, QStringLiteral("赵磊"));
        QCOMPARE(row->PlanData.DeptName, QStringLiteral("开发组"));
        QCOMPARE(row->PlanData.OverDay, 2u);
        QCOMPARE(row->PlanData.Quality, 3);
    }

    // Conditions are substrings taken literally and case-sensitively, on the
    // wire in GBK: '%' and '_' are no wildcards, "Alpha" is not "alpha".
    void literalConditions_data()
    {
        QTest::addColumn<QString>("asker");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("expected");

        // As a LIKE pattern, "50%" would also match "5090完成". Taken literally, it matches only the
        // title that contains a percent sign.
        QTest::newRow("percent sign in a title") << "zhangwei"
                                                 << "Title"
                                                 << "50%" << items("50%完成");
        // A lone '%' used as a wildcard would return every plan.
        QTest::newRow("percent sign alone") << "zhangwei"
                                            << "Title"
                                            << "%" << items("50%完成");
        // As a pattern, '_' in "a_b" would also match "axb".
        QTest::newRow("underscore in a title") << "zhangwei"
                                               << "Title"
                                               << "a_b" << items("a_b 测试");
        QTest::newRow("underscore alone") << "zhangwei"
                                          << "Title"
                                          << "_" << items("a_b 测试");
        QTest::newRow("upper case") << "zhangwei"
                                    << "Title"
                                    << "Alpha" << items("Alpha 版本");
        QTest::newRow("lower case") << "zhangwei"
                                    << "Title"
                                    << "alpha" << items("alpha 版本");
        // "ALPHA" must match neither "Alpha" nor "alpha", so the query must not fold case.
        QTest::newRow("no case folding") << "zhangwei"
                                         << "Title"
                                         << "ALPHA" << QStringList();
        QTest::newRow("Chinese") << "zhangwei"
                                 << "Title"
                                 << "完成" << items("50%完成|5090完成");
        // The preview "进度_一半 计划" holds the underscore; the other plan's "进度一半 计划" must not match
        // "度_一".
        QTest::newRow("pattern characters in a preview") << "zhangwei"
                                                         << "PlanText"
                                                         << "度_一" << items("50%完成");
        // Read as a LIKE pattern, "100%_达" would also match "100a达标", with % empty and _ standing
        // for 'a'. Only the literal text matches.
        QTest::newRow("pattern characters in a long text") << "zhangwei"
                                                           << "DoText"
                                                           << "100%_达" << items("50%完成");
        QTest::newRow("Chinese in a long text") << "zhangwei"
                                                << "DoText"
                                                << "达标" << items("50%完成|5090完成");
        // 达标 is B4EF B1EA: the bytes EFB1 in between are 锉, which it does not hold.
        QTest::newRow("no match across two characters of a long text") << "zhangwei"
                                                                       << "DoText"
                                                                       << "锉" << QStringList();
        // 成率 is B3C9 C2CA: C9C2 is 陕.
        QTest::newRow("no match across two characters, second one") << "zhangwei"
                                                                    << "DoText"
                                                                    << "陕" << QStringList();
        // Both do texts end in this character, so a match that starts on a character boundary
        // still finds both plans.
        QTest::newRow("one whole character of a long text") << "zhangwei"
                                                            << "DoText"
                                                            << "标" << items("50%完成|5090完成");
        // The staff asker who receives "a_b 测试" finds it by a literal underscore.
        QTest::newRow("underscore, within the asker's scope") << "yangmin"
                                                              << "Title"
                                                              << "_" << items("a_b 测试");
        // This asker receives only the other two plans, neither of which has an underscore. A
        // wildcard '_' would have returned both.
        QTest::newRow("underscore, outside the asker's scope") << "zhaolei"
                                                               << "Title"
                                                               << "_" << QStringList();
        // No name contains '_'; a wildcard would have matched every plan.
        QTest::newRow("underscore in a name") << "zhangwei"
                                              << "ToName"
                                              << "_" << QStringList();
        QTest::newRow("percent sign in a department") << "zhangwei"
                                                      << "FromDeptName"
                                                      << "%" << QStringList();
        // Both plans assigned to this person come back, in the server's answer order.
        QTest::newRow("Chinese name") << "zhangwei"
                                      << "ToName"
                                      << "赵磊" << items("5090完成|axb 测试");
    }
    // Whole titles are compared here because the literal titles have no tag.
    void literalConditions()
    {
        QFETCH(QString, asker);
        QFETCH(QString, condition);
        QFETCH(QString, value);
        QFETCH(QStringList, expected);
        QStringList titles;
        ask(literal, asker, condition, value, &titles);
        QCOMPARE(titles, expected);
    }

    // Open work (and work finished in the last days) of the departments a
    // leader oversees; the fixture's finished plans are long past.
    void departmentWork_data()
    {
        QTest::addColumn<QString>("asker");
        QTest::addColumn<QStringList>("expected");
        // P1, P2 and P6 finished long before today, so only the open plans remain.
        QTest::newRow("level 3: every department") << "zhangwei" << items("P3|P4|P5|P7");
        QTest::newRow("level 2: own department and below") << "liuyang" << items("P3|P4");
        // P7 is issued from the same department as P5 but assigned outside it, and it is not
        // listed. Department work therefore follows the receiving department.
        QTest::newRow("level 2 without departments below") << "wuxia" << items("P5");
        QTest::newRow("level 1: own department") << "chenjing" << items("P3");
        QTest::newRow("staff: nothing") << "yangmin" << QStringList();
    }
    // The request is the bare kind byte with no body. Answers arrive as skMySendPlan records,
    // which takePlans gathers from the pending list.
    void departmentWork()
    {
        QFETCH(QString, asker);
        QFETCH(QStringList, expected);
        User u = logIn(f, asker);
        QVERIFY(u.c);
        u->clearPending();
        // Unlike send, this writes only the one byte and no record.
        u->sendRaw(QByteArray(1, char(skDeptPlan)));
        QVERIFY(settle({&u}));
        QStringList titles;
        for (const TCBPlan &p : takePlans(u, skMySendPlan))
            titles << p.Title.left(2);
        QCOMPARE(titles, expected);
    }

    // Rows come one per assignee, in the server's order, with counts over the plans in range and
    // in scope. For P1 (done on time) and P3 (doing and past due), the status counts are 0 1 1 0 2
    // 0 1. For P2, done late, the over count is 1. Quality counts index the Quality field, and the
    // score sums Inte, for example 80 + 0 = 80.
    void statistics_data()
    {
        QTest::addColumn<QString>("asker");
        QTest::addColumn<int>("typeId");
        QTest::addColumn<QString>("dept");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("march");
        // One row per person: "dept person counts...", status counts are
        // nodo doing done stop all over overWait; quality counts are
        // Q0..Q6 all score.
        QTest::addColumn<QStringList>("expected");

        // P6 began in February, so its assignee has no row among the March rows.
        QTest::newRow("status, everything in March")
            << "zhangwei" << 0 << ""
            << "" << true
            << items("行政部 李娜 1 0 0 0 1 0 1|开发组 杨敏 0 1 1 0 2 0 1|开发组 赵磊 0 0 1 0 1 1 0|测试组 "
                     "周杰 1 0 0 0 1 0 1|销售部 徐明 0 0 0 1 1 0 1");
        QTest::newRow("quality, everything in March")
            << "zhangwei" << 1 << ""
            << "" << true
            << items("行政部 李娜 1 0 0 0 0 0 0 1 0|开发组 杨敏 1 0 1 0 0 0 0 2 80|开发组 赵磊 0 0 0 1 0 0 0 "
                     "1 70|测试组 周杰 1 0 0 0 0 0 0 1 0|销售部 徐明 1 0 0 0 0 0 0 1 0");
        // Without a date range, P6's assignee appears with one plan done: 0 0 1 0 1 0 0.
        QTest::newRow("level 2, any date") << "liuyang" << 0 << ""
                                           << "" << false
                                           << items("技术部 刘洋 0 0 1 0 1 0 0|开发组 杨敏 0 1 1 0 2 0 "
                                                    "1|开发组 赵磊 0 0 1 0 1 1 0|测试组 周杰 1 0 0 0 1 0 1");
        QTest::newRow("staff: only themselves") << "yangmin" << 0 << ""
                                                << "" << false << items("开发组 杨敏 0 1 1 0 2 0 1");
        QTest::newRow("by department name")
            << "zhangwei" << 1 << "开发"
            << "" << false << items("开发组 杨敏 1 0 1 0 0 0 0 2 80|开发组 赵磊 0 0 0 1 0 0 0 1 70");
        QTest::newRow("by person name") << "zhangwei" << 0 << ""
                                        << "周" << false << items("测试组 周杰 1 0 0 0 1 0 1");
        QTest::newRow("nobody matches") << "zhangwei" << 0 << ""
                                        << "无名氏" << false << QStringList();
        // Names are matched literally, so "%_" matches no one.
        QTest::newRow("a name of pattern characters") << "zhangwei" << 0 << ""
                                                      << "%_" << false << QStringList();
        QTest::newRow("a department of pattern characters") << "zhangwei" << 1 << "_"
                                                            << "" << false << QStringList();
    }
    // A typeId of 0 collects status records and 1 collects quality records; records of the other
    // kind are skipped. The first date -1 leaves the begin range open, with the second date set to
    // 0.
    void statistics()
    {
        QFETCH(QString, asker);
        QFETCH(int, typeId);
        QFETCH(QString, dept);
        QFETCH(QString, name);
        QFETCH(bool, march);
        QFETCH(QStringList, expected);

        User u = logIn(f, asker);
        QVERIFY(u.c);
        TCBQueryCon q;
        q.typeID = typeId;
        q.DeptName = dept;
        q.UserName = name;
        // The March range runs from the start of March 1 to 23:59:59 on March 31.
        q.BeginDate1 = march ? day(2024, 3, 1) : -1;
        q.BeginDate2 = march ? dayEnd(QDate(2024, 3, 31)) : 0;
        u->clearPending();
        u->send(skQueryCon, q);
        QVERIFY(settle({&u}));
        QStringList rows;
        int n = 0;
        for (const Received &r : u->pending()) {
            if (typeId == 0 && r.kind == skQueryStatus) {
                const auto s = r.as<TCBSendQuryStatus>();
                // n counts only the records of the asked kind, so the positions must run 1, 2, …
                // with none missing.
                QCOMPARE(s.Current, ++n);
                QCOMPARE(s.Count, int(expected.size()));
                const TCBStatus &c = s.CBStatus;
                // Each record repeats the range's first date. When the range is open, the field is
                // 0, not the -1 that was sent.
                QCOMPARE(c.BeginDate, march ? day(2024, 3, 1) : 0.0);
                // Positions %1 and %2 are filled by the two-string arg. The seven numeric args
                // then fill %3 to %9 in order, matching the layout of the expected rows.
                rows << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                            .arg(c.DeptName, c.toName)
                            .arg(c.nodo)
                            .arg(c.doing)
                            .arg(c.done)
                            .arg(c.stop)
                            .arg(c.allCount)
                            .arg(c.OverCount)
                            .arg(c.OverWaitCount);
            } else if (typeId == 1 && r.kind == skQueryQuality) {
                const auto s = r.as<TCBSendQuryQuality>();
                QCOMPARE(s.Current, ++n);
                QCOMPARE(s.Count, int(expected.size()));
                const TCBQuality &c = s.CBQuality;
                QStringList cells{c.DeptName, c.toName};
                // The order here is Q0 to Q6, the count of all plans, then the sum of Inte,
                // matching the layout of the expected rows.
                for (int v : {c.Quality0, c.Quality1, c.Quality2, c.Quality3, c.Quality4, c.Quality5,
                              c.Quality6, c.allCount, c.allInte})
                    cells << QString::number(v);
                rows << cells.join(QLatin1Char(' '));
            }
        }
        QCOMPARE(rows, expected);
    }
};

// Runs the test object without a GUI application. The moc include that follows is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestPlansQuery)
#include "test_plans_query.moc"
