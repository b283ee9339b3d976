// Reports, diary entries and bulletins end to end: several whole clients
// (main window, session, the three subsystems' controllers) against a
// tavik-server with the demo organisation on loopback.
#include "itemclient.h"
#include "support/demoserver.h"

#include "bulletins/bulletinscontroller.h"
#include "bulletins/tfboard.h"
#include "diary/diarycontroller.h"
#include "diary/tfwork.h"
#include "directory/directory.h"
#include "directory/trees/treemodel.h"
#include "directory/varnix.h"
#include "protocol/daynumber.h"
#include "reports/reportscontroller.h"
#include "reports/tflog.h"
#include "session/session.h"
#include "settings/messages.h"
#include "settings/settingsstore.h"
#include "shell/fmain.h"
#include "shell/maincontroller.h"
#include "shell/shellcontext.h"
#include "support/fakeservices.h"
#include "texts/textrouter.h"
#include "workitems/bytememo.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavik;
using namespace tavik::ui;

namespace {

// The one password for the whole run: initDemo sets it for the demo organisation and every logIn
// passes it, so each demo login used here must accept it.
const QString kPassword = QStringLiteral("items-e2e-1");

using Client = test::ItemClient;

} // namespace

// One demo server serves every test function, while each function logs in its own clients and
// cleanup logs them out, so no function sees another's windows or state.
class TestItemsEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The server database lives in the temporary directory, so every run starts from a freshly
    // initialised demo organisation.
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        const QString db = m_tmp.path() + QStringLiteral("/demo.db");
        // The first argument comes from the TAVIK_SERVER macro, which must expand to a string
        // literal for QStringLiteral to accept it.
        m_server = std::make_unique<test::DemoServer>(QStringLiteral(TAVIK_SERVER), db);
        QVERIFY(m_server->initDemo(kPassword));
        QVERIFY(m_server->start());
        // Replacing the message handler keeps modal boxes from blocking the event loop: each box's
        // text goes to the test log and Ok is returned for every box.
        setMessageHandler([](QWidget *, QMessageBox::Icon, const QString &, const QString &text,
                             QMessageBox::StandardButtons) {
            qWarning("message box: %s", qPrintable(text));
            return QMessageBox::Ok;
        });
    }
    // Every flow starts with clients of its own.
    void cleanup()
    {
        // Each session is logged out before its client is destroyed, so the next function starts
        // against a server with no clients from this one.
        for (auto &c : m_clients)
            c->session.ClientLogout();
        m_clients.clear();
    }
    void cleanupTestCase()
    {
        // The handler is reset and the clients are released before the server, so no client
        // outlives the server it talks to.
        setMessageHandler(nullptr);
        m_clients.clear();
        m_server.reset();
    }

    // A weekly report reaches the default superior, who reviews it; the
    // author then sees the score and can neither change nor delete it.
    void weeklyReportReviewed()
    {
        Client &author = logIn(QStringLiteral("wangfang"));
        Client &leader = logIn(QStringLiteral("zhangwei"));

        TFLog *w = author.reports.openNew(false);
        // Period button 1 is the one whose generated title starts with "W-", as the next check
        // requires.
        w->periodButton(1)->click();
        const QString title = w->titleEdit()->text();
        QVERIFY(title.startsWith(QStringLiteral("W-")));
        // 400 copies of a character that takes three bytes in UTF-8 make 1200 bytes, well past
        // 255, so the text must travel apart from the record and still arrive whole.
        const QString text = QString(400, QChar(u'周')); // longer than the record's 255 bytes
        w->content()->insertPlainText(text);
        w->sumUp()->setText(QStringLiteral("总结"));
        w->OKClick();

        // The leader's tree shows it under "提交上来的报告", the author's under her own root.
        TreeModel *leaderTree = leader.controller.logTree();
        // The leader's second top-level branch is the one for submitted reports; the wait lasts up
        // to 10 s for exactly one item in it.
        QTRY_COMPARE_WITH_TIMEOUT(leaderTree->root()->children[1]->children.size(), size_t(1), 10000);
        const TreeNode *node = leaderTree->root()->children[1]->children[0].get();
        // "(wangfang)" is 10 characters, so left(title.size() + 10) keeps the author prefix and
        // the title and ignores whatever the node text adds after them.
        QCOMPARE(node->text.left(title.size() + 10), QStringLiteral("(wangfang)") + title);
        const qint32 logid = node->itemId;
        // On the author's side the same item id must appear under her first root branch.
        QTRY_VERIFY_WITH_TIMEOUT(author.controller.logTree()->firstItemNode(logid), 10000);
        QCOMPARE(author.controller.logTree()->firstItemNode(logid)->parent,
                 author.controller.logTree()->root()->children[0].get());

        // The leader opens it: the full text arrives beside the record.
        QSignalSpy opened(&leader.reports, &ReportsController::windowOpened);
        // The review window is created asynchronously, so the spy on windowOpened is what hands
        // the test its TFLog pointer.
        leader.reports.requestReport(logid);
        QVERIFY(opened.wait(10000));
        TFLog *review = opened.first().first().value<TFLog *>();
        QCOMPARE(review->mode(), reports::LogMode::Review);
        // The full text can arrive after the window opens, hence the retrying comparison.
        QTRY_COMPARE_WITH_TIMEOUT(review->content()->text(), text, 10000);
        // ToID being the leader's id shows the report went to the author's default superior
        // without anyone choosing a recipient.
        QCOMPARE(review->CBLog().ToID, leader.id());
        review->reText()->setText(QStringLiteral("写得很好"));
        review->inte()->setText(QStringLiteral("88"));
        review->OKClick();

        // The author opens it again: scored, locked, no delete.
        QSignalSpy again(&author.reports, &ReportsController::windowOpened);
        // Reopening is delayed until the author's tree node carries score 88, so the window is
        // built from the reviewed record and not from a stale one.
        QTRY_VERIFY_WITH_TIMEOUT(
            author.controller.logTree()->firstItemNode(logid) &&
                author.controller.logTree()->firstItemNode(logid)->item.value<TCBLogSub>().Inte == 88,
            10000);
        author.reports.requestReport(logid);
        QVERIFY(again.wait(10000));
        TFLog *mine = again.first().first().value<TFLog *>();
        QCOMPARE(mine->CBLog().Inte, 88);
        QCOMPARE(mine->inte()->text(), QStringLiteral("88"));
        QCOMPARE(mine->reText()->text(), QStringLiteral("写得很好"));
        QCOMPARE(mine->sayName()->text(), QStringLiteral("zhangwei"));
        QCOMPARE(mine->mode(), reports::LogMode::Locked);
        QVERIFY(mine->okButton()->isHidden());
        QVERIFY(mine->deleteButton()->isHidden());
        QVERIFY(mine->titleEdit()->isReadOnly());
        mine->close();

        // The server refuses a deletion all the same: the node stays.
        TCBLog del;
        // The delete request goes straight to the session because the button is hidden; the
        // following requestReport acts as a round trip, and once its window opens the node's
        // presence shows the server kept the report.
        del.Logid = logid;
        author.session.send(skDelLog, del);
        QSignalSpy probeOpened(&author.reports, &ReportsController::windowOpened);
        author.reports.requestReport(logid);
        QVERIFY(probeOpened.wait(10000));
        QVERIFY(author.controller.logTree()->firstItemNode(logid));
    }

    // Each visibility reaches exactly the people it names.
    void diaryVisibility()
    {
        Client &author = logIn(QStringLiteral("chenjing"));   // 开发组, level 1
        Client &colleague = logIn(QStringLiteral("yangmin")); // 开发组, level 0
        Client &superior = logIn(QStringLiteral("liuyang"));  // 技术部, level 2
        Client &outsider = logIn(QStringLiteral("wuxia"));    // 销售部, level 2
        // Each title is paired with the visibility button index it is posted with; the
        // expectations below show 1 reaches only the author, 2 the same department and 4 the
        // superior.
        const std::pair<QString, int> entries[] = {{QStringLiteral("公开日志"), 0},
                                                   {QStringLiteral("个人日志"), 1},
                                                   {QStringLiteral("部门日志"), 2},
                                                   {QStringLiteral("上级日志"), 4}};
        for (const auto &[title, value] : entries) {
            TFWork *w = author.diary.openNew(false);
            w->visibilityButton(value)->click();
            w->titleEdit()->setText(title);
            w->OKClick();
        }
        // The author sees all four of her entries whatever their visibility.
        QTRY_COMPARE_WITH_TIMEOUT(author.diaryTitles().size(), 4, 10000);
        // The last entry each reader should get is there: the others came before it.
        QTRY_VERIFY_WITH_TIMEOUT(superior.diaryTitles().contains(QStringLiteral("上级日志")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(colleague.diaryTitles().contains(QStringLiteral("部门日志")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(outsider.diaryTitles().contains(QStringLiteral("公开日志")), 10000);
        // A marker entry after them all, public: every reader has everything before it.
        TFWork *marker = author.diary.openNew(false);
        marker->titleEdit()->setText(QStringLiteral("标记"));
        marker->OKClick();
        // Waiting for the public marker on each reader lets the later comparisons be exact rather
        // than retried.
        for (Client *c : {&colleague, &superior, &outsider})
            QTRY_VERIFY_WITH_TIMEOUT(c->diaryTitles().contains(QStringLiteral("标记")), 10000);
        // Removing the marker and sorting makes the comparison independent of arrival order; the
        // expected lists are already in code-point order.
        const auto without = [](QStringList l) {
            l.removeAll(QStringLiteral("标记"));
            l.sort();
            return l;
        };
        QCOMPARE(without(author.diaryTitles()),
                 (QStringList{QStringLiteral("上级日志"), QStringLiteral("个人日志"),
                              QStringLiteral("公开日志"), QStringLiteral("部门日志")}));
        QCOMPARE(without(colleague.diaryTitles()),
                 (QStringList{QStringLiteral("公开日志"), QStringLiteral("部门日志")}));
        QCOMPARE(without(superior.diaryTitles()),
                 (QStringList{QStringLiteral("上级日志"), QStringLiteral("公开日志")}));
        // The outsider, in another department, gets only the public entry.
        QCOMPARE(without(outsider.diaryTitles()), QStringList{QStringLiteral("公开日志")});
    }

    // A bulletin to one department pops up at its reminder time for its members only.
    void bulletinToADepartment()
    {
        Client &publisher = logIn(QStringLiteral("liuyang"));
        Client &member = logIn(QStringLiteral("chenjing"));
        Client &other = logIn(QStringLiteral("wuxia"));
        const qint32 dept = publisher.branchNamed(QStringLiteral("开发组"));
        QVERIFY(dept > 0);
        // The stub stands in for the user picker: for type 3, the department audience clicked
        // below, it returns the one department, and for any other type it returns nullopt.
        publisher.bulletins.setPicker(
            [dept](QWidget *, int, int type) -> std::optional<QList<TSelUserForm::Pick>> {
                if (type != 3)
                    return std::nullopt;
                return QList<TSelUserForm::Pick>{{dept, QStringLiteral("开发组")}};
            });
        // All three clients read this one local clock by reference, so reassigning it later moves
        // time for every client at once.
        QDateTime clock(QDate::currentDate(), QTime(13, 59));
        for (Client *c : {&publisher, &member, &other})
            c->bulletins.setClock([&clock] { return clock; });

        // The baseline count is needed because the member's strip may already hold bulletins; the
        // test expects exactly one more.
        const int before = member.bulletins.strip()->rowCount();
        TFBoard *w = publisher.bulletins.openNew(false);
        w->audienceButton(3)->click();
        w->receiversButton()->click();
        // The receiver list is the department id wrapped in commas, such as ",5," for id 5.
        QCOMPARE(w->CBBoard().ToList, QStringLiteral(",%1,").arg(dept));
        w->titleEdit()->setText(QStringLiteral("开发组(周会)"));
        w->stTime()->setText(QStringLiteral("14:00:00"));
        w->OKClick();
        QTRY_COMPARE_WITH_TIMEOUT(member.bulletins.strip()->rowCount(), before + 1, 10000);
        // The newest bulletin is the strip's last row, and its text starts with the title followed
        // by an opening parenthesis.
        const QString text = member.bulletins.strip()->root()->children.back()->text;
        QVERIFY(text.startsWith(QStringLiteral("开发组(周会)(")));
        QTRY_VERIFY_WITH_TIMEOUT(publisher.bulletins.strip()->rowCount() > 0, 10000);

        // The timer is driven by hand at 13:59, before the 14:00:00 reminder time, so no alert may
        // fire yet.
        for (Client *c : {&publisher, &member, &other})
            c->bulletins.tBoardTimer();
        QVERIFY(member.alert.calls.isEmpty());
        // At 14:00:20 the reminder time has passed, and one timer tick raises exactly one alert
        // per recipient.
        clock = QDateTime(QDate::currentDate(), QTime(14, 0, 20));
        for (Client *c : {&publisher, &member, &other})
            c->bulletins.tBoardTimer();
        QCOMPARE(member.alert.calls.size(), 1);
        QCOMPARE(member.alert.calls.first().title, QStringLiteral("公告"));
        QCOMPARE(member.alert.calls.first().info, text);
        QCOMPARE(publisher.alert.calls.size(), 1); // the publisher lists his own bulletin too
        QVERIFY(other.alert.calls.isEmpty());
        // The client outside the department never receives the bulletin, so its strip stays empty.
        QCOMPARE(other.bulletins.strip()->rowCount(), 0);
    }

private:
    Client &logIn(const QString &login)
    {
        // Adding the client count keeps config paths distinct, for example "liuyang0" and then
        // "chenjing1", even if one login is used twice.
        const QString config = m_tmp.path() + QStringLiteral("/") + login + QString::number(m_clients.size());
        auto c = Client::logIn(config, m_server->port(), login, kPassword);
        if (!c)
            qFatal("%s could not log in", qPrintable(login));
        m_clients.push_back(std::move(c));
        return *m_clients.back();
    }

    // Members are destroyed in reverse order: clients first, then the server, and the temporary
    // directory with the database last.
    QTemporaryDir m_tmp;
    std::unique_ptr<test::DemoServer> m_server;
    std::vector<std::unique_ptr<Client>> m_clients;
};

// QTEST_MAIN builds main and runs the private slots in declaration order, calling cleanup after
// each test function.
QTEST_MAIN(TestItemsEndToEnd)
#include "tst_items_endtoend.moc"
