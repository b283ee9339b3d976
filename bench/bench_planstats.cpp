// Plan statistics and plan queries on a large plan table, as the database
// does them: a fresh SQLite file with D departments (ten at the top, the
// rest below them), E people and P plans with titles in Chinese, then each
// question run several times; the median and the fastest run are printed.
// "all rows" loads every plan into memory, for comparison with matching and
// counting in memory.
//
//   bench_planstats [plans] [runs]      (defaults 200000 and 7)
#include "server/storage/storage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tavik::server;

namespace {

// Ten top departments and 100 below them; the first department gets children 10, 20 and so on up
// to 100, which makes the "11 departments" of the level 2 case.
constexpr int Departments = 110;
constexpr int People = 2000;
// Day numbers of 2024-01-01 and of "today" for the overdue columns.
constexpr double FirstDay = 45292;
// 408 days after FirstDay.
constexpr double Today = 45700;

// Fills everything inside one transaction() call; the first failing insert makes the lambda return
// false, and populate returns that.
bool populate(Storage &s, int plans, QList<qint32> *deptIds, QList<qint32> *peopleIds)
{
    return s.database().transaction([&] {
        for (int d = 0; d < Departments; ++d) {
            DepartmentRow row;
            row.name = QStringLiteral("部门%1").arg(d);
            // By the time d reaches 10, deptIds already holds the ten top IDs, so at(d % 10) is
            // always a top department.
            row.parentId = d < 10 ? 0 : deptIds->at(d % 10);
            row.position = d;
            const auto id = s.accounts().addDepartment(row);
            if (!id)
                return false;
            *deptIds << *id;
        }
        for (int i = 0; i < People; ++i) {
            AccountRow row;
            row.loginName = QStringLiteral("u%1").arg(i);
            row.passwordHash = QStringLiteral("x");
            row.name = QStringLiteral("员工%1").arg(i);
            // People are spread round-robin over departments, and levels cycle from 0 to 3.
            row.branchId = deptIds->at(i % Departments);
            row.levelId = i % 4;
            row.orderSeq = i;
            const auto id = s.accounts().addAccount(row);
            if (!id)
                return false;
            *peopleIds << *id;
        }
        // One prepared statement for the bulk of the rows.
        QSqlQuery q = s.database().query();
        if (!q.prepare(
                QStringLiteral("INSERT INTO plans (from_id, to_id, from_dept_id, to_dept_id, from_name, "
                               "to_name, begin_date, plan_date, end_date, title, plan_text, status, quality, "
                               "inte, the_day) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
            return false;
        // A fixed seed, so every run builds the same table.
        QRandomGenerator rng(42);
        const QStringList words{QStringLiteral("登录模块"), QStringLiteral("报表导出"),
                                QStringLiteral("单元测试"), QStringLiteral("客户拜访"),
                                QStringLiteral("物资申请"), QStringLiteral("技术规划")};
        for (int i = 0; i < plans; ++i) {
            const int from = rng.bounded(People), to = rng.bounded(People);
            const double begin = FirstDay + rng.bounded(365);
            // begin falls within the first 365 days, and the due date is 1 to 20 days after it.
            const double due = begin + 1 + rng.bounded(20);
            const int status = rng.bounded(4);
            // Only status 2 gets an end date, from 5 days before to 4 days after due, plus 0.7;
            // e.g. due 45300 with a draw of 3 gives 45298.7. Other statuses store 0.
            const double end = status == 2 ? due - 5 + rng.bounded(10) + 0.7 : 0;
            q.addBindValue(peopleIds->at(from));
            q.addBindValue(peopleIds->at(to));
            // The plan's departments use the same i % Departments rule as the accounts, so each
            // plan's department matches its person's branch.
            q.addBindValue(deptIds->at(from % Departments));
            q.addBindValue(deptIds->at(to % Departments));
            q.addBindValue(QStringLiteral("员工%1").arg(from));
            q.addBindValue(QStringLiteral("员工%1").arg(to));
            // begin gets a fraction of a day, while plan_date stays whole.
            q.addBindValue(begin + 0.375);
            q.addBindValue(due);
            q.addBindValue(end);
            q.addBindValue(QStringLiteral("%1 第%2号").arg(words.at(i % words.size())).arg(i));
            q.addBindValue(QStringLiteral("计划 %1").arg(i));
            q.addBindValue(status);
            q.addBindValue(status == 2 ? rng.bounded(7) : 0);
            q.addBindValue(status == 2 ? rng.bounded(101) : 0);
            // Whole days from begin to due, 1 to 20.
            q.addBindValue(qint64(due - begin));
            if (!q.exec())
                return false;
        }
        return true;
    });
}

struct Figures
{
    double medianMs = 0;
    double bestMs = 0;
};

// Any false from run ends the measurement with {-1, -1}, which report counts as a failure;
// otherwise it gives the upper-middle and the fastest of the sorted times.
Figures measure(int runs, const std::function<bool()> &run)
{
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        if (!run())
            return {-1, -1};
        ms << double(t.nsecsElapsed()) / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    return {ms.at(ms.size() / 2), ms.first()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int plans = args.size() > 1 ? qMax(1, args[1].toInt()) : 200'000;
    const int runs = args.size() > 2 ? qMax(1, args[2].toInt()) : 7;

    QTemporaryDir dir;
    DatabaseConfig config;
    config.path = dir.filePath(QStringLiteral("plans.db"));
    Storage storage(config);
    if (const QString e = storage.open(); !e.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(e));
        return 1;
    }
    QList<qint32> deptIds, peopleIds;
    QElapsedTimer fill;
    fill.start();
    if (!populate(storage, plans, &deptIds, &peopleIds)) {
        std::fprintf(stderr, "could not fill the database\n");
        return 1;
    }
    std::printf("%d plans, %d departments, %d people; filled in %.1f s\n", plans, Departments, People,
                double(fill.elapsed()) / 1000);

    PlanStore &store = storage.plans();
    auto asker = [&](PlanReach::Kind kind) {
        PlanConditions c;
        c.reach.kind = kind;
        // Every case asks as the first person and the first department.
        c.reach.userId = peopleIds.first();
        c.reach.departmentId = deptIds.first(); // a top department with ten below it
        c.today = Today;
        return c;
    };
    int failures = 0;
    auto report = [&](const char *what, const Figures &f, const QString &note) {
        if (f.medianMs < 0)
            ++failures;
        std::printf("%-44s median %8.1f ms  best %8.1f ms  %s\n", what, f.medianMs, f.bestMs,
                    qPrintable(note));
    };

    qsizetype rowsSeen = 0;
    const Figures loadAll = measure(runs, [&] {
        // An empty filter with a limit of plans returns every row.
        const auto rows = store.select(QString(), {}, plans);
        rowsSeen = rows ? rows->size() : 0;
        return bool(rows);
    });
    report("all rows loaded (in-memory counting's start)", loadAll, QStringLiteral("%1 rows").arg(rowsSeen));

    const auto tallyCase = [&](const char *what, PlanConditions c) {
        c.issuedToo = false; // counted where received, as the statistics do
        qint64 counted = 0;
        qsizetype groups = 0;
        const Figures f = measure(runs, [&] {
            const auto t = store.tally(c);
            if (!t)
                return false;
            groups = t->size();
            counted = 0;
            // counted is reset each run, so it holds the last run's total across all groups.
            for (const PlanTally &x : *t)
                counted += x.all;
            return true;
        });
        report(what, f, QStringLiteral("%1 rows, %2 plans counted").arg(groups).arg(counted));
        return counted;
    };
    const qint64 everything = tallyCase("statistics, level 3, no condition", asker(PlanReach::Everything));
    // The unrestricted tally must count every plan; any other total is a failure.
    if (everything != plans) {
        std::printf("statistics counted %lld of %d plans\n", static_cast<long long>(everything), plans);
        ++failures;
    }
    tallyCase("statistics, level 2 (11 departments)", asker(PlanReach::DepartmentAndBelow));
    PlanConditions month = asker(PlanReach::Everything);
    // Days 31 to just under 60 after 2024-01-01, i.e. February; the upper bound stays below 60 so
    // that begin values on the 29th, which carry the day fraction, fall inside.
    month.begin = PlanConditions::Days{FirstDay + 31, FirstDay + 59.99999};
    tallyCase("statistics, level 3, one month", month);
    PlanConditions named = asker(PlanReach::Everything);
    named.toName = QStringLiteral("员工19");
    tallyCase("statistics, level 3, name contains", named);

    const auto findCase = [&](const char *what, const PlanConditions &c) {
        qsizetype found = 0;
        const Figures f = measure(runs, [&] {
            // At most 10,001 rows are returned per query.
            const auto rows = store.find(c, 10'001);
            found = rows ? rows->size() : 0;
            return bool(rows);
        });
        report(what, f, QStringLiteral("%1 rows").arg(found));
    };
    PlanConditions open = asker(PlanReach::Everything);
    // An overdue span of -9999 to 9999 leaves the overdue condition open.
    open.overDays = PlanConditions::Span{-9999, 9999};
    findCase("query, level 3, open conditions", open);
    PlanConditions title = open;
    // Titles end in "第i号", so this matches only plan 12345, and only when there are more than
    // 12345 plans.
    title.title = QStringLiteral("第12345号");
    findCase("query, level 3, title contains", title);
    PlanConditions late = open;
    late.overDays = PlanConditions::Span{30, 9999};
    findCase("query, level 3, overdue 30 days or more", late);
    PlanConditions staff = asker(PlanReach::Own);
    staff.overDays = open.overDays;
    findCase("query, staff, own plans", staff);
    // Exits with 1 if any measurement failed or the full count was wrong.
    return failures == 0 ? 0 : 1;
}
