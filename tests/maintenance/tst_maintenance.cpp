// The maintenance commands in the shell: the start-up search when no server
// is stored (it logs in to a real tavik-server on 127.0.0.5, or shows the
// login dialog when nothing answers), "查找服务器" running the login command,
// "在线升级" with and without the updater, and the about box. The computer's
// own address is given as 127.0.0.23: every probe stays on loopback.
#include "directory/directory.h"
#include "directory/varnix.h"
#include "maintenance/maintenancecontroller.h"
#include "maintenance/taboutform.h"
#include "session/session.h"
#include "settings/settingsstore.h"
#include "settings/startup.h"
#include "shell/fmain.h"
#include "shell/maincontroller.h"
#include "support/testclient.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

using namespace tavik;
using namespace tavik::ui;

namespace {

// This password is set for the demo users when the database is created, and every login in these
// tests uses it.
const QString kPassword = QStringLiteral("maint-pass-1");

// Writes the user.ini that the client's SettingsStore reads. Tests pass the port of whatever
// should answer; an empty host is what the first two tests use to set off the start-up search.
void writeConfig(const QString &dir, const QString &host, quint16 port)
{
    // mkpath first, since each test uses a fresh subfolder of m_tmp.
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("/user.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[Software]\ntavik\\Login\\HostName=%1\ntavik\\Login\\ServerPort=%2\n")
                .arg(host)
                .arg(port)
                .toUtf8());
}

// One whole client. Members are built in declaration order (store, v, dir, session, window,
// controller, maintenance), so maintenance comes last and gets every member it takes already
// built.
struct Client
{
    explicit Client(const QString &config, const QString &appDir)
        : store(config), maintenance(v, session, store, window, controller, appDir)
    {
        // The search's own-address lookup is replaced, so that no probe leaves loopback.
        maintenance.discovery().setLocalAddressSource([] { return QStringLiteral("127.0.0.23"); });
        // The login dialog is replaced by a counter that returns an empty optional, as if
        // cancelled. Tests check whether and when it was shown.
        controller.setLoginDialog([this] {
            ++dialogs;
            return std::optional<LoginEntry>();
        });
        controller.setExitDelay(0);
    }
    SettingsStore store;
    Varnix v;
    Directory dir;
    Session session{v, dir};
    TFMain window;
    MainController controller{v, dir, session, store, window};
    MaintenanceController maintenance;
    int dialogs = 0;
};

} // namespace

class TestMaintenance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The demo database is built once with the server binary and shared by every test; a non-zero
    // exit fails the whole run.
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_db = m_tmp.path() + QStringLiteral("/demo.db");
        QVERIFY(test::runServerCommand(QStringLiteral(TAVIK_SERVER),
                                       {QStringLiteral("--db"), m_db, QStringLiteral("--init-demo"),
                                        QStringLiteral("--demo-password"), kPassword}) == 0);
    }

    void startupSearchFindsTheServerAndLogsIn()
    {
        test::ServerProcess server;
        // Port 0 lets the server pick a free port, which server.port() reports and writeConfig
        // stores.
        QVERIFY2(server.start(QStringLiteral(TAVIK_SERVER),
                              {QStringLiteral("--db"), m_db, QStringLiteral("--listen"),
                               QStringLiteral("127.0.0.5:0")}),
                 qPrintable(server.output()));
        const QString config = m_tmp.path() + QStringLiteral("/found");
        writeConfig(config, QString(), server.port());
        Client c(config, m_tmp.path());
        QSignalSpy found(&c.maintenance.discovery(), &ServerDiscovery::serverFound);
        // Because no host is stored, start() begins the search at once, before any login.
        c.controller.start({QStringLiteral("zhangwei"), kPassword}, m_tmp.path());
        QVERIFY(c.maintenance.discovery().searching());
        // The search and the login run on the event loop, so the test waits up to 20 seconds for
        // the session.
        QTRY_VERIFY_WITH_TIMEOUT(c.session.loggedIn(), 20000);
        // Exactly one serverFound, even while waiting for the login.
        QCOMPARE(found.count(), 1);
        QCOMPARE(c.v.HostName, QStringLiteral("127.0.0.5"));
        QCOMPARE(c.dialogs, 0);
        // Saved for the next start.
        auto key =
            c.store.openKey(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\tavik\\Login"), false);
        QVERIFY(key);
        QCOMPARE(key->readString(QStringLiteral("HostName")), QStringLiteral("127.0.0.5"));
    }

    void startupSearchWithoutAnswerShowsTheLoginDialog()
    {
        // The socket is bound but never read or answered, so probes to its port get no reply.
        QUdpSocket silent; // a port where nothing answers
        QVERIFY(silent.bind(QHostAddress::LocalHost, 0));
        const QString config = m_tmp.path() + QStringLiteral("/silent");
        writeConfig(config, QString(), silent.localPort());
        Client c(config, m_tmp.path());
        // A short accept window ends the search quickly.
        c.maintenance.discovery().setAcceptWindow(100);
        c.controller.start({QStringLiteral("zhangwei"), kPassword}, m_tmp.path());
        // Right after start() the search is still running, so the dialog must not have been shown
        // yet.
        QCOMPARE(c.dialogs, 0); // not before the search is over
        QTRY_COMPARE_WITH_TIMEOUT(c.dialogs, 1, 10000);
        // No host was found, so HostName stays empty and no connection is tried.
        QVERIFY(c.v.HostName.isEmpty());
        QVERIFY(!c.session.connecting() && !c.session.connected());
    }

    void findServerRunsTheLoginCommand()
    {
        const QString config = m_tmp.path() + QStringLiteral("/menu");
        QUdpSocket responder;
        QVERIFY(responder.bind(QHostAddress(QStringLiteral("127.0.0.7")), 0));
        writeConfig(config, QStringLiteral("127.0.0.1"), responder.localPort());
        Client c(config, m_tmp.path());
        // With empty credentials, start() opens the dialog straight away instead of logging in.
        c.controller.start({}, m_tmp.path());
        QCOMPARE(c.dialogs, 1); // no saved password: the dialog at start
        QAction *find = c.window.commands().MFindServer;
        QVERIFY(find->isEnabled());
        find->trigger();
        QVERIFY(responder.waitForReadyRead(10000));
        const QNetworkDatagram probe = responder.receiveDatagram();
        // The probe is the single byte skServer, and the reply is the same byte.
        QCOMPARE(probe.data(), QByteArray(1, char(skServer)));
        // The reply goes to the probe's sender address and port, where the search listens.
        responder.writeDatagram(QByteArray(1, char(skServer)), probe.senderAddress(),
                                quint16(probe.senderPort()));
        // As if "登录(&I)" had been chosen: the login dialog, with the new host.
        QTRY_COMPARE_WITH_TIMEOUT(c.dialogs, 2, 10000);
        // The host taken is the reply's sender address, 127.0.0.7.
        QCOMPARE(c.v.HostName, QStringLiteral("127.0.0.7"));
    }

    void update_data()
    {
        QTest::addColumn<bool>("updater");
        QTest::newRow("updater beside the program") << true;
        QTest::newRow("no updater") << false;
    }
    void update()
    {
        QFETCH(bool, updater);
        // Each data row gets its own program folder, so the marker of one row cannot be seen by
        // the other.
        QTemporaryDir appDir;
        const QString marker = appDir.filePath(QStringLiteral("started"));
        if (updater) {
            QFile f(appDir.filePath(QStringLiteral("update.exe")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The script writes the folder to a temporary file and then renames it. The marker
            // therefore appears only once it is complete, and QTRY cannot read a half-written
            // file.
            f.write("#!/bin/sh\npwd > started.tmp && mv started.tmp started\n");
            f.close();
            // The script must be executable for the client to start it.
            QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
        }
        Client c(m_tmp.path() + QStringLiteral("/update"), appDir.path());
        QSignalSpy quit(&c.controller, &MainController::quitRequested);
        auto *action = c.window.findChild<QAction *>(QStringLiteral("MUpdate"));
        QVERIFY(action);
        QVERIFY(action->isEnabled());
        action->trigger();
        // quitRequested must come in both rows, with or without an updater.
        QVERIFY(quit.wait(10000)); // the client goes in every case
        if (updater) {
            // Started in the program's folder.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
            QFile m(marker);
            QVERIFY(m.open(QIODevice::ReadOnly));
            // Both sides are canonicalised, because the temporary path may pass through symbolic
            // links that pwd resolves.
            QCOMPARE(QDir(QString::fromLocal8Bit(m.readAll().trimmed())).canonicalPath(),
                     QDir(appDir.path()).canonicalPath());
        } else {
            // Without an updater, nothing runs and no marker is written.
            QVERIFY(!QFile::exists(marker));
        }
    }

    void aboutBox()
    {
        Client c(m_tmp.path() + QStringLiteral("/about"), m_tmp.path());
        int shown = 0;
        // The box is replaced by a counter, so both actions can be triggered without opening a
        // modal window.
        c.maintenance.setAboutBox([&] { ++shown; });
        c.window.commands().MAbout->trigger();
        // "MAbout" and "MAboutUs" must both reach the same about box, which gives 2.
        c.window.findChild<QAction *>(QStringLiteral("MAboutUs"))->trigger();
        QCOMPARE(shown, 2);
        QVERIFY(!c.window.commands().MAbout->isVisible()); // "关于" stays hidden in the file menu

        TAboutForm about;
        QCOMPARE(about.size(), QSize(605, 442));
        QCOMPARE(about.windowTitle(), QStringLiteral("Tavik工作安排管理系统"));
        QVERIFY(about.isModal());
        // Every child that can take focus needs an accessible name; its objectName goes into the
        // failure message.
        for (QWidget *w : about.findChildren<QWidget *>())
            if (w->focusPolicy() != Qt::NoFocus)
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        // scripts/plan-screenshots sets TAVIK_SHOT_DIR for the picture in docs/.
        if (const QString dir = qEnvironmentVariable("TAVIK_SHOT_DIR"); !dir.isEmpty()) {
            about.show();
            QVERIFY(about.grab().save(dir + QStringLiteral("/about-box.png")));
        }
    }

private:
    QTemporaryDir m_tmp;
    QString m_db;
};

QTEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
