// Messages through a real tavik-server on loopback into the messaging
// controller of an in-process client: a message sent while the recipient is
// online is stored, flashes the tray, plays the sound and opens the reader on
// the reader timer; a message sent while the recipient is offline arrives at
// the next login, is acknowledged, and does not come again at the login after.
#include "alert/alert.h"
#include "directory/contacttreeview.h"
#include "directory/directory.h"
#include "directory/varnix.h"
#include "messaging/messagingcontroller.h"
#include "messaging/tfsendmsg.h"
#include "messaging/tfsysinfo.h"
#include "session/session.h"
#include "settings/settingsstore.h"
#include "shell/fmain.h"
#include "shell/maincontroller.h"
#include "shell/tray.h"
#include "support/fakeservices.h"
#include "support/testclient.h"
#include "texts/textrouter.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QXmlStreamReader>

#include "protocol/gbk.h"

using namespace tavik;

namespace {

const QString kPassword = QStringLiteral("msg-pass-1");

void writeConfig(const QString &dir, quint16 port)
{
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("/user.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[Software]\ntavik\\Login\\HostName=127.0.0.1\ntavik\\Login\\ServerPort=%1\n"
                           "")
                .arg(port)
                .toUtf8());
}

// The client as tavik-client builds it, with stand-ins for the services
// this subsystem does not exercise here.
struct Client
{
    explicit Client(const QString &config)
        : store(config), session(v, dir),
          controller(v, dir, session, store, window), ctx{v,          dir,   session,     store,    window,
                                                          controller, alert, attachments, exporter, texts},
          messaging(ctx)
    {
        messaging.setSoundPlayer([this](const QString &path) { sounds << path; });
    }
    SettingsStore store;
    Varnix v;
    Directory dir;
    Session session;
    ui::TFMain window;
    ui::MainController controller;
    test::FakeAlert alert;
    test::FakeAttachments attachments;
    test::FakeExporter exporter;
    TextRouter texts;
    ui::ShellContext ctx;
    ui::MessagingController messaging;
    QStringList sounds;
};

TCBMsg toPerson(qint32 id, const QString &title, const QString &content)
{
    TCBMsg m;
    m.TypeID = 1;
    m.toObj = id;
    m.Title = title;
    m.Content = content;
    return m;
}

int countMessages(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    QXmlStreamReader r(gbk::decode(f.readAll()));
    int n = 0;
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QStringLiteral("Message"))
            ++n;
    }
    return r.hasError() ? -2 : n;
}

} // namespace

class TestReceive : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_db = m_tmp.path() + QStringLiteral("/demo.db");
        QCOMPARE(test::runServerCommand(QStringLiteral(TAVIK_SERVER),
                                        {QStringLiteral("--db"), m_db, QStringLiteral("--init-demo"),
                                         QStringLiteral("--demo-password"), kPassword}),
                 0);
        QVERIFY(m_server.start(
            QStringLiteral(TAVIK_SERVER),
            {QStringLiteral("--db"), m_db, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")}));
        QVERIFY(m_sender.connectTo(m_server.port()));
        const auto login = m_sender.login(QStringLiteral("zhangwei"), kPassword);
        QVERIFY(login.complete);
        for (const TCBSendEmployee &e : login.employees)
            m_ids[e.EmployeeData.LoginName] = e.EmployeeData.ID;
        QVERIFY(m_ids.contains(QStringLiteral("liuyang")));
    }

    void offlineMessageArrivesAtLoginOnce()
    {
        const QString config = m_tmp.path() + QStringLiteral("/offline");
        writeConfig(config, m_server.port());
        qputenv("TAVIK_CONFIG_DIR", config.toLocal8Bit()); // the history goes to its Msg folder
        const QString text = QStringLiteral("明天上午九点开会，请带上<计划书>。");
        m_sender.send(skSendMsg, toPerson(m_ids[QStringLiteral("liuyang")], QStringLiteral("会议"), text));
        // Sent to nobody online: the server keeps it. A second message, to
        // the sender, proves the first went through before the login.
        m_sender.send(skSendMsg, toPerson(m_ids[QStringLiteral("zhangwei")], QStringLiteral("回执"), {}));
        QVERIFY(m_sender.waitFor(skMsg, 15000));
        {
            Client c(config);
            c.controller.start({QStringLiteral("liuyang"), kPassword}, m_tmp.path());
            QTRY_COMPARE_WITH_TIMEOUT(c.messaging.inbox().unread().size(), 1, 15000);
            const TCBMsg &m = c.messaging.inbox().unread().first();
            QCOMPARE(m.Title, QStringLiteral("会议"));
            QCOMPARE(m.Content, text);
            QVERIFY(m.SendTicket != 0);
            QVERIFY(c.window.tray()->isFlashing());
            QCOMPARE(c.sounds, QStringList{m_tmp.path() + QStringLiteral("/Sound/Type.wav")});
            // Stored in the history, which parses.
            const QString history = config + QStringLiteral("/Msg/liuyang.xml");
            QCOMPARE(countMessages(history), 1);
            // The reader timer runs (HintOut is not "0"); its tick opens the reader.
            QVERIFY(c.messaging.readerTimer().isActive());
            QCOMPARE(c.messaging.readerTimer().interval(), 5000);
            c.messaging.tSysInfoTimer();
            QVERIFY(!c.messaging.readerTimer().isActive());
            ui::TFSysInfo *reader = c.messaging.reader();
            QVERIFY(reader->isVisible());
            QCOMPARE(reader->header()->title(), QStringLiteral("共有新的公告1条"));
            QCOMPARE(reader->name()->text(), QStringLiteral("张伟"));
            QCOMPARE(reader->content()->toPlainText(), text);
            reader->backButton()->click();
            QVERIFY(!reader->isVisible());
            QVERIFY(c.messaging.inbox().unread().isEmpty());
            QVERIFY(!c.window.tray()->isFlashing());
            // Nothing unread: the tray action brings the main window back.
            c.window.hideToTray();
            c.controller.trayAction();
            QVERIFY(c.window.isVisible());
            QVERIFY(!reader->isVisible());
            c.session.ClientLogout();
        }
        // The next login: the acknowledged message does not come again. A
        // message sent after the login is the event that must come.
        {
            Client c(config);
            c.controller.start({QStringLiteral("liuyang"), kPassword}, m_tmp.path());
            QTRY_VERIFY_WITH_TIMEOUT(c.session.loggedIn(), 15000);
            m_sender.send(skSendMsg, toPerson(m_ids[QStringLiteral("liuyang")], QStringLiteral("在线"),
                                              QStringLiteral("这条是在线发的")));
            QTRY_VERIFY_WITH_TIMEOUT(!c.messaging.inbox().unread().isEmpty(), 15000);
            QCOMPARE(c.messaging.inbox().unread().size(), 1);
            QCOMPARE(c.messaging.inbox().unread().first().Title, QStringLiteral("在线"));
            // Every delivery carries a ticket until the client acknowledges it.
            QVERIFY(c.messaging.inbox().unread().first().SendTicket != 0u);
            QCOMPARE(countMessages(config + QStringLiteral("/Msg/liuyang.xml")), 2);
            c.session.ClientLogout();
            QVERIFY(c.messaging.inbox().unread().isEmpty());
        }
    }

    // The department tree's "消息发送" goes to the person the menu opens over
    // (the right press moves the highlight there), not to the person
    // left-clicked before.
    void deptMenuAddressesThePersonUnderIt()
    {
        const QString config = m_tmp.path() + QStringLiteral("/dept");
        writeConfig(config, m_server.port());
        qputenv("TAVIK_CONFIG_DIR", config.toLocal8Bit());
        Client c(config);
        QList<QList<qint32>> addressed;
        c.messaging.setComposeRunner([&](ui::TFSendMsg &w) { addressed << w.recipients(); });
        c.controller.start({QStringLiteral("liuyang"), kPassword}, m_tmp.path());
        QTRY_VERIFY_WITH_TIMEOUT(c.session.loggedIn(), 15000);
        TreeModel *tree = c.controller.deptTree();
        const qint32 a = m_ids[QStringLiteral("chenjing")];
        const qint32 b = m_ids[QStringLiteral("zhaolei")];
        QTRY_VERIFY_WITH_TIMEOUT(!tree->personNodes(a).isEmpty() && !tree->personNodes(b).isEmpty(), 15000);
        c.window.resize(400, 900);
        c.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c.window));
        c.window.pages()->setCurrentWidget(c.window.page(ui::TFMain::PageDept));
        ui::ContactTreeView *view = c.controller.deptView();
        const QModelIndex ia = tree->indexOf(tree->personNodes(a).first());
        const QModelIndex ib = tree->indexOf(tree->personNodes(b).first());
        view->scrollTo(ia);
        view->scrollTo(ib);
        QVERIFY(view->viewport()->rect().contains(view->visualRect(ia).center()));
        QVERIFY(view->viewport()->rect().contains(view->visualRect(ib).center()));

        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(ia).center());
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, view->visualRect(ib).center());
        QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, view->visualRect(ib).center());
        QCOMPARE(view->currentIndex(), ib);
        QAction *send = c.controller.deptMessageAction();
        QVERIFY(send->isEnabled());
        send->trigger();
        QCOMPARE(addressed, QList<QList<qint32>>{{b}});
        c.session.ClientLogout();
    }

private:
    QTemporaryDir m_tmp;
    QString m_db;
    test::ServerProcess m_server;
    test::TestClient m_sender;
    QHash<QString, qint32> m_ids;
};

QTEST_MAIN(TestReceive)
#include "tst_receive.moc"
