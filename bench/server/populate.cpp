// Fills a database with a large organisation for the benchmarks: D
// departments in a two-level tree and N accounts "u0".."u<N-1>", all with
// one password (hashed once: each login still checks it in full).
#include "server/password.h"
#include "server/storage/storage.h"

#include <QCoreApplication>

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
    if (db.path.isEmpty()) {
        std::fprintf(stderr, "usage: tavik-bench-populate --db FILE --employees N [--departments D] "
                             "[--password PW] [--iterations K]\n");
        return 2;
    }
    Storage storage(db);
    if (const QString e = storage.open(); !e.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(e));
        return 1;
    }
    const QString hash = password::hash(pw, iterations);
    QList<qint32> deptIds;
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
            if (!storage.accounts().addAccount(row))
                return false;
        }
        return storage.accounts().bumpDirectoryVersion();
    });
    std::printf("%s: %d departments, %d accounts\n", ok ? "done" : "FAILED", departments, employees);
    return ok ? 0 : 1;
}
