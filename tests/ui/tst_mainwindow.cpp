// The main window against the session and the scripted fake server: login
// and logout flip the menu items and tabs, the trees follow the directory,
// presence reaches the trees and the tray, closing and exit.
#include "../trees/treefixture.h"

#include "directory/contacttreeview.h"
#include "directory/presence.h"
#include "directory/varnix.h"
#include "protocol/gbk.h"
#include "session/queryresults.h"
#include "session/session.h"
#include "settings/messages.h"
#include "settings/settingsstore.h"
#include "settings/tsystemsetform.h"
#include "shell/activitygauge.h"
#include "shell/fmain.h"
#include "shell/maincontroller.h"
#include "shell/tray.h"
#include "support/fakeserver.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>

using namespace tavik;
using namespace tavik::ui;
using namespace Qt::StringLiterals;

namespace {

// Pairs each Command with the name enabledCommands() prints; the order of this table is the order
// of names in every expected string below, and the test adopts exactly these commands, so adding,
// removing or reordering an entry changes all those comparisons.
const std::pair<Command, const char *> kCommands[] = {
    {Command::Connect, "Connect"},
    {Command::SystemSettings, "SystemSettings"},
    {Command::Logout, "Logout"},
    {Command::ChangePassword, "ChangePassword"},
    {Command::WorkPlan, "WorkPlan"},
    {Command::MessageSend, "MessageSend"},
    {Command::PlanQuery, "PlanQuery"},
    {Command::StatusStatistics, "StatusStatistics"},
    {Command::QualityStatistics, "QualityStatistics"},
    {Command::ReportEntry, "ReportEntry"},
    {Command::ReportQuery, "ReportQuery"},
    {Command::DiaryEntry, "DiaryEntry"},
    {Command::DiaryQuery, "DiaryQuery"},
    {Command::WorkHandover, "WorkHandover"},
    {Command::UserDetails, "UserDetails"},
    {Command::ReceivedMessages, "ReceivedMessages"},
    {Command::SentMessages, "SentMessages"},
    {Command::BulletinPublish, "BulletinPublish"},
    {Command::BulletinQuery, "BulletinQuery"},
};

// One complete client; members are built in declaration order, so tmp exists before store takes
// its path and v, dir, session and window exist before controller takes references to them, and
// controller is destroyed first.
struct Client
{
    // A fresh settings folder for each Client, so no test sees what another wrote to the store.
    QTemporaryDir tmp;
    SettingsStore store{tmp.path()};
    Varnix v;
    Directory dir;
    Session session{v, dir};
    TFMain window;
    MainController controller{v, dir, session, store, window};
};

} // namespace

// Qt Test calls init() before and cleanup() after each test function, so every test starts with a
// new fake server and a new, logged-out client.
class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<test::FakeServer>();
        // The server listens first because its port is copied into the client's settings just
        // below.
        QVERIFY(m_server->listenBelow32768()); // a port 系统设置 accepts
        m_client = std::make_unique<Client>();
        Varnix &v = m_client->v;
        v.HostName = QStringLiteral("127.0.0.1");
        v.HostIP = QStringLiteral("127.0.0.1");
        v.ServerPort = m_server->port();
        // The LoginName that login() gives employee 22, so that employee is this client's own
        // user.
        v.LoginName = QStringLiteral("me");
        v.Password = QStringLiteral("pw");
        v.DontAutoConnect = true;
        m_client->window.setHidesToTray(true); // as on a desktop with a tray
        m_client->window.show();
    }
    void cleanup()
    {
        // The client goes first, while the server it talks to still exists; the reverse of init().
        m_client.reset();
        m_server.reset();
    }

    // Rows vary the user's LevelID, isOnlyUp and OutDept; mySent and dept are whether those tabs
    // show, and deptTree is the department tree dumped after login. For example, isOnlyUp alone
    // hides the sent-work tab, but OutDept 1 brings it back, and each level from 1 to 3 widens the
    // tree from the own department to the whole organisation.
    void loginAndLogoutFlipMenusAndTabs_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("isOnlyUp");
        QTest::addColumn<int>("outDept");
        QTest::addColumn<bool>("mySent");
        QTest::addColumn<bool>("dept");
        QTest::addColumn<QString>("deptTree");
        QTest::newRow("staff") << 0 << false << 0 << true << false << QString();
        QTest::newRow("staff, isOnlyUp") << 0 << true << 0 << false << false << QString();
        QTest::newRow("staff, isOnlyUp, OutDept") << 0 << true << 1 << true << false << QString();
        QTest::newRow("level 1") << 1 << true << 0 << true << true
                                 << QStringLiteral("销售部[销售经理,销售主管,我,销售员]");
        QTest::newRow("level 2") << 2 << false << 0 << true << true
                                 << QStringLiteral("销售部[销售经理,销售主管,我,销售员,华东[华东员]]");
        QTest::newRow("level 3") << 3 << false << 0 << true << true
                                 << QStringLiteral(
                                        "总部[总经理,销售部[销售经理,销售主管,我,销售员,华东[华东员]],"
                                        "研发部[程序员]] 外包[外包员]");
    }
    // Checks the window before login, after login with the row's rights, and after the server
    // drops the connection.
    void loginAndLogoutFlipMenusAndTabs()
    {
        QFETCH(int, level);
        QFETCH(bool, isOnlyUp);
        QFETCH(int, outDept);
        QFETCH(bool, mySent);
        QFETCH(bool, dept);
        QFETCH(QString, deptTree);
        Client &c = *m_client;
        const TFMain::Commands &m = c.window.commands();
        QVERIFY(m.MConnect->isEnabled());
        QVERIFY(!m.MDisconnect->isEnabled());
        QVERIFY(!c.window.pages()->isVisible());

        // As in the program, where each subsystem takes its commands over.
        for (const auto &[cmd, name] : kCommands)
            c.controller.adopt(cmd);
        // Adopted commands are still limited to these three while logged out.
        QCOMPARE(enabledCommands(), u"Connect SystemSettings ChangePassword"_s);

        // No URL in the login result, so the web tab must stay hidden.
        login(level, isOnlyUp, outDept, QString());
        QCOMPARE(c.window.tray()->lastBalloon().title, QStringLiteral("登录成功"));
        QVERIFY(c.window.pages()->isVisible());
        QVERIFY(!c.window.loginPanel()->isVisible());
        QVERIFY(!m.MConnect->isEnabled());
        QVERIFY(m.MDisconnect->isEnabled());
        QVERIFY(m.MUserDetail->isEnabled());
        QVERIFY(m.MChangePass->isEnabled());
        // The user may send messages (SendID 1) but not publish bulletins (BoardID 0).
        QCOMPARE(enabledCommands(), u"SystemSettings Logout ChangePassword WorkPlan MessageSend PlanQuery "
                                    u"StatusStatistics QualityStatistics ReportEntry ReportQuery DiaryEntry "
                                    u"DiaryQuery WorkHandover UserDetails ReceivedMessages SentMessages"_s);
        // My-work is shown at every level; the sent-work and department tabs follow the row.
        QCOMPARE(c.window.isPageVisible(TFMain::PageMyWork), true);
        QCOMPARE(c.window.isPageVisible(TFMain::PageMySend), mySent);
        QCOMPARE(c.window.isPageVisible(TFMain::PageDept), dept);
        QCOMPARE(c.window.isPageVisible(TFMain::PageWeb), false);
        QCOMPARE(fixture::dump(*c.controller.myWorkTree()), QStringLiteral("待办工作 已办工作"));
        QCOMPARE(fixture::dump(*c.controller.mySentTree()),
                 mySent ? QStringLiteral("待办工作 已办工作") : QString());
        QCOMPARE(fixture::dump(*c.controller.logTree()), QStringLiteral("提交上去的报告 提交上来的报告"));
        QCOMPARE(fixture::dump(*c.controller.deptTree()), deptTree);
        // The label starts with the name login() gives the user.
        QCOMPARE(c.window.stateLabel()->text().startsWith(QStringLiteral("我")), true);

        // The server goes away: logged out, everything back.
        m_server->closeClient();
        // The drop arrives through the event loop, so this waits for it before checking the
        // window.
        QTRY_VERIFY(!c.session.loggedIn());
        QVERIFY(!c.window.pages()->isVisible());
        QVERIFY(m.MConnect->isEnabled());
        QVERIFY(!m.MDisconnect->isEnabled());
        QVERIFY(!m.MUserDetail->isEnabled());
        QVERIFY(m.MSystemSet->isEnabled());
        QCOMPARE(enabledCommands(), u"Connect SystemSettings ChangePassword"_s);
        QCOMPARE(c.window.stateLabel()->text(), QStringLiteral("未登录"));
        // Index 0 is the logged-out icon; presenceReachesTreeAndTray sees 1 when online and 2
        // after "离开".
        QCOMPARE(c.window.tray()->iconIndex(), 0);
        // Logout empties the trees as well as hiding them.
        QCOMPARE(fixture::dump(*c.controller.deptTree()), QString());
        QCOMPARE(fixture::dump(*c.controller.myWorkTree()), QString());
    }

    // The web tab appears only when the login result carries a URL, and its WebLink label shows
    // that URL.
    void webTabOnlyWithAPage()
    {
        login(1, false, 0, QStringLiteral("http://127.0.0.1/sign"));
        QVERIFY(m_client->window.isPageVisible(TFMain::PageWeb));
        auto *link = m_client->window.page(TFMain::PageWeb)->findChild<QLabel *>(QStringLiteral("WebLink"));
        QVERIFY(link);
        QVERIFY(link->text().contains(QStringLiteral("http://127.0.0.1/sign")));
    }

    // Presence packets from the server update other people's nodes in the tree and, for the user's
    // own state, the tray icon and hint.
    void presenceReachesTreeAndTray()
    {
        login(2, false, 0, QString());
        Client &c = *m_client;
        TCBStateChanged s;
        // Level 2, so the department tree holds employee 23 and the state lands on a visible node.
        s.ID = 23; // 销售员
        s.State = QStringLiteral("忙碌");
        m_server->send(skStateChanged, s);
        TreeModel *tree = c.controller.deptTree();
        QTRY_COMPARE(tree->personNodes(23).first()->text, QStringLiteral("销售员(忙碌)"));
        // Image 9 is what the tree gives a person in "忙碌".
        QCOMPARE(TreeModel::imageOf(*tree->personNodes(23).first()), 9);

        QCOMPARE(c.window.tray()->iconIndex(), 1); // online
        s.ID = 22;                                 // me
        s.State = QStringLiteral("离开");
        m_server->send(skStateChanged, s);
        QTRY_COMPARE(c.window.tray()->iconIndex(), 2);
        QVERIFY(c.window.tray()->hint().endsWith(QStringLiteral("我(离开)")));

        // A name change replaces the node text but keeps the level suffix, here "(L2)".
        TCBNameAndPasswordChanged n;
        n.ID = 21;
        n.Name = QStringLiteral("新主管");
        m_server->send(skNameAndPasswordChanged, n);
        QTRY_COMPARE(tree->personNodes(21).first()->text, QStringLiteral("新主管(L2)"));
    }

    // Middle and right clicks end an automatic "离开" as keys and moves do,
    // one packet per click; a send that fails is shown, not only logged out.
    void presenceInputsAndFailures()
    {
        // Message boxes are intercepted so the failure text can be compared; the scope guard
        // restores the default handler even when a QVERIFY returns early.
        login(1, false, 0, QString());
        Client &c = *m_client;
        QStringList shown;
        setMessageHandler([&shown](QWidget *, QMessageBox::Icon, const QString &caption, const QString &text,
                                   QMessageBox::StandardButtons) {
            shown.append(caption + QLatin1Char(':') + text);
            return QMessageBox::Ok;
        });
        const auto restore = qScopeGuard([] { setMessageHandler(nullptr); });
        TCBStateChanged s;
        s.ID = 22;
        s.State = QStringLiteral("离开");
        // IsAutoState marks the away state as automatic, which is the kind that input is expected
        // to end.
        s.IsAutoState = true;
        m_server->send(skStateChanged, s);
        QTRY_VERIFY(c.v.IsAutoState);

        QWidget probe;
        probe.resize(50, 50);
        probe.show();
        QTest::mouseClick(&probe, Qt::LeftButton); // does not count
        QTest::mouseClick(&probe, Qt::MiddleButton);
        QTest::mouseClick(&probe, Qt::RightButton);
        // Sent after the clicks, so it reaches the server after any packets they caused and tells
        // the loop below where to stop.
        QVERIFY(c.session.presence().ChangeMyState(QStringLiteral("忙碌"), false)); // a marker
        QStringList states;
        // Reads state packets until the marker; packets from the clicks come first.
        while (states.isEmpty() || states.last() != QStringLiteral("忙碌")) {
            auto p = m_server->waitForPacket(skStateChanged);
            QVERIFY(p);
            // The record holds the state's length in byte 4 and its GBK text from byte 5.
            states.append(gbk::decode(p->record.constData() + 5, quint8(p->record.at(4))));
        }
        // Exactly one "联机" for the middle click and one for the right click; the left click sent
        // nothing.
        QCOMPARE(states,
                 (QStringList{QStringLiteral("联机"), QStringLiteral("联机"), QStringLiteral("忙碌")}));

        // Shutting the socket's write side makes the next state packet fail to send.
        QCOMPARE(::shutdown(c.session.socketDescriptor(), SHUT_WR), 0);
        // The click tries to send a state, which fails, so the error box is shown and the session
        // logs out.
        QTest::mouseClick(&probe, Qt::MiddleButton);
        QTRY_COMPARE(shown, QStringList{QStringLiteral("错误:更改状态失败！")});
        QVERIFY(!c.session.loggedIn());
    }

    // 系统设置 changes the server while logged in and the user says Yes: the
    // client logs in again at once, reconnecting stopped and the login
    // command disabled while it does.
    void serverChangeLogsInAgain()
    {
        login(1, false, 0, QString());
        Client &c = *m_client;
        QStringList shown;
        setMessageHandler([&shown](QWidget *, QMessageBox::Icon, const QString &, const QString &text,
                                   QMessageBox::StandardButtons) {
            shown.append(text);
            return QMessageBox::Yes;
        });
        const auto restore = qScopeGuard([] { setMessageHandler(nullptr); });
        // Counted now so the single new connection of the new login can be told from the existing
        // one.
        const int before = m_server->connections();
        // Once the dialog is up: the same server, by name, and OK.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&poll] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *form = qobject_cast<TSystemSetForm *>(w);
                if (!form || !form->isVisible())
                    continue;
                poll.stop();
                form->EDHostName->setText(QStringLiteral("localhost"));
                if (form->confirm())
                    form->accept();
                else
                    form->reject();
            }
        });
        poll.start(10);
        // Once this returns the dialog has closed and the question has been asked.
        c.window.commands().MSystemSet->trigger(); // runs the dialog until the timer's OK
        QCOMPARE(shown, QStringList{QStringLiteral(
                            "服务器信息已改动，当前登录已注销，是否使用当前的帐号自动重新登录？")});
        // Checked at once, before the new login completes: reconnecting is off and Connect stays
        // disabled while the new login is under way.
        QVERIFY(!c.session.reconnectActive());
        QVERIFY(!c.session.isEnabled(Command::Connect));
        // Exactly one new connection, and on it a login packet.
        QTRY_COMPARE(m_server->connections(), before + 1);
        QVERIFY(m_server->waitForPacket(skLogin));
    }

    // The stored tab position at start: 1 top, 2 right, 3 bottom, anything
    // else left.
    void storedTabPositionAtStart_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("position");
        QTest::newRow("0") << 0 << int(QTabWidget::West);
        QTest::newRow("1") << 1 << int(QTabWidget::North);
        QTest::newRow("2") << 2 << int(QTabWidget::East);
        QTest::newRow("3") << 3 << int(QTabWidget::South);
        QTest::newRow("4") << 4 << int(QTabWidget::West);
        QTest::newRow("-1") << -1 << int(QTabWidget::West);
        QTest::newRow("100") << 100 << int(QTabWidget::West);
    }
    void storedTabPositionAtStart()
    {
        QFETCH(int, stored);
        QFETCH(int, position);
        Client &c = *m_client;
        // The same key as the stored server settings; the Position value is read from here at
        // start.
        auto key = c.store.openKey(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\tavik\\Login"));
        QVERIFY(key);
        // A stored server: the start never searches the network.
        key->writeString(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
        key->writeString(QStringLiteral("ServerPort"), QString::number(m_server->port()));
        key->writeInteger(QStringLiteral("Position"), stored);
        // Start takes the login name and password and the folder it starts from, and logs in, as
        // the waited login packet shows.
        c.controller.start({QStringLiteral("me"), QStringLiteral("pw")}, c.tmp.path());
        QCOMPARE(int(c.window.pages()->tabPosition()), position);
        QVERIFY(m_server->waitForPacket(skLogin));
    }

    // The settings folder cannot be made (its parent is a file): the client
    // starts from set.ini, logs in, and says once that its settings are not saved.
    void settingsFolderCannotBeWritten()
    {
        // A plain file named blocker stands where a folder would be needed, so the settings folder
        // below it cannot be created.
        QTemporaryDir install;
        QFile blocker(install.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QFile setIni(install.filePath(QStringLiteral("set.ini")));
        QVERIFY(setIni.open(QIODevice::WriteOnly));
        // The set.ini names the fake server, which is how the start finds it with no stored
        // settings.
        setIni.write("[Info]\nIP=127.0.0.1\nPort=" + QByteArray::number(m_server->port()) + "\n");
        setIni.close();
        const QString folder = blocker.fileName() + QStringLiteral("/tavik");
        const QByteArray oldDir = qgetenv("TAVIK_CONFIG_DIR");
        // The environment variable points the store below at the folder that cannot be made; the
        // guard puts the old value back.
        qputenv("TAVIK_CONFIG_DIR", folder.toUtf8());
        const auto restoreDir = qScopeGuard([&oldDir] { qputenv("TAVIK_CONFIG_DIR", oldDir); });
        QStringList shown;
        setMessageHandler([&shown](QWidget *, QMessageBox::Icon, const QString &caption, const QString &text,
                                   QMessageBox::StandardButtons) {
            shown.append(caption + QLatin1Char('|') + text);
            return QMessageBox::Ok;
        });
        const auto restore = qScopeGuard([] { setMessageHandler(nullptr); });

        // Built without a path, unlike Client's store; the warning checked below names the folder
        // from TAVIK_CONFIG_DIR.
        SettingsStore store;
        Varnix v;
        Directory dir;
        Session session(v, dir);
        TFMain window;
        MainController controller(v, dir, session, store, window);
        controller.start({QStringLiteral("me"), QStringLiteral("pw")}, install.path());
        QVERIFY(m_server->waitForPacket(skLogin)); // set.ini named the server
        // Exactly one warning; the login goes on regardless.
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(shown[0], u"警告|无法保存设置，请检查此文件夹是否可以写入：\n"_s + folder +
                               u"\n本次运行中的设置在退出程序后不会保留。"_s);

        // Later writes fail too, silently; their values hold for this run.
        window.commands().MHint->trigger();
        // The single-shot is queued after whatever the trigger queued, so once it has run any
        // second warning would already be recorded.
        bool later = false;
        QTimer::singleShot(0, &window, [&later] { later = true; }); // after any box the trigger queued
        QTRY_VERIFY(later);
        QCOMPARE(shown.size(), 1);
        // The toggled Hint reads back as "0" from this store although nothing reached the disk.
        QCOMPARE(store.openKey(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\tavik\\Login"))
                     ->readString(QStringLiteral("Hint")),
                 QStringLiteral("0"));
        // The failed writes never created the folder.
        QVERIFY(!QFileInfo::exists(folder));
    }

    // Gauge1 appears while a query's answer arrives and follows it.
    void queryGaugeFollowsTheSeries()
    {
        // Each answer record carries Current and Count; the bar shows while Current is below Count
        // and hides when the last record arrives.
        login(1, false, 0, QString());
        Client &c = *m_client;
        QProgressBar *gauge = c.window.queryGauge();
        QVERIFY(gauge->isHidden());
        QueryResults &q = c.session.queries();
        QSignalSpy changed(&q, &QueryResults::gaugeChanged);
        auto record = [&](int current) {
            TCBSendQury r;
            r.Current = current;
            r.Count = 4;
            r.PlanData.id = current;
            m_server->send(skQueryPlan, r);
        };
        // After records 1 and 2 of 4 the bar reads maximum 4, value 2.
        record(1);
        record(2);
        QTRY_COMPARE(changed.size(), 2);
        QVERIFY(gauge->isVisible());
        QCOMPARE(gauge->maximum(), 4);
        QCOMPARE(gauge->value(), 2);
        record(3);
        // Current reaches Count, so the fourth gaugeChanged hides the bar.
        record(4);
        QTRY_COMPARE(changed.size(), 4);
        QVERIFY(gauge->isHidden());
    }

    // The work headings are built open but empty; the first row under one
    // shows at once, without a click on the heading.
    void workHeadingsOpenWithTheirFirstRow_data()
    {
        // Tree 0 is my-work and 1 is sent-work; the sent-work tree holds only the one heading
        // checked here.
        QTest::addColumn<int>("tree");
        QTest::addColumn<QString>("heading");
        QTest::newRow("我的工作, 待办工作") << 0 << QStringLiteral("待办工作");
        QTest::newRow("我的工作, 已办工作") << 0 << QStringLiteral("已办工作");
        QTest::newRow("我发布的工作, 待办工作") << 1 << QStringLiteral("待办工作");
    }
    void workHeadingsOpenWithTheirFirstRow()
    {
        QFETCH(int, tree);
        QFETCH(QString, heading);
        // Level 3 so that the sent-work tree is built too, as the level 3 row of
        // loginAndLogoutFlipMenusAndTabs shows.
        login(3, false, 0, QString());
        Client &c = *m_client;
        TreeModel *model = tree == 0 ? c.controller.myWorkTree() : c.controller.mySentTree();
        ContactTreeView *view = tree == 0 ? c.controller.myWorkView() : c.controller.mySentView();
        TreeNode *parent = nullptr;
        // Takes the last heading with this text; each tree checked has one.
        for (TreeNode *n : model->allNodes())
            if (n->kind == nkHeading && n->text == heading)
                parent = n;
        QVERIFY(parent);
        QVERIFY(parent->children.empty());
        auto plan = std::make_unique<TreeNode>();
        plan->text = QStringLiteral("第一项工作");
        const TreeNode *row = model->insertNode(parent, -1, std::move(plan));
        QVERIFY(row);
        // The heading is already expanded and the new row has a valid rectangle, so it is laid out
        // without a click.
        QVERIFY(view->isExpanded(model->indexOf(parent)));
        QVERIFY(view->visualRect(model->indexOf(const_cast<TreeNode *>(row))).isValid());
    }

    // One bar, two activities: a transfer shows over a query's answers;
    // whichever ends first, the other gets the bar back with its own numbers.
    void transferAndQueryShareTheGauge()
    {
        login(1, false, 0, QString());
        Client &c = *m_client;
        QProgressBar *gauge = c.window.queryGauge();
        ActivityGauge *activity = c.window.activity();
        QSignalSpy changed(&c.session.queries(), &QueryResults::gaugeChanged);
        auto record = [&](int current) {
            TCBSendQury r;
            r.Current = current;
            r.Count = 4;
            r.PlanData.id = current;
            m_server->send(skQueryPlan, r);
        };
        record(1);
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(gauge->maximum(), 4);
        QCOMPARE(gauge->value(), 1);

        // A 3 GiB upload starts: shown in kibibytes, over the query.
        const qint64 total = 3LL << 30;
        activity->show(ActivityGauge::Activity::Transfer, total / 3, total);
        QCOMPARE(gauge->maximum(), 3 * 1024 * 1024);
        QCOMPARE(gauge->value(), 1024 * 1024);
        // The query still advances, but the bar keeps the transfer's maximum.
        record(2); // the query goes on behind it
        QTRY_COMPARE(changed.size(), 2);
        QCOMPARE(gauge->maximum(), 3 * 1024 * 1024);
        QVERIFY(activity->showing(ActivityGauge::Activity::Transfer));

        // The transfer ends: the query's bar is back where it now is.
        activity->hide(ActivityGauge::Activity::Transfer);
        QVERIFY(gauge->isVisible());
        QCOMPARE(gauge->maximum(), 4);
        QCOMPARE(gauge->value(), 2);

        // Another transfer; the query ends under it and the transfer stays.
        activity->show(ActivityGauge::Activity::Transfer, 10, 100);
        record(3);
        record(4);
        // The query finishes under the transfer, which keeps the bar.
        QTRY_COMPARE(changed.size(), 4);
        QVERIFY(gauge->isVisible());
        QCOMPARE(gauge->maximum(), 100);
        QCOMPARE(gauge->value(), 10);
        activity->hide(ActivityGauge::Activity::Transfer);
        // Nothing is left to show, so the bar hides.
        QVERIFY(gauge->isHidden());
    }

    // Details need a person as the current row; with none, or with a department, nothing is
    // requested and the command is disabled.
    void userDetailsNeedAPerson()
    {
        login(3, false, 0, QString());
        Client &c = *m_client;
        QSignalSpy details(&c.controller, &MainController::detailRequested);
        // Before any row is current this requests nothing.
        c.controller.C1Click(); // nothing clicked yet
        QCOMPARE(details.count(), 0);
        ContactTreeView *view = c.controller.deptView();
        const QModelIndex boss =
            c.controller.deptTree()->indexOf(c.controller.deptTree()->personNodes(10).first());
        view->setCurrentIndex(boss);
        QVERIFY(c.window.commands().MUserDetail->isEnabled());
        view->setCurrentIndex(c.controller.deptTree()->index(0, 0)); // a department
        QVERIFY(!c.window.commands().MUserDetail->isEnabled());
    }

    // "查看详细资料" shows the person the department tree highlights: a right
    // press moves the highlight, the person left-clicked before is not meant.
    void userDetailsFollowTheHighlight()
    {
        // The window is made tall and the department page current so that the rows of employees 10
        // and 23 can be clicked.
        login(3, false, 0, QString());
        Client &c = *m_client;
        c.window.resize(400, 900);
        c.window.pages()->setCurrentWidget(c.window.page(TFMain::PageDept));
        QVERIFY(QTest::qWaitForWindowExposed(&c.window));
        TreeModel *tree = c.controller.deptTree();
        ContactTreeView *view = c.controller.deptView();
        QTRY_VERIFY(!tree->personNodes(10).isEmpty() && !tree->personNodes(23).isEmpty());
        const QModelIndex ia = tree->indexOf(tree->personNodes(10).first());
        const QModelIndex ib = tree->indexOf(tree->personNodes(23).first());
        view->scrollTo(ia);
        view->scrollTo(ib);
        // Both rows must be on screen, or the clicks below would miss them.
        QVERIFY(view->viewport()->rect().contains(view->visualRect(ia).center()));
        QVERIFY(view->viewport()->rect().contains(view->visualRect(ib).center()));
        // The details window is modal: it is closed as soon as it runs.
        QSignalSpy details(&c.controller, &MainController::detailRequested);
        // Queued so the rejection runs once the modal dialog's own loop is running.
        connect(&c.controller, &MainController::detailRequested, this, [] {
            QTimer::singleShot(0, [] {
                if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                    d->reject();
            });
        });

        // Left-click 10, then right-press and release on 23; only the right press should decide
        // the person shown.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(ia).center());
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, view->visualRect(ib).center());
        QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, view->visualRect(ib).center());
        QCOMPARE(view->currentIndex(), ib);
        QAction *detail = c.window.commands().MUserDetail;
        QVERIFY(detail->isEnabled());
        detail->trigger();
        QCOMPARE(details.count(), 1);
        // One request, for the highlighted 23 rather than the left-clicked 10.
        QCOMPARE(details.first().first().toInt(), 23);
    }

    // With hidesToTray on, closing only hides until "CLose" is "1" under AppKey; then closing asks
    // to quit, and Exit logs out first and quits after the exit delay.
    void closingAndExit()
    {
        Client &c = *m_client;
        QSignalSpy quit(&c.controller, &MainController::quitRequested);
        c.window.close();
        QVERIFY(c.window.isHidden());
        // Hidden to the tray, not quitting.
        QCOMPARE(quit.count(), 0);
        c.window.activateFromTray();
        c.store.openKey(RegistryRoot::CurrentUser, c.v.AppKey)
            ->writeString(QStringLiteral("CLose"), QStringLiteral("1"));
        c.window.close();
        QCOMPARE(quit.count(), 1);

        login(1, false, 0, QString());
        // A 10 ms delay keeps the wait for the second quit short.
        c.controller.setExitDelay(10);
        c.window.commands().MExit->trigger();
        // Logout happens at once; the quit request comes after the delay.
        QVERIFY(!c.session.loggedIn()); // logged out first
        QTRY_COMPARE(quit.count(), 2);
    }

    // Escape turns hints off for this run without writing to the store; a click on the command is
    // written.
    void escapeStopsHintsWithoutWriting()
    {
        Client &c = *m_client;
        QVERIFY(c.window.commands().MHint->isChecked());
        QTest::keyClick(&c.window, Qt::Key_Escape);
        QVERIFY(!c.window.commands().MHint->isChecked());
        QVERIFY(!c.v.Hint);
        auto key =
            c.store.openKey(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\tavik\\Login"), false);
        QVERIFY(!key || key->readString(QStringLiteral("Hint")).isEmpty());
        // The toggle turns hints back on, and that state is stored as "1".
        c.window.commands().MHint->trigger(); // the user's click is written
        QCOMPARE(c.store.openKey(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\tavik\\Login"))
                     ->readString(QStringLiteral("Hint")),
                 QStringLiteral("1"));
    }

private:
    // The names of the enabled commands, in the order of kCommands.
    QString enabledCommands() const
    {
        QStringList on;
        for (const auto &[cmd, name] : kCommands) {
            const QAction *a = m_client->controller.actionFor(cmd);
            // A command without an action is named in the output so the comparison fails visibly
            // instead of dropping it.
            if (!a)
                on << QStringLiteral("(no action for %1)").arg(QLatin1String(name));
            else if (a->isEnabled())
                on << QLatin1String(name);
        }
        return on.join(u' ');
    }

    // Plays the server side of a login: waits for the identity packet, answers with success and
    // the given isOnlyUp and URL, then sends every branch and every employee from the fixture;
    // each packet carries its index and the last index.
    void login(int level, bool isOnlyUp, int outDept, const QString &url)
    {
        Client &c = *m_client;
        c.session.SendIdentity();
        QVERIFY(m_server->waitForPacket(skLogin));
        TCBLoginResult r;
        r.IsLogin = true;
        r.isOnlyUp = isOnlyUp;
        r.URL = url;
        m_server->send(skLoginResult, r);
        Directory org;
        fixture::fill(org);
        int i = 0;
        // For example, with 5 branches the packets carry indices 0 to 4, each with 4 as the last.
        for (const auto &b : org.Branchs())
            m_server->send(skSendBranch, TCBSendBranch{i++, int(org.Branchs().size()) - 1, *b});
        i = 0;
        for (const auto &e : org.Employees()) {
            // A copy, so the fixture directory stays as it was; only employee 22 becomes this
            // user, with the test's level and OutDept and SendID 1.
            Employee copy = *e;
            if (copy.ID == 22) {
                copy.LoginName = QStringLiteral("me");
                copy.Name = QStringLiteral("我");
                copy.LevelID = level;
                copy.OutDept = outDept;
                copy.SendID = 1;
            }
            m_server->send(skSendEmployee, TCBSendEmployee{i++, int(org.Employees().size()) - 1, copy});
        }
        // Waits until the session has processed the whole series.
        QTRY_VERIFY(c.session.loggedIn());
    }

    std::unique_ptr<test::FakeServer> m_server;
    std::unique_ptr<Client> m_client;
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
