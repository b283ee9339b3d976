// Fills a database with a large organisation for the benchmarks: D
// departments in a two-level tree and N accounts "u0".."u<N-1>", all with
// one password (hashed once: each login still checks it in full).
// --plans P gives account u3 (a leader) P plans to do, from u1, and P plans
// it issued to u2, half of each finished, as "我的工作" and "我发布的工作"
// of a busy user.
#include "protocol/daynumber.h"
#include "server/password.h"
#include "server/storage/storage.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cmath>
#include <cstdio>

using namespace tavik::server;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto value = [&](const char *name, const QString &fallback) {
        const qsizetype i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    DatabaseConfig db;
    db.path = value("--db", QString());
    const int employees = value("--employees", QStringLiteral("1000")).toInt();
    const int departments = qMax(1, value("--departments", QStringLiteral("50")).toInt());
    const QString pw = value("--password", QStringLiteral("bench"));
    const int iterations = value("--iterations", QStringLiteral("20000")).toInt();
    const int plans = qMax(0, value("--plans", QStringLiteral("0")).toInt());
    if (db.path.isEmpty()) {
        std::fprintf(stderr, "usage: tavik-bench-populate --db FILE --employees N [--departments D] "
                             "[--password PW] [--iterations K] [--plans P]\n");
        return 2;
    }
    Storage storage(db);
    if (const QString e = storage.open(); !e.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(e));
        return 1;
    }
    const QString hash = password::hash(pw, iterations);
    QList<qint32> deptIds;
    QList<qint32> accountIds;
    const bool ok = storage.database().transaction([&] {
        for (int d = 0; d < departments; ++d) {
            DepartmentRow row;
            row.name = QStringLiteral("部门%1").arg(d);
            row.parentId = d == 0 ? 0 : deptIds.first();
            row.position = d;
            const auto id = storage.accounts().addDepartment(row);
            if (!id)
                return false;
            deptIds << *id;
        }
        for (int i = 0; i < employees; ++i) {
            AccountRow row;
            row.loginName = QStringLiteral("u%1").arg(i);
            row.passwordHash = hash;
            row.name = QStringLiteral("员工%1").arg(i);
            row.toolTips = QStringLiteral("职员");
            row.branchId = deptIds.at(i % departments);
            row.levelId = i % 4;
            row.sendId = 1;
            row.orderSeq = i;
            const auto id = storage.accounts().addAccount(row);
            if (!id)
                return false;
            accountIds << *id;
        }
        if (plans > 0 && employees < 4)
            return false;
        // Begun a week ago, due in a month; the finished ones ended yesterday,
        // within the days finished plans are still sent at login.
        const double today = std::floor(tavik::daynumber::fromDateTime(QDateTime::currentDateTime()));
        for (int i = 0; i < 2 * plans; ++i) {
            const bool mine = i < plans;
            PlanRow row;
            tavik::TCBPlan &p = row.plan;
            p.FromID = accountIds.at(mine ? 1 : 3);
            p.ToID = accountIds.at(mine ? 3 : 2);
            p.FromName = QStringLiteral("员工%1").arg(mine ? 1 : 3);
            p.ToName = QStringLiteral("员工%1").arg(mine ? 3 : 2);
            p.Title = QStringLiteral("第%1项工作安排").arg(i + 1);
            p.PlanText = QStringLiteral("计划内容").repeated(20);
            p.DoText = QStringLiteral("执行内容").repeated(20);
            p.CreateDate = today - 7;
            p.BeginDate = today - 7;
            p.PlanDate = today + 30;
            p.TheDay = 30;
            p.DayHours = 8;
            p.Status = i % 2 == 0 ? 2 : i % 4 == 1 ? 1 : 0;
            p.EndDate = p.Status == 2 ? today - 1 : 0;
            p.Process = p.Status == 2 ? 100 : 50;
            p.isNew = i % 3 == 0;
            row.fromDeptId = deptIds.at((mine ? 1 : 3) % departments);
            row.toDeptId = deptIds.at((mine ? 3 : 2) % departments);
            if (!storage.plans().add(row))
                return false;
        }
        return storage.accounts().bumpDirectoryVersion();
    });
    std::printf("%s: %d departments, %d accounts, %d plans\n", ok ? "done" : "FAILED", departments, employees,
                2 * plans);
    return ok ? 0 : 1;
}
