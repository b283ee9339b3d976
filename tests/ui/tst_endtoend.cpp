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
#include "support/testclient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tavik;

namespace {

const QString kPassword = QStringLiteral("e2e-pass-1");

// A tavik-server on 127.0.0.1; port 0 picks a free port the first time.
class ServerProcess
{
public:
    explicit ServerProcess(const QString &db) : m_db(db)
    {
        m_p.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~ServerProcess() { stop(); }

    bool start(quint16 port)
    {
        m_log.clear();
        m_p.start(QStringLiteral(TAVIK_SERVER), {QStringLiteral("--db"), m_db, QStringLiteral("--listen"),
                                                 QStringLiteral("127.0.0.1:%1").arg(port)});
        const QRegularExpression ready(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        while (m_p.waitForReadyRead(10000)) {
            m_log += QString::fromUtf8(m_p.readAll());
            const auto match = ready.match(m_log);
            if (match.hasMatch()) {
                m_port = quint16(match.captured(1).toUInt());
                return true;
            }
        }
        return false;
    }
    // Waits until the log shows text.
    bool waitForLog(const QString &text, int ms = 15000)
    {
        QElapsedTimer t;
        t.start();
        while (!m_log.contains(text)) {
            if (t.elapsed() > ms)
                return false;
            if (m_p.waitForReadyRead(200))
                m_log += QString::fromUtf8(m_p.readAll());
            QCoreApplication::processEvents();
        }
        return true;
    }
    void stop()
    {
        if (m_p.state() == QProcess::NotRunning)
            return;
        m_p.terminate(); // graceful: clients are told the server stopped
        if (!m_p.waitForFinished(15000))
            m_p.kill();
        m_p.waitForFinished(5000);
    }
    quint16 port() const { return m_port; }

private:
    QString m_db;
    QProcess m_p;
    QString m_log;
    quint16 m_port = 0;
};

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

class TestEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_db = m_tmp.path() + QStringLiteral("/demo.db");
        QProcess init;
        init.start(QStringLiteral(TAVIK_SERVER), {QStringLiteral("--db"), m_db, QStringLiteral("--init-demo"),
                                                  QStringLiteral("--demo-password"), kPassword});
        QVERIFY(init.waitForFinished(60000));
        QCOMPARE(init.exitCode(), 0);
    }

    void theProgramLogsInWithTwoArguments()
    {
        ServerProcess server(m_db);
        QVERIFY(server.start(0));
        const QString config = m_tmp.path() + QStringLiteral("/program");
        writeConfig(config, server.port());
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVIK_CONFIG_DIR"), config);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        client.setProcessEnvironment(env);
        client.start(QStringLiteral(TAVIK_CLIENT), {QStringLiteral("zhangwei"), kPassword});
        QVERIFY(client.waitForStarted());
        QVERIFY(server.waitForLog(QStringLiteral("logged in")));
        client.kill();
        client.waitForFinished();
    }

    void loginPresenceShutdownAndReconnect()
    {
        ServerProcess server(m_db);
        QVERIFY(server.start(0));
        const QString config = m_tmp.path() + QStringLiteral("/inprocess");
        writeConfig(config, server.port());
        SettingsStore store(config);
        Varnix v;
        Directory dir;
        Session session(v, dir);
        ui::TFMain window;
        ui::MainController controller(v, dir, session, store, window);
        controller.start({QStringLiteral("liuyang"), kPassword}, QCoreApplication::applicationDirPath());
        QTRY_VERIFY_WITH_TIMEOUT(session.loggedIn(), 15000);
        QCOMPARE(window.stateLabel()->text(), QStringLiteral("刘洋(技术总监)"));
        QVERIFY(window.isPageVisible(ui::TFMain::PageDept));
        // A level-2 user: their department and those below it.
        QCOMPARE(fixture::dump(*controller.deptTree()),
                 QStringLiteral("技术部[刘洋,开发组[陈静,杨敏,赵磊],测试组[黄强,周杰]]"));

        // A colleague logs in elsewhere: the node turns online.
        const qint32 colleague = dir.FindEmployeeByName(QStringLiteral("chenjing"))->ID;
        TreeNode *node = controller.deptTree()->personNodes(colleague).first();
        test::TestClient other;
        QVERIFY(other.connectTo(server.port()));
        TCBLogin login;
        login.LoginName = QStringLiteral("chenjing");
        login.Password = kPassword;
        login.State = QStringLiteral("忙碌");
        login.Version = Ver;
        other.send(skLogin, login);
        const auto reply = other.waitForRecord<TCBLoginResult>(skLoginResult);
        QVERIFY(reply);
        QVERIFY2(reply->IsLogin, qPrintable(reply->Result));
        QTRY_COMPARE_WITH_TIMEOUT(node->text, QStringLiteral("陈静(忙碌)"), 10000);
        QCOMPARE(TreeModel::imageOf(*node), 9);
        other.disconnectNow();

        // Shutdown: logged out; back up on the same port: logged in again by the timer.
        server.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!session.loggedIn(), 15000);
        QCOMPARE(window.stateLabel()->text(), QStringLiteral("未登录"));
        QVERIFY(session.reconnectActive());
        ServerProcess again(m_db);
        QVERIFY(again.start(server.port()));
        QTRY_VERIFY_WITH_TIMEOUT(session.loggedIn(), 20000);
        QCOMPARE(controller.deptTree()->personNodes(colleague).size(), 1);
    }

private:
    QTemporaryDir m_tmp;
    QString m_db;
};

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
