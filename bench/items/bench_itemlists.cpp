// The report tree, the diary tree and the bulletin strip of a user with
// 3,000 reports (both roots), 3,000 diary entries and 500 live bulletins,
// built from their packets as the session hands them over after the login;
// the bulletin reminder's tick over 500 bulletins; and result windows of
// 10,000 rows for each of the three queries. The records go through the
// session's dispatch (decoding included), without a network.
//   bench_itemlists [runs]
#include "bulletins/bulletinscontroller.h"
#include "diary/diarycontroller.h"
#include "directory/directory.h"
#include "directory/trees/treemodel.h"
#include "directory/varnix.h"
#include "protocol/daynumber.h"
#include "reports/reportscontroller.h"
#include "session/queryresults.h"
#include "session/session.h"
#include "settings/settingsstore.h"
#include "shell/fmain.h"
#include "shell/maincontroller.h"
#include "shell/shellcontext.h"
#include "support/fakeservices.h"
#include "texts/textrouter.h"
#include "workitems/resultwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace tavik;

namespace {

// Builds the packet as a server would send it, then hands dispatch the bytes after the kind byte
// together with their length. Decoding and dispatch therefore run as they do for network input.
template <class R>
void deliver(Session &s, quint8 kind, const R &r)
{
    const QByteArray p = packet(kind, r);
    s.dispatch(kind, p.constData() + 1, int(p.size() - 1));
}

// Takes the vector by value, so sorting leaves the caller's order intact. With an even count it
// picks the upper middle: for 4 values, index 2.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Members are built in declaration order, and later ones take references to earlier ones (session
// to v and dir, ctx to nearly all of them). The order must stay, and the members are destroyed in
// reverse.
struct Client
{
    // Holds the settings for this run and is removed with the Client.
    QTemporaryDir tmp;
    SettingsStore store{tmp.path()};
    Varnix v;
    Directory dir;
    Session session{v, dir};
    ui::TFMain window;
    ui::MainController controller{v, dir, session, store, window};
    TextRouter texts{session};
    test::FakeAlert alert;
    test::FakeAttachments attachments;
    test::FakeExporter exporter;
    ui::ShellContext ctx{v, dir, session, store, window, controller, alert, attachments, exporter, texts};
    ui::ReportsController reports{ctx};
    ui::DiaryController diary{ctx};
    ui::BulletinsController bulletins{ctx};

    // The branch and the user with ID 7 are registered first, so that records carrying UserID 7
    // below belong to this user.
    Client()
    {
        Employee me;
        me.ID = 7;
        me.BranchID = 1;
        me.LoginName = QStringLiteral("zhang");
        me.Name = QStringLiteral("张三");
        me.LevelID = 3;
        me.BoardID = 1;
        dir.addBranch(Branch{1, 0, QStringLiteral("总部"), 0});
        dir.Me = dir.addEmployee(me);
        window.show();
        session.ClientLogin(); // the trees' roots, as after the last directory record
        // Runs the pending events before the timer starts, so work queued by the login is not
        // counted in the first figure.
        QCoreApplication::processEvents();
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Offscreen is set only when no platform was chosen, so the benchmark can still be run on
    // screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A missing or non-numeric argument gives atoi 0, which is raised to 1. Without an argument
    // there are 5 runs.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // A fixed day keeps the record dates and the reminder clock consistent from run to run.
    const double day = daynumber::fromDate(QDate(2026, 1, 5));

    std::vector<double> lists, ticks, logRows, workRows, boardRows;
    for (int run = 0; run < runs; ++run) {
        // A fresh Client each run keeps one run's items out of the next run's figures.
        Client c;
        QElapsedTimer t;
        t.start();
        for (int i = 1; i <= 3000; ++i) {
            TCBLogSub r;
            r.Logid = i;
            // Odd i goes to 7, the user, and even i to 8.
            r.UserID = i % 2 ? 7 : 8; // half of them sent up to the user
            r.UserName = QStringLiteral("user%1").arg(i % 50);
            r.Title = QStringLiteral("W-2026%1").arg(i % 53);
            r.TypeID = i % 5;
            // Dates reach back up to 399 days.
            r.LogDate = day - i % 400;
            deliver(c.session, skLog, r);
        }
        for (int i = 1; i <= 3000; ++i) {
            TCBWorkSub r;
            r.Workid = i;
            r.UserID = 7;
            r.Title = QStringLiteral("日志%1").arg(i);
            r.WorkDate = day - i % 400;
            deliver(c.session, skWork, r);
        }
        for (int i = 1; i <= 500; ++i) {
            TCBBoardSub r;
            r.id = i;
            r.Title = QStringLiteral("公告(第%1号)").arg(i);
            r.FromName = QStringLiteral("zhang");
            r.WhoName = QStringLiteral("李四");
            // For i up to 500, i % 1440 is i, so each bulletin falls i minutes after midnight
            // (00:01 to 08:20). That puts all of them after the tick's clock of 00:00:00.5.
            r.HintDate = day + double(i % 1440) / 1440.0;
            deliver(c.session, skBoardMSG, r);
        }
        // The event processing and the repaint are timed too, so the figure covers the model
        // updates and the painting of the window.
        QCoreApplication::processEvents();
        c.window.repaint();
        lists.push_back(t.nsecsElapsed() / 1e6);

        // The tick when nothing is due: every bulletin is looked at.
        c.bulletins.setClock([] { return QDateTime(QDate(2026, 1, 5), QTime(0, 0, 0, 500)); });
        // Each of the 50 ticks is timed on its own.
        for (int k = 0; k < 50; ++k) {
            t.restart();
            c.bulletins.tBoardTimer();
            ticks.push_back(t.nsecsElapsed() / 1e6);
        }

        // 10,000-row answers: from the last record to the window shown.
        auto series = [&](auto &&one, std::vector<double> &out) {
            QList<ui::ResultWindow *> shown;
            // The first 9,999 rows go in untimed. Timing starts only with row 10,000, where
            // Current equals Count.
            for (int i = 1; i <= 9999; ++i)
                one(i);
            QElapsedTimer w;
            w.start();
            one(10000);
            QCoreApplication::processEvents();
            out.push_back(w.nsecsElapsed() / 1e6);
        };
        series(
            [&](int i) {
                TCBSendQuryLog a;
                a.Current = i;
                a.Count = 10000;
                a.LogData.Logid = i;
                a.LogData.LogDate = day - i % 700;
                a.LogData.Title = QStringLiteral("报告%1").arg(i);
                a.LogData.Content = QStringLiteral("本周完成的工作内容");
                a.LogData.Length = 18;
                a.LogData.UserName = QStringLiteral("user%1").arg(i % 50);
                deliver(c.session, skQueryLog, a);
            },
            logRows);
        series(
            [&](int i) {
                TCBSendQuryWork a;
                a.Current = i;
                a.Count = 10000;
                a.WorkData.Workid = i;
                a.WorkData.WorkDate = day - i % 700;
                a.WorkData.Title = QStringLiteral("日志%1").arg(i);
                // The 200-byte Content matches Length 200.
                a.WorkData.Content = QByteArray(200, 'x');
                a.WorkData.Length = 200;
                deliver(c.session, skQueryWork, a);
            },
            workRows);
        series(
            [&](int i) {
                TCBSendQuryBoard a;
                a.Current = i;
                a.Count = 10000;
                a.CBBoardSub.id = i;
                a.CBBoardSub.HintDate = day - i % 700;
                a.CBBoardSub.Title = QStringLiteral("公告%1").arg(i);
                deliver(c.session, skQueryBoard, a);
            },
            boardRows);
    }
    // Medians and worsts are taken over all runs. Each runs has at least one entry, since runs is
    // at least 1.
    std::printf(
        "lists built (3,000 reports, 3,000 diary entries, 500 bulletins): median %.1f ms, worst %.1f ms\n",
        median(lists), *std::max_element(lists.begin(), lists.end()));
    std::printf("bulletin reminder tick over 500: median %.3f ms, worst %.3f ms\n", median(ticks),
                *std::max_element(ticks.begin(), ticks.end()));
    std::printf(
        "10,000-row result window shown: reports %.1f ms, diary %.1f ms, bulletins %.1f ms (medians)\n",
        median(logRows), median(workRows), median(boardRows));
    return 0;
}
