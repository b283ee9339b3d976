// Login against the scripted server: the login record on the wire, the
// progress the main window shows, the reply, the directory batches, the
// watchdog, refusals and reconnection.
#include "session/connection.h"
#include "sessionfixture.h"
#include "support/proxypeers.h"

#include <QtTest>

using namespace tavik;
using namespace tavik::test;

namespace {

// Reads a length-prefixed string: one byte gives n, and the next n bytes are GBK. The login fields
// at 0, 21 and 42 are therefore 21 bytes apart, a length byte plus 20 bytes each.
QString wireString(const QByteArray &rec, int offset)
{
    const int n = quint8(rec.at(offset));
    return gbk::decode(rec.constData() + offset + 1, n);
}

// Reads a qint32 at any byte offset of the record through codec::load.
qint32 wireInt(const QByteArray &rec, int offset)
{
    return codec::load<qint32>(rec.constData() + offset);
}

} // namespace

class TestLogin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loginRecordAndCompletion();
    void progressTexts();
    void refusedLogin_data();
    void refusedLogin();
    void accountMatchingNoEmployee();
    void rightsByLevel_data();
    void rightsByLevel();
    void batchesWithOddNumbering();
    void neverEndingBatchEndsInWatchdog();
    void directoryRecordsOutsideTheLoginIgnored();
    void connectionRefused();
    void lostConnectionReconnects();
    void reconnectLeavesLoginUnderWayAlone();
    void serverGoneDuringDirectory_data();
    void serverGoneDuringDirectory();
    void cancelWhileConnecting();
    void hostChoice_data();
    void hostChoice();
    void ftpSettingsFromReply();
};

void TestLogin::loginRecordAndCompletion()
{
    SessionFixture f;
    QVERIFY(f.startServer());
    // Set before the login so that the state field of the record, at offset 42, carries it.
    f.vars.LoginState = QStringLiteral("忙碌");
    QSignalSpy trees(f.session.get(), &Session::treeRequested);
    QVERIFY(f.logIn());

    // TCBLogin at its offsets.
    const QByteArray &rec = f.login;
    // The record is checked field by field at fixed offsets, 120 bytes in all; the field at 80
    // need only be positive, while the one at 116 must be exactly 34.
    QCOMPARE(rec.size(), 120);
    QCOMPARE(wireString(rec, 0), QStringLiteral("zhang"));
    QCOMPARE(wireString(rec, 21), QStringLiteral("secret"));
    QCOMPARE(wireString(rec, 42), QStringLiteral("忙碌"));
    QCOMPARE(wireString(rec, 63), QStringLiteral("127.0.0.1"));
    QVERIFY(wireInt(rec, 80) > 0);
    QCOMPARE(wireString(rec, 84), QStringLiteral("A1B2C3"));
    QCOMPARE(wireInt(rec, 116), 34);
    // One login packet only: completing the login sends no second one.
    QCOMPARE(f.server.count(skLogin), 1);

    // Login complete.
    QVERIFY(f.session->loggedIn());
    QVERIFY(f.dir.Me);
    // Me is the staff entry whose login name equals LoginName "zhang": ID 7, level 1.
    QCOMPARE(f.dir.Me->ID, 7);
    QCOMPARE(int(f.dir.Employees().size()), 3);
    QCOMPARE(int(f.dir.Branchs().size()), 2);
    QCOMPARE(f.session->connectCaption(), QStringLiteral("登录(&I)"));
    // While logged in Connect is off and Logout on; MessageSend follows Me's SendID (1 here), and
    // BulletinPublish needs a BoardID above 0, which staff() does not set.
    QVERIFY(!f.session->isEnabled(Command::Connect));
    QVERIFY(f.session->isEnabled(Command::Logout));
    QVERIFY(f.session->isEnabled(Command::MessageSend));
    QVERIFY(!f.session->isEnabled(Command::BulletinPublish));
    QVERIFY(!f.session->loginPanelVisible());
    QVERIFY(f.session->heartbeatActive());
    QVERIFY(!f.session->watchdogActive());
    QVERIFY(!f.session->reconnectActive());
    // The label joins Me's name with its ToolTips in brackets.
    QCOMPARE(f.session->stateLabel(), QStringLiteral("张三(经理)"));
    // 30 for level 1; rightsByLevel expects 15 for level 0, 45 for level 2 and 99 for level 3.
    QCOMPARE(f.vars.SendCount, 30);
    QVERIFY(f.session->isVisible(Tab::MyPublishedWork));
    QVERIFY(f.session->isVisible(Tab::DepartmentWork));

    QCOMPARE(f.balloons.size(), 1);
    QCOMPARE(f.balloons[0].title, QStringLiteral("登录成功"));
    // The greeting names Me and the Title from vars, with a carriage return between the two lines.
    QCOMPARE(f.balloons[0].text, QStringLiteral("您好：张三\r您已登录至 Tavik工作安排 服务器！"));
    QCOMPARE(f.balloons[0].icon, BalloonIcon::Info);
    QCOMPARE(f.balloons[0].seconds, 10);

    // Collects the TreeKind of every treeRequested signal in emission order; all four kinds must
    // come in exactly this order.
    QList<TreeKind> asked;
    for (const auto &args : trees)
        asked.append(args.at(0).value<TreeKind>());
    QCOMPARE(asked, (QList<TreeKind>{TreeKind::ReportRoots, TreeKind::MyWork, TreeKind::MyPublishedWork,
                                     TreeKind::DepartmentWork}));

    // The user's logout empties everything and arms the reconnect timer.
    f.session->ClientLogout();
    QVERIFY(!f.session->loggedIn());
    QVERIFY(!f.dir.Me);
    QVERIFY(f.dir.Employees().empty());
    QVERIFY(f.dir.Branchs().empty());
    QCOMPARE(f.session->stateLabel(), QStringLiteral("未登录"));
    QVERIFY(f.session->isEnabled(Command::Connect));
    QVERIFY(!f.session->isEnabled(Command::Logout));
    QVERIFY(!f.session->isEnabled(Command::WorkPlan));
    QVERIFY(f.session->reconnectActive());
    // The logout also closes the socket, which the server sees as a disconnect.
    QVERIFY(f.server.waitForDisconnect());
}

void TestLogin::progressTexts()
{
    SessionFixture f;
    QVERIFY(f.startServer());
    f.session->SendIdentity();
    // Right after SendIdentity, before any event loop runs, the caption already offers the cancel
    // and both labels show the connecting text.
    QCOMPARE(f.session->connectCaption(), QStringLiteral("取消登录(&I)"));
    QCOMPARE(f.session->loginLabel(), QStringLiteral("正在连接..."));
    QCOMPARE(f.session->stateLabel(), QStringLiteral("正在连接..."));
    QVERIFY(f.session->loginPanelVisible());
    QVERIFY(f.server.waitForPacket(skLogin));
    // Once the login record is out the state label moves on, and the watchdog guards the wait for
    // the reply.
    QTRY_COMPARE(f.session->stateLabel(), QStringLiteral("正在登录..."));
    QVERIFY(f.session->watchdogActive());

    f.server.send(skLoginResult, acceptedLogin());
    TCBSendBranch b;
    b.Current = 0;
    // Current 0 of 3: the progress bar takes its maximum from Count and its position from Current.
    b.Count = 3;
    b.BranchData = branch(1, 0, QStringLiteral("总部"));
    f.server.send(skSendBranch, b);
    QTRY_COMPARE(f.session->loginLabel(), QStringLiteral("正在下载部门列表..."));
    // During the department download only the login panel's label changes; the state label still
    // reads connecting.
    QCOMPARE(f.session->stateLabel(), QStringLiteral("正在连接..."));
    QCOMPARE(f.session->loginProgressMax(), 3);
    QCOMPARE(f.session->loginProgress(), 0);

    TCBSendEmployee e;
    e.Current = 1;
    e.Count = 4;
    e.EmployeeData = employee(3, 1, QStringLiteral("x"), QStringLiteral("X"));
    f.server.send(skSendEmployee, e);
    QTRY_COMPARE(f.session->loginLabel(), QStringLiteral("正在下载帐号列表..."));
    // The employee download changes both labels, with maximum 4 and position 1 taken from the
    // record.
    QCOMPARE(f.session->stateLabel(), QStringLiteral("正在下载帐号列表..."));
    QCOMPARE(f.session->loginProgressMax(), 4);
    QCOMPARE(f.session->loginProgress(), 1);

    // The cancel link logs out.
    f.session->MConnectClick();
    // MConnectClick during a login acts as the cancel the caption offers: the connection is
    // dropped at once and the panel hidden.
    QVERIFY(!f.session->connected());
    QCOMPARE(f.session->connectCaption(), QStringLiteral("登录(&I)"));
    QVERIFY(!f.session->loginPanelVisible());
    QCOMPARE(f.session->stateLabel(), QStringLiteral("未登录"));
}

void TestLogin::refusedLogin_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dontAutoConnect");
    QTest::addColumn<bool>("reconnect");
    // Only "服务器已停止！" arms the reconnect timer, and only while DontAutoConnect is off; any other
    // refusal text leaves it off.
    QTest::newRow("wrong password") << QStringLiteral("用户名或密码错误！") << false << false;
    QTest::newRow("any other text") << QStringLiteral("版本太旧") << false << false;
    QTest::newRow("server stopped") << QStringLiteral("服务器已停止！") << false << true;
    QTest::newRow("server stopped, no auto connect") << QStringLiteral("服务器已停止！") << true << false;
}

void TestLogin::refusedLogin()
{
    QFETCH(QString, text);
    QFETCH(bool, dontAutoConnect);
    QFETCH(bool, reconnect);
    SessionFixture f;
    QVERIFY(f.startServer());
    f.vars.DontAutoConnect = dontAutoConnect;
    SessionTimings t = f.session->timings();
    t.reconnectMs = 60000; // armed, but not firing during the test
    f.session->setTimings(t);
    f.session->SendIdentity();
    QVERIFY(f.server.waitForPacket(skLogin));
    // Qualified because the slot TestLogin::refusedLogin hides the helper of the same name.
    f.server.send(skLoginResult, tavik::test::refusedLogin(text));
    QTRY_VERIFY(f.hasBalloon(QStringLiteral("登录失败")));
    // The refusal balloon shows the server's text unchanged, with the error icon, for 15 seconds.
    QCOMPARE(f.balloons.last().text, text);
    QCOMPARE(f.balloons.last().icon, BalloonIcon::Error);
    QCOMPARE(f.balloons.last().seconds, 15);
    QVERIFY(!f.session->connected());
    QCOMPARE(f.session->stateLabel(), QStringLiteral("未登录"));
    QCOMPARE(f.session->reconnectActive(), reconnect);
    // A refused login also closes the connection.
    QVERIFY(f.server.waitForDisconnect());
}

void TestLogin::accountMatchingNoEmployee()
{
    SessionFixture f;
    QVERIFY(f.startServer());
    f.vars.LoginName = QStringLiteral("Zhang"); // exact, case-sensitive: no match
    QSignalSpy trees(f.session.get(), &Session::treeRequested);
    QSignalSpy completed(f.session.get(), &Session::loginCompleted);
    QVERIFY(f.logIn());
    QVERIFY(!f.dir.Me);
    // Without Me the login still counts as done: loggedIn is true, but there is no greeting, no
    // loginCompleted, only two trees are asked for and SendCount is 15.
    QVERIFY(f.session->loggedIn());
    QVERIFY(f.balloons.isEmpty());
    QCOMPARE(completed.size(), 0);
    QCOMPARE(trees.size(), 2); // report roots and "我的工作"
    QCOMPARE(f.vars.SendCount, 15);

    // Without Me there is no heartbeat to send: the first one logs out.
    SessionTimings t = f.session->timings();
    // Shortened to 50 ms so the first heartbeat fires soon; it finds no Me, sends nothing and logs
    // out.
    t.heartbeatMs = 50;
    f.session->setTimings(t);
    QVERIFY(f.waitLoggedOut());
    QVERIFY(f.server.waitForDisconnect());
    // No skOnlineCheck at all confirms the logout came without any beat being sent.
    QCOMPARE(f.server.count(skOnlineCheck), 0);
}

void TestLogin::rightsByLevel_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("onlyUp");
    QTest::addColumn<int>("outDept");
    QTest::addColumn<int>("boardID");
    QTest::addColumn<int>("sendCount");
    QTest::addColumn<bool>("publishedTab");
    QTest::addColumn<bool>("deptTab");
    // Columns: Me's level, the reply's isOnlyUp, Me's OutDept and BoardID, then the expected
    // SendCount and the two tabs. A level beyond 3 passes through (0x7fffffff stays), a negative
    // one gives 0, and for level 0 the published-work tab is hidden only with isOnlyUp set and
    // OutDept 0.
    QTest::newRow("staff") << 0 << false << 0 << 0 << 15 << true << false;
    QTest::newRow("staff, only up") << 0 << true << 0 << 1 << 15 << false << false;
    QTest::newRow("staff, only up, out dept") << 0 << true << 1 << 0 << 15 << true << false;
    QTest::newRow("level 2") << 2 << true << 0 << 0 << 45 << true << true;
    QTest::newRow("leader") << 3 << false << 0 << 1 << 99 << true << true;
    QTest::newRow("level beyond the scale") << 0x7fffffff << false << 0 << 0 << 0x7fffffff << true << true;
    QTest::newRow("negative level") << -3 << false << 0 << 0 << 0 << true << false;
}

void TestLogin::rightsByLevel()
{
    QFETCH(int, level);
    QFETCH(bool, onlyUp);
    QFETCH(int, outDept);
    QFETCH(int, boardID);
    QFETCH(int, sendCount);
    QFETCH(bool, publishedTab);
    QFETCH(bool, deptTab);
    SessionFixture f;
    QVERIFY(f.startServer());
    // Me is the only employee, in the only department; its SendID stays 0, so MessageSend is off
    // in every row.
    auto me = employee(1, 1, QStringLiteral("zhang"), QStringLiteral("张三"), level);
    me.OutDept = outDept;
    me.BoardID = boardID;
    f.session->SendIdentity();
    QVERIFY(f.server.waitForPacket(skLogin));
    TCBLoginResult r = acceptedLogin();
    r.isOnlyUp = onlyUp;
    f.server.send(skLoginResult, r);
    // One raw write carries both batches, one department and one employee.
    f.server.sendRaw(directoryPackets({branch(1, 0, QStringLiteral("总部"))}, {me}));
    QTRY_VERIFY(f.session->loggedIn());
    // isOnlyUp from the reply is copied into vars.
    QCOMPARE(f.vars.isOnlyUp, onlyUp);
    QCOMPARE(f.vars.SendCount, sendCount);
    QCOMPARE(f.session->isVisible(Tab::MyPublishedWork), publishedTab);
    QCOMPARE(f.session->isVisible(Tab::DepartmentWork), deptTab);
    // Both bulletin commands follow BoardID: on for any value above 0.
    QCOMPARE(f.session->isEnabled(Command::BulletinPublish), boardID > 0);
    QCOMPARE(f.session->isEnabled(Command::BulletinQuery), boardID > 0);
    QVERIFY(!f.session->isEnabled(Command::MessageSend)); // SendID 0
    // WorkPlan is enabled at every level, negative ones included.
    QVERIFY(f.session->isEnabled(Command::WorkPlan));
}

void TestLogin::batchesWithOddNumbering()
{
    SessionFixture f;
    QVERIFY(f.startServer());
    f.session->SendIdentity();
    QVERIFY(f.server.waitForPacket(skLogin));
    f.server.send(skLoginResult, acceptedLogin());
    // Departments starting at 1: nothing is emptied, both are kept.
    for (int i : {1, 2}) {
        TCBSendBranch b;
        b.Current = i;
        b.Count = 2;
        b.BranchData = branch(i, 0, QStringLiteral("部门%1").arg(i));
        f.server.send(skSendBranch, b);
    }
    // Employees 0, 2, 5 of 5: numbers skipped, the last one still completes.
    const QList<int> numbers{0, 2, 5};
    // The record whose Current equals Count (5) completes the batch, even though 1, 3 and 4 are
    // never sent.
    for (int n : numbers) {
        TCBSendEmployee e;
        e.Current = n;
        e.Count = 5;
        // Number 2 is the one named "zhang", so Me becomes employee 102.
        e.EmployeeData = employee(100 + n, 1, n == 2 ? QStringLiteral("zhang") : QStringLiteral("u%1").arg(n),
                                  QStringLiteral("人%1").arg(n));
        f.server.send(skSendEmployee, e);
    }
    QTRY_VERIFY(f.session->loggedIn());
    QCOMPARE(int(f.dir.Branchs().size()), 2);
    QCOMPARE(int(f.dir.Employees().size()), 3);
    QVERIFY(f.dir.Me);
    QCOMPARE(f.dir.Me->ID, 102);
}

void TestLogin::neverEndingBatchEndsInWatchdog()
{
    SessionFixture f;
    QVERIFY(f.startServer());
    SessionTimings t = f.session->timings();
    t.watchdogMs = 600000; // never on its own during the test: shortened below
    t.reconnectMs = 600000;
    f.session->setTimings(t);
    f.session->SendIdentity();
    QVERIFY(f.server.waitForPacket(skLogin));
    f.server.send(skLoginResult, acceptedLogin());
    // Each record of the download restarts the watchdog, so a download may
    // last longer than one interval as long as its records keep coming.
    for (int i = 0; i < 8; ++i) {
        // watchdogStarts counts restarts; each employee record must add exactly one while the
        // login stays connected and the watchdog armed.
        const int starts = f.session->watchdogStarts();
        TCBSendEmployee e;
        e.Current = i;
        e.Count = 100;
        e.EmployeeData = employee(i + 1, 1, QStringLiteral("u%1").arg(i), QStringLiteral("U"));
        f.server.send(skSendEmployee, e);
        // Waiting for the directory to grow makes sure the record was handled before the count is
        // read.
        QTRY_COMPARE(int(f.dir.Employees().size()), i + 1);
        QCOMPARE(f.session->watchdogStarts(), starts + 1);
        QVERIFY(f.session->watchdogActive());
        QVERIFY(f.session->connected());
    }
    // Eight records of 100: far from complete, and no balloon so far.
    QVERIFY(f.balloons.isEmpty());
    // Then the batch stops short of Count, and the watchdog's time runs out.
    t.watchdogMs = 1;
    f.session->setTimings(t);
    // The test relies on the shortened interval taking effect for the watchdog already running;
    // its expiry logs out, shows the connection-failed balloon for 10 seconds, empties the
    // directory and arms the reconnect.
    QVERIFY(f.waitLoggedOut());
    QCOMPARE(f.balloons.size(), 1);
    QCOMPARE(f.balloons[0].title, QStringLiteral("连接失败"));
    QCOMPARE(f.balloons[0].text, QStringLiteral("未能连接至服务器，请检查网络设置！"));
    QCOMPARE(f.balloons[0].seconds, 10);
    QVERIFY(f.dir.Employees().empty());
    QVERIFY(f.session->reconnectActive());
    QVERIFY(!f.session->watchdogActive());
}

void TestLogin::directoryRecordsOutsideTheLoginIgnored()
{
    SessionFixture f;
    QVERIFY(f.startServer());
    QVERIFY(f.logIn());
    // The pointer itself is kept to show that Me is neither replaced nor rebuilt.
    Employee *me = f.dir.Me;
    // After the login the directory stays as it is.
    f.server.sendRaw(directoryPackets({branch(50, 0, QStringLiteral("新"))},
                                      {employee(50, 50, QStringLiteral("new"), QStringLiteral("新人"))}));
    TCBStateChanged probe; // a packet after them shows they were handled
    probe.ID = 5;
    probe.State = QStringLiteral("忙碌");
    f.server.send(skStateChanged, probe);
    QTRY_COMPARE(f.dir.FindEmployeeByID(5)->State, QStringLiteral("忙碌"));
    // Sizes unchanged: department 50 and employee 50 were dropped, not added.
    QCOMPARE(int(f.dir.Employees().size()), 3);
    QCOMPARE(int(f.dir.Branchs().size()), 2);
    QCOMPARE(f.dir.Me, me);
}

void TestLogin::connectionRefused()
{
    SessionFixture f;
    // No server is started and the port is free, so the connect is refused; the spy waits up to 30
    // s for the outcome.
    f.vars.ServerPort = freeLoopbackPort();
    QSignalSpy done(f.session.get(), &Session::connectFinished);
    f.session->SendIdentity();
    // SendIdentity only starts the connect; it is still under way when the call returns.
    QVERIFY(f.session->connecting());
    QVERIFY(done.wait(30000));
    // connectFinished carries false for the failed connect, followed by a single error balloon and
    // an armed reconnect.
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QCOMPARE(f.balloons.size(), 1);
    QCOMPARE(f.balloons[0].title, QStringLiteral("连接失败"));
    QCOMPARE(f.balloons[0].icon, BalloonIcon::Error);
    QCOMPARE(f.session->stateLabel(), QStringLiteral("未登录"));
    QVERIFY(f.session->reconnectActive());
}

void TestLogin::lostConnectionReconnects()
{
    SessionFixture f;
    QVERIFY(f.startServer());
    QVERIFY(f.logIn());
    f.server.closeClient();
    // The reconnect timer (100 ms here) logs in again with the saved values.
    QVERIFY(f.server.waitForPacket(skLogin));
    QCOMPARE(f.server.connections(), 2);
    // Dropping the client causes exactly one logout before the reconnect.
    QCOMPARE(f.logouts, 1);
    f.server.send(skLoginResult, acceptedLogin());
    f.server.sendRaw(directoryPackets(f.branchs(), f.staff()));
    QTRY_VERIFY(f.session->loggedIn());
    // A completed login stops the reconnect timer.
    QVERIFY(!f.session->reconnectActive());

    // Without automatic reconnection the client stays logged out.
    f.vars.DontAutoConnect = true;
    f.server.closeClient();
    // With DontAutoConnect set the timer is not armed, and connections stays at 2.
    QVERIFY(f.waitLoggedOut());
    QVERIFY(!f.session->reconnectActive());
    QCOMPARE(f.server.connections(), 2);

    // Nor does it reconnect without a saved password.
    f.vars.DontAutoConnect = false;
    f.vars.Password.clear();
    // Calling the timer slot by hand with an empty Password starts no connect.
    f.session->TimerAutoConnectTimer();
    QVERIFY(!f.session->connecting());
    QVERIFY(!f.session->connected());
}

// The reconnect timer firing while a login is under way (connecting, or
// connected and waiting for the reply and the directory) starts nothing: a
// second TCBLogin on the same connection would end it.
void TestLogin::reconnectLeavesLoginUnderWayAlone()
{
    SessionFixture f;
    QVERIFY(f.startServer());
    f.session->SendIdentity();
    // First call, made while the connect is still under way.
    f.session->TimerAutoConnectTimer(); // still connecting
    QVERIFY(f.server.waitForPacket(skLogin));
    QVERIFY(f.session->connected());
    f.session->TimerAutoConnectTimer(); // connected, the reply not yet there
    f.server.send(skLoginResult, acceptedLogin());
    f.server.sendRaw(directoryPackets(f.branchs(), f.staff()));
    QTRY_VERIFY(f.session->loggedIn());
    f.session->HartTimerTimer(); // a later packet on the same stream
    QVERIFY(f.server.waitForPacket(skOnlineCheck));
    // One login on one connection: neither call of the timer slot started anything.
    QCOMPARE(f.server.count(skLogin), 1);
    QCOMPARE(f.server.connections(), 1);
}

void TestLogin::serverGoneDuringDirectory_data()
{
    QTest::addColumn<int>("branchRecords");   // sent before the server goes
    QTest::addColumn<int>("employeeRecords"); // of the three in staff()
    // The rows cut the directory right after the reply, after one of two departments, and after
    // both departments and two of three employees.
    QTest::newRow("after the reply") << 0 << 0;
    QTest::newRow("amid the departments") << 1 << 0;
    QTest::newRow("amid the employees") << 2 << 2;
}

// The server goes away while the directory comes in: the half directory is
// dropped, the login does not complete, the watchdog does not fire later on
// a closed connection, and the reconnect logs in afresh.
void TestLogin::serverGoneDuringDirectory()
{
    QFETCH(int, branchRecords);
    QFETCH(int, employeeRecords);
    SessionFixture f;
    SessionTimings t = f.session->timings();
    t.watchdogMs = 600000; // only the lost connection ends this login
    f.session->setTimings(t);
    QVERIFY(f.startServer());
    // Both spies exist before the login starts, so every clear and completion is counted.
    QSignalSpy cleared(f.session.get(), &Session::directoryCleared);
    QSignalSpy completed(f.session.get(), &Session::loginCompleted);
    f.session->SendIdentity();
    QVERIFY(f.server.waitForPacket(skLogin));
    f.server.send(skLoginResult, acceptedLogin());
    const QList<Branch> branchs = f.branchs();
    const QList<Employee> staff = f.staff();
    // Each packet is its kind byte and the record: 88 bytes a department, 300 an employee.
    const int bytes = branchRecords * (1 + 88) + employeeRecords * (1 + 300);
    // left(bytes) cuts exactly at a record boundary: for 2 and 2 it keeps 2×89 + 2×301 = 780
    // bytes, so two departments and two employees arrive whole and the third employee not at all.
    f.server.sendRaw(directoryPackets(branchs, staff).left(bytes));
    if (branchRecords + employeeRecords > 0) {
        // Waits until the sent records are in the directory; the label then shows which download
        // was under way.
        QTRY_COMPARE(int(f.dir.Branchs().size() + f.dir.Employees().size()), branchRecords + employeeRecords);
        QCOMPARE(f.session->loginLabel(), employeeRecords ? QStringLiteral("正在下载帐号列表...")
                                                          : QStringLiteral("正在下载部门列表..."));
    }
    f.server.closeClient();
    QTRY_COMPARE(cleared.size(), 1); // the logout let go of the directory
    QVERIFY(!f.session->connected());
    // After the lost connection: one clear, no completion and no login signal, an empty directory
    // without Me, the watchdog stopped and the controls back to logged out, all without a balloon.
    QCOMPARE(completed.size(), 0);
    QCOMPARE(f.logins, 0);
    QVERIFY(f.dir.Branchs().empty());
    QVERIFY(f.dir.Employees().empty());
    QVERIFY(!f.dir.Me);
    QVERIFY(!f.session->watchdogActive());
    QVERIFY(!f.session->loginPanelVisible());
    QCOMPARE(f.session->stateLabel(), QStringLiteral("未登录"));
    QVERIFY(f.session->isEnabled(Command::Connect));
    QVERIFY(!f.session->isEnabled(Command::Logout));
    QVERIFY(f.balloons.isEmpty());

    // The reconnect timer (100 ms here) starts a new login, which completes.
    QVERIFY(f.server.waitForPacket(skLogin));
    QCOMPARE(f.server.connections(), 2);
    f.server.send(skLoginResult, acceptedLogin());
    f.server.sendRaw(directoryPackets(branchs, staff));
    QTRY_VERIFY(f.session->loggedIn());
    // The new login completes once, with the full directory and the greeting as its only balloon.
    QCOMPARE(completed.size(), 1);
    QCOMPARE(int(f.dir.Branchs().size()), 2);
    QCOMPARE(int(f.dir.Employees().size()), 3);
    QVERIFY(f.dir.Me);
    QCOMPARE(f.dir.Me->ID, 7);
    QCOMPARE(f.balloons.size(), 1);
    QCOMPARE(f.balloons[0].title, QStringLiteral("登录成功"));
}

void TestLogin::cancelWhileConnecting()
{
    // A proxy that never answers holds the connect; a reconnect firing then
    // starts no second attempt, and the cancel ends the attempt.
    SessionFixture f;
    QVERIFY(f.startServer());
    SilentPeer silent;
    QVERIFY(silent.listen());
    // The HTTP proxy setting points at SilentPeer, so the session connects there and never reaches
    // the server.
    f.vars.ProxyCategory = pcHTTP;
    f.vars.ProxyAddress = QStringLiteral("127.0.0.1");
    f.vars.ProxyPort = silent.port();
    SessionTimings t = f.session->timings();
    // Both 60 s so that neither the connect timeout nor the watchdog can end the attempt; only the
    // cancel does.
    t.connectTimeoutMs = 60000;
    t.watchdogMs = 60000;
    f.session->setTimings(t);
    f.session->SendIdentity();
    QTRY_COMPARE(silent.connections(), 1);
    // Five rounds of timer and manual retries while connecting; the proxy must still see a single
    // connection.
    for (int i = 0; i < 5; ++i) {
        f.session->TimerAutoConnectTimer();
        f.session->SendIdentity();
    }
    // The blank line that ends an HTTP request shows the proxy request went out in full before the
    // counts are checked.
    QTRY_VERIFY(silent.received().contains("\r\n\r\n"));
    QCOMPARE(silent.connections(), 1);
    QVERIFY(f.session->connecting());
    f.session->MConnectClick(); // "取消登录(&I)"
    QVERIFY(!f.session->connecting());
    QCOMPARE(f.session->stateLabel(), QStringLiteral("未登录"));
    // The real server never saw a connection, as nothing got past the proxy.
    QCOMPARE(f.server.connections(), 0);
}

void TestLogin::hostChoice_data()
{
    QTest::addColumn<QString>("hostIP");
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<QString>("chosen");
    // HostIP is chosen only when it is a dotted address of four parts, each at most 255; empty
    // text, a name, five parts or an octet of 300 fall back to HostName.
    QTest::newRow("dotted address") << QStringLiteral("127.0.0.1") << QStringLiteral("server.example")
                                    << QStringLiteral("127.0.0.1");
    QTest::newRow("empty") << QString() << QStringLiteral("localhost") << QStringLiteral("localhost");
    QTest::newRow("a name") << QStringLiteral("server") << QStringLiteral("localhost")
                            << QStringLiteral("localhost");
    QTest::newRow("five parts") << QStringLiteral("127.0.0.1.5") << QStringLiteral("localhost")
                                << QStringLiteral("localhost");
    QTest::newRow("octet too big") << QStringLiteral("127.0.0.300") << QStringLiteral("localhost")
                                   << QStringLiteral("localhost");
}

void TestLogin::hostChoice()
{
    QFETCH(QString, hostIP);
    QFETCH(QString, hostName);
    QFETCH(QString, chosen);
    // A bare Varnix is enough here; no session or server is involved.
    Varnix v;
    v.HostIP = hostIP;
    v.HostName = hostName;
    QCOMPARE(chooseServerHost(v), chosen);
}

void TestLogin::ftpSettingsFromReply()
{
    SessionFixture f;
    QVERIFY(f.startServer());
    // PSV off must come through as a non-passive FTP setting.
    f.vars.PSV = false;
    f.session->SendIdentity();
    QVERIFY(f.server.waitForPacket(skLogin));
    TCBLoginResult r = acceptedLogin();
    r.ClientFtp = true;
    r.ServerFtp = false; // and no ftpIP: the central server's host
    r.fptPort = 2121;
    r.UserName = QStringLiteral("ftpuser");
    r.Password = QStringLiteral("ftppass");
    r.ftpPath = QStringLiteral("/files");
    // The spaces around the URL are trimmed before webPageRequested is emitted.
    r.URL = QStringLiteral("  http://127.0.0.1/sign  ");
    r.Modify = 2;
    r.IsLevel = true;
    QSignalSpy configured(f.session.get(), &Session::ftpConfigured);
    QSignalSpy web(f.session.get(), &Session::webPageRequested);
    f.server.send(skLoginResult, r);
    // ftpConfigured comes from the reply alone; no directory is sent in this test.
    QVERIFY(configured.wait());
    const FtpSettings &ftp = f.session->ftp();
    QCOMPARE(ftp.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(ftp.port, 2121);
    QCOMPARE(ftp.user, QStringLiteral("ftpuser"));
    QCOMPARE(ftp.password, QStringLiteral("ftppass"));
    QCOMPARE(ftp.passive, false);
    // ftpPath, Modify and IsLevel from the reply land in vars.
    QCOMPARE(f.vars.ftpPath, QStringLiteral("/files"));
    QCOMPARE(f.vars.Modify, 2);
    QVERIFY(f.vars.IsLevel);
    QCOMPARE(web.size(), 1);
    QCOMPARE(web.at(0).at(0).toString(), QStringLiteral("http://127.0.0.1/sign"));
    // A URL in the reply also makes the web tab visible.
    QVERIFY(f.session->isVisible(Tab::Web));
}

QTEST_GUILESS_MAIN(TestLogin)
#include "tst_login.moc"
