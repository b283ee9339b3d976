// Screenshots of the report, diary and bulletin windows for docs/: two
// clients against a tavik-server with the demo organisation on loopback,
// each window filled as a user would fill it, grabbed off screen.
//   item_shots OUTPUT_FOLDER
#include "itemclient.h"
#include "support/demoserver.h"

#include "bulletins/tfboard.h"
#include "bulletins/tfboardquerycon.h"
#include "diary/tfwork.h"
#include "diary/tfworkquery.h"
#include "reports/tflog.h"
#include "reports/tfquerylog.h"
#include "session/queryresults.h"
#include "shell/skin.h"
#include "workitems/bytememo.h"
#include "workitems/resultwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

using namespace tavik;
using namespace tavik::ui;

namespace {

// The same password is given to the demo set-up and to both logins, so the demo accounts accept
// it.
const QString kPassword = QStringLiteral("shots-1");
// The output folder from argv[1]; shoot() writes each PNG there.
QString g_out;

// Runs the event loop for a fixed time so that layout, painting and any pending replies are
// handled before a grab.
void settle(int ms = 300)
{
    QDeadlineTimer until(ms);
    while (!until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Polls the condition between event batches, waking at least every 20 ms. It returns false once
// the time limit has passed without the condition becoming true.
bool waitFor(const std::function<bool()> &done, int ms = 10000)
{
    QDeadlineTimer until(ms);
    while (!done()) {
        if (until.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// A failed save is reported on stderr but does not stop the run, so one missing shot does not cost
// the others.
void shoot(QWidget *w, const QString &name)
{
    w->show();
    w->raise();
    settle();
    const QString file = g_out + QLatin1Char('/') + name;
    if (!w->grab().save(file))
        std::fprintf(stderr, "item_shots: cannot write %s\n", qPrintable(file));
    else
        std::printf("item_shots: %s\n", qPrintable(file));
}

// Picks the window opened last, or null for an empty list.
template <class W>
W *latest(QList<W *> list)
{
    return list.isEmpty() ? nullptr : list.last();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    applyChineseFont(app);
    // Exit code 2 means a usage error; 1 means the server or a login could not be set up.
    if (argc < 2) {
        std::fprintf(stderr, "usage: item_shots OUTPUT_FOLDER\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir tmp;
    const QString db = tmp.path() + QStringLiteral("/demo.db");
    test::DemoServer server(QStringLiteral(TAVIK_SERVER), db);
    if (!server.initDemo(kPassword))
        return 1;
    if (!server.start())
        return 1;
    // Each client gets its own config folder, so their user.ini files do not overwrite each other.
    auto author = test::ItemClient::logIn(tmp.path() + QStringLiteral("/a"), server.port(),
                                          QStringLiteral("liuyang"), kPassword);
    auto leader = test::ItemClient::logIn(tmp.path() + QStringLiteral("/b"), server.port(),
                                          QStringLiteral("zhangwei"), kPassword);
    if (!author || !leader)
        return 1;

    // A weekly report, written and sent.
    TFLog *log = author->reports.openNew(false);
    log->periodButton(1)->click();
    log->content()->insertPlainText(
        QStringLiteral("完成客户端报告窗口的开发与测试；\n修正周报标题在年末的周数；\n"
                       "与测试组核对工作日记的可见范围。"));
    log->sumUp()->setText(QStringLiteral("按计划完成，测试全部通过。"));
    log->nextStep()->setText(QStringLiteral("下周完成公告提醒和查询结果的导出。"));
    shoot(log, QStringLiteral("report-window.png"));
    log->OKClick();

    // The leader reviews it.
    TreeModel *leaderLogs = leader->controller.logTree();
    // The leader's report tree fills in from the server after the author sends the report. The id
    // is taken from the first entry under the second top-level node once that entry appears.
    if (!waitFor([&] { return !leaderLogs->root()->children[1]->children.empty(); }))
        return 1;
    const qint32 logid = leaderLogs->root()->children[1]->children[0]->itemId;
    leader->reports.requestReport(logid);
    if (!waitFor([&] { return !leader->reports.openWindows().isEmpty(); }))
        return 1;
    TFLog *review = latest(leader->reports.openWindows());
    // The result is not checked: if the content is late, the review shot is still taken.
    waitFor([&] { return review->content()->text().contains(QStringLiteral("核对")); });
    review->reText()->setText(QStringLiteral("进度良好，注意公告提醒的边界情况。"));
    review->inte()->setText(QStringLiteral("90"));
    shoot(review, QStringLiteral("report-review.png"));
    review->OKClick();

    // Diary entries and the diary page.
    const std::pair<QString, int> entries[] = {
        {QStringLiteral("需求评审"), 0}, {QStringLiteral("代码走查"), 2}, {QStringLiteral("个人学习"), 1}};
    for (const auto &[title, visibility] : entries) {
        TFWork *w = author->diary.openNew(false);
        w->titleEdit()->setText(title);
        w->visibilityButton(visibility)->click();
        w->content()->insertPlainText(title + QStringLiteral("：上午与开发组一起完成。"));
        if (visibility == 2) {
            w->remark()->setText(QStringLiteral("记录在案"));
            shoot(w, QStringLiteral("diary-window.png"));
        }
        w->OKClick();
    }

    // A bulletin to everybody with a reminder, then the main window with
    // the report tree and the bulletin strip.
    TFBoard *board = author->bulletins.openNew(false);
    board->titleEdit()->setText(QStringLiteral("周五下午技术分享会"));
    board->content()->insertPlainText(QStringLiteral("周五14:00在三楼会议室，欢迎各部门参加。"));
    board->toObj()->setText(QStringLiteral("陈静"));
    board->stTime()->setText(QStringLiteral("13:30:00"));
    board->theWeek()->setCurrentIndex(6);
    shoot(board, QStringLiteral("bulletin-window.png"));
    board->OKClick();
    // Waits until all three diary entries have returned to the author's tree and the bulletin
    // shows in the strip, so the main-window shots contain them.
    waitFor([&] { return author->bulletins.strip()->rowCount() > 0 && author->diaryTitles().size() == 3; });
    // The score of 90 given at 530 reaches the author through the server; waiting for it shows the
    // review on the report page.
    waitFor([&] {
        const TreeNode *n = author->controller.logTree()->firstItemNode(logid);
        return n && n->item.value<TCBLogSub>().Inte == 90;
    });
    author->window.resize(300, 620);
    author->window.pages()->setCurrentWidget(author->window.page(TFMain::PageLog));
    shoot(&author->window, QStringLiteral("main-reports-bulletins.png"));
    author->window.pages()->setCurrentWidget(author->window.page(TFMain::PageDiary));
    shoot(&author->window, QStringLiteral("main-diary.png"));

    // The query dialogs and their result windows.
    auto query = [&](QDialog *dialog, const QString &shot, quint8 kind, const QString &resultShot) {
        shoot(dialog, shot);
        bool ready = false;
        auto c = QObject::connect(&author->session.queries(), &QueryResults::resultReady, dialog,
                                  [&ready, kind](quint8 k) { ready = ready || k == kind; });
        if (auto *q = qobject_cast<TFQueryLog *>(dialog))
            q->QueryClick();
        else if (auto *q = qobject_cast<TFWorkQuery *>(dialog))
            q->QueryClick();
        else if (auto *q = qobject_cast<TFBoardQueryCon *>(dialog))
            q->QueryClick();
        waitFor([&] { return ready; });
        // The connection captures locals by reference, so it is removed before the lambda returns.
        QObject::disconnect(c);
        settle();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *r = qobject_cast<ResultWindow *>(w);
                r && r->isVisible() && !r->property("shot").toBool()) {
                r->setProperty("shot", true);
                r->resize(760, 260);
                shoot(r, resultShot);
            }
    };
    TFQueryLog logQuery(author->session);
    query(&logQuery, QStringLiteral("report-query.png"), skQueryLog, QStringLiteral("report-results.png"));
    TFWorkQuery workQuery(author->session);
    query(&workQuery, QStringLiteral("diary-query.png"), skQueryWork, QStringLiteral("diary-results.png"));
    TFBoardQueryCon boardQuery(author->session);
    query(&boardQuery, QStringLiteral("bulletin-query.png"), skQueryBoard,
          QStringLiteral("bulletin-results.png"));

    // Both clients log out before the servers and the temporary folder are torn down.
    author->session.ClientLogout();
    leader->session.ClientLogout();
    return 0;
}
