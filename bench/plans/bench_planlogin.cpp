// The plan trees of a busy user as a login delivers them: tavik-server on
// loopback with a database holding P plans for account u3 to do and P it
// issued (tavik-bench-populate --plans P), the client's session and plan
// trees logging in as u3. Prints the time from the login reply to both trees
// holding every plan, and the resident memory afterwards.
//   bench_planlogin --server PATH --populate PATH [--plans 5000] [--rounds 3]
#include "directory/directory.h"
#include "directory/trees/listviewdata.h"
#include "directory/trees/treemodel.h"
#include "directory/varnix.h"
#include "plans/plantrees.h"
#include "session/session.h"

#include "../resident.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace tavik;
using bench::residentKiB;

namespace {

int plansUnder(const TreeModel &tree)
{
    int n = 0;
    for (TreeNode *heading : {PlanTrees::waitNode(tree), PlanTrees::overNode(tree)})
        if (heading)
            n += int(heading->children.size());
    return n;
}

// One login: the time from the login reply (the trees are built empty
// then) to the last plan in its tree, in ms; negative when it did not come.
double loginOnce(quint16 port, int plans, long *rss)
{
    Varnix v;
    Directory dir;
    Session session(v, dir);
    TreeModel myWork, issued, dept;
    PlanTrees trees(myWork, issued, dept, dir, v);
    trees.registerHandlers(session);

    QElapsedTimer t;
    double took = -1;
    QEventLoop loop;
    auto check = [&] {
        if (took < 0 && t.isValid() && plansUnder(myWork) == plans && plansUnder(issued) == plans) {
            took = t.nsecsElapsed() / 1e6;
            loop.quit();
        }
    };
    QObject::connect(&session, &Session::treeRequested, &session, [&](TreeKind kind) {
        if (kind == TreeKind::MyWork) {
            t.start(); // the login reply is being handled
            GetListViewData(myWork, tsMyWork, dir, v);
        } else if (kind == TreeKind::MyPublishedWork) {
            GetListViewData(issued, tsMySentWork, dir, v);
        }
    });
    for (TreeModel *m : {&myWork, &issued})
        QObject::connect(m, &QAbstractItemModel::rowsInserted, &session, check);

    v.HostName = QStringLiteral("127.0.0.1");
    v.HostIP = QStringLiteral("127.0.0.1");
    v.ServerPort = port;
    v.LoginName = QStringLiteral("u3");
    v.Password = QStringLiteral("bench");
    v.DontAutoConnect = true;
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit); // a bound, not a pause
    session.SendIdentity();
    loop.exec();
    *rss = residentKiB();
    session.ClientLogout();
    return took;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto value = [&](const char *name, const QString &fallback) {
        const qsizetype i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const QString serverBin = value("--server", QString());
    const QString populateBin = value("--populate", QString());
    const int plans = qMax(1, value("--plans", QStringLiteral("5000")).toInt());
    const int rounds = qMax(1, value("--rounds", QStringLiteral("3")).toInt());
    if (serverBin.isEmpty() || populateBin.isEmpty()) {
        std::fprintf(stderr,
                     "usage: bench_planlogin --server PATH --populate PATH [--plans P] [--rounds R]\n");
        return 2;
    }
    QTemporaryDir work;
    const QString db = work.filePath(QStringLiteral("plans.db"));
    if (QProcess::execute(populateBin,
                          {QStringLiteral("--db"), db, QStringLiteral("--employees"), QStringLiteral("200"),
                           QStringLiteral("--departments"), QStringLiteral("10"),
                           QStringLiteral("--iterations"), QStringLiteral("1000"), QStringLiteral("--plans"),
                           QString::number(plans)}) != 0) {
        std::fprintf(stderr, "populating failed\n");
        return 1;
    }
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(serverBin,
                 {QStringLiteral("--db"), db, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    quint16 port = 0;
    QByteArray seen;
    static const QRegularExpression listening(QStringLiteral("listening on .*:(\\d+)"));
    while (!port && server.waitForReadyRead(10'000)) {
        seen += server.readAll();
        if (const auto m = listening.match(QString::fromUtf8(seen)); m.hasMatch())
            port = quint16(m.captured(1).toUInt());
    }
    if (!port) {
        std::fprintf(stderr, "the server did not start:\n%s\n", seen.constData());
        return 1;
    }
    std::vector<double> times;
    long rss = 0;
    for (int i = 0; i < rounds; ++i) {
        const double ms = loginOnce(port, plans, &rss);
        if (ms < 0) {
            std::fprintf(stderr, "login %d: the plans did not all arrive\n", i + 1);
            return 1;
        }
        times.push_back(ms);
        std::printf("login %d: %d + %d plans in both trees %.1f ms after the login reply; resident %ld KiB\n",
                    i + 1, plans, plans, ms, rss);
    }
    std::sort(times.begin(), times.end());
    std::printf("median of %d logins: %.1f ms\n", rounds, times[times.size() / 2]);
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
