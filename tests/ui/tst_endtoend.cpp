// tavik-client against tavik-server on loopback: the real program logs in
// with two arguments; the same main window in-process logs in, shows the
// directory, sees a colleague arrive, is logged out when the server shuts
// down and logs in again by its reconnect timer once the server is back.
#include "../trees/treefixture.h"

#include "directory/varnix.h"
#include "session/session.h"
#include "settings/settingsstore.h"
#include "shell/fmain.h"
#include "shell/maincontroller.h"
#include "support/demoserver.h"
#include "support/testclient.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tavik;

namespace {

const QString kPassword = QStringLiteral("e2e-pass-1");

void writeConfig(const QString &dir, quint16 port)
{
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("/user.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[Software]\ntavik\\Login\\HostName=127.0.0.1\ntavik\\Login\\ServerPort=%1\n"
                           "tavik\\Login\\AutoConnectInterval=1\n")
                .arg(port)
                .toUtf8());
}

} // namespace

// One demo database is shared by both tests. Each test starts its own DemoServer on it and gives
// its client a separate config directory, so the two clients never share a user.ini.
class TestEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_db = m_tmp.path() + QStringLiteral("/demo.db");
        // initDemo seeds the database with kPassword, the password every later login uses
        // (zhangwei, liuyang, chenjing).
        QVERIFY(test::DemoServer(QStringLiteral(TAVIK_SERVER), m_db).initDemo(kPassword));
    }

    void theProgramLogsInWithTwoArguments()
    {
        test::DemoServer server(QStringLiteral(TAVIK_SERVER), m_db);
        QVERIFY(server.start());
        const QString config = m_tmp.path() + QStringLiteral("/program");
        writeConfig(config, server.port());
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // TAVIK_CONFIG_DIR makes the child read the user.ini written just above. The offscreen
        // platform lets it run without a display.
        env.insert(QStringLiteral("TAVIK_CONFIG_DIR"), config);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        client.setProcessEnvironment(env);
        client.start(QStringLiteral(TAVIK_CLIENT), {QStringLiteral("zhangwei"), kPassword});
        QVERIFY(client.waitForStarted());
        // The client's output is never read, so success is judged only by the server logging the
        // login.
        QVERIFY(server.waitForLog(QStringLiteral("logged in")));
        // The client is killed and reaped before the test returns and the server is destroyed.
        client.kill();
        client.waitForFinished();
    }

    void loginPresenceShutdownAndReconnect()
    {
        test::DemoServer server(QStringLiteral(TAVIK_SERVER), m_db);
        QVERIFY(server.start());
        const QString config = m_tmp.path() + QStringLiteral("/inprocess");
        writeConfig(config, server.port());
        SettingsStore store(config);
        Varnix v;
        Directory dir;
        Session session(v, dir);
        ui::TFMain window;
        ui::MainController controller(v, dir, session, store, window);
        // The two strings are the login name and password, passed as if they were command-line
        // arguments.
        controller.start({QStringLiteral("liuyang"), kPassword}, QCoreApplication::applicationDirPath());
        QTRY_VERIFY_WITH_TIMEOUT(session.loggedIn(), 15000);
        QCOMPARE(window.stateLabel()->text(), QStringLiteral("刘洋(技术总监)"));
        QVERIFY(window.isPageVisible(ui::TFMain::PageDept));
        // A level-2 user: their department and those below it.
        QCOMPARE(fixture::dump(*controller.deptTree()),
                 QStringLiteral("技术部[刘洋,开发组[陈静,杨敏,赵磊],测试组[黄强,周杰]]"));

        // A colleague logs in elsewhere: the node turns online.
        const qint32 colleague = dir.FindEmployeeByName(QStringLiteral("chenjing"))->ID;
        // The colleague's node is fetched while they are still offline, so the later checks see
        // the same node change in place.
        TreeNode *node = controller.deptTree()->personNodes(colleague).first();
        test::TestClient other;
        QVERIFY(other.connectTo(server.port()));
        TCBLogin login;
        login.LoginName = QStringLiteral("chenjing");
        login.Password = kPassword;
        login.State = QStringLiteral("忙碌");
        // Ver is sent as the version, as the real client would send it.
        login.Version = Ver;
        other.send(skLogin, login);
        const auto reply = other.waitForRecord<TCBLoginResult>(skLoginResult);
        QVERIFY(reply);
        QVERIFY2(reply->IsLogin, qPrintable(reply->Result));
        // The node's text picks up the state "忙碌" sent in the colleague's login.
        QTRY_COMPARE_WITH_TIMEOUT(node->text, QStringLiteral("陈静(忙碌)"), 10000);
        QCOMPARE(TreeModel::imageOf(*node), 9);
        other.disconnectNow();

        // Shutdown: logged out; back up on the same port: logged in again by the timer.
        server.stop();
        // Stopping the server must log the session out, reset the label to "未登录" and leave the
        // reconnect timer running.
        QTRY_VERIFY_WITH_TIMEOUT(!session.loggedIn(), 15000);
        QCOMPARE(window.stateLabel()->text(), QStringLiteral("未登录"));
        QVERIFY(session.reconnectActive());
        test::DemoServer again(QStringLiteral(TAVIK_SERVER), m_db);
        // The new server is bound to the old port, so the stored config is still valid and only
        // the timer can log back in.
        QVERIFY(again.start(server.port()));
        QTRY_VERIFY_WITH_TIMEOUT(session.loggedIn(), 20000);
        // After the second login the colleague still has exactly one node, so the reload does not
        // duplicate people.
        QCOMPARE(controller.deptTree()->personNodes(colleague).size(), 1);
    }

private:
    // The temporary directory lives as long as the test object, so demo.db lasts across both
    // tests.
    QTemporaryDir m_tmp;
    QString m_db;
};

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
