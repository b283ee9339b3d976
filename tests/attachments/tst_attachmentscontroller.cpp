// The attachment service in the shell: the login reply configures the FTP
// client, the session learns whether the link is open and a second reply
// quits it, balloons reach the tray, Gauge1 follows a transfer and its
// pop-up item cancels it, and "ftp被动模式" reconnects in the other mode.
#include "attachments/attachmentscontroller.h"
#include "attachments/ftpattachments.h"
#include "directory/directory.h"
#include "directory/varnix.h"
#include "session/session.h"
#include "shell/fmain.h"
#include "shell/tray.h"
#include "support/ftppeer.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavik;
using namespace tavik::ui;
using tavik::test::FtpPeer;

class TestAttachmentsController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loginReplyLinkAndShell()
    {
        FtpPeer::Options o;
        o.rateLimit = 512 * 1024;
        auto peer = FtpPeer::start(o);
        QVERIFY2(peer->isReady(), qPrintable(peer->whyNot()));
        QDir(peer->root()).mkpath(QStringLiteral("files"));
        const Attachment stored{QStringLiteral("b.bin"), QStringLiteral("m20260102030405006"), 300 * 1024};
        {
            QFile f(peer->root() + QStringLiteral("/files/") + stored.FileName);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(QByteArray(stored.FileSize, 'y')) == stored.FileSize);
        }
        QTemporaryDir local;
        const QString upload = local.filePath(QStringLiteral("a.bin"));
        {
            QFile f(upload);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(QByteArray(8 * 1024 * 1024, 'x')) > 0);
        }

        Varnix v;
        v.HostIP = QStringLiteral("127.0.0.1");
        v.PSV = false;
        Directory dir;
        Session session(v, dir);
        TFMain window;
        const QString saved = local.filePath(QStringLiteral("saved.bin"));
        QStringList messages;
        FtpAttachments::Hooks hooks;
        hooks.chooseUpload = [&](QWidget *) { return upload; };
        hooks.chooseSave = [&](QWidget *, const QString &) { return saved; };
        hooks.confirmOverwrite = [](QWidget *) { return true; };
        hooks.message = [&](QWidget *, const QString &text) { messages << text; };
        hooks.open = [](const QUrl &) { return true; };
        FtpAttachments ftp(v, hooks);
        AttachmentsController controller(ftp, session, window);

        // "On the server's host": the central server's address with the
        // reply's port and account.
        TCBLoginResult r;
        r.IsLogin = true;
        r.ClientFtp = true;
        r.ServerFtp = true;
        r.ftpIP = QStringLiteral("127.0.0.9");
        r.fptPort = peer->port();
        r.UserName = peer->user();
        r.Password = peer->password();
        r.ftpPath = QStringLiteral("files");
        session.ProcessCBLoginResult(r);
        FtpAccount a = ftp.client().account();
        QCOMPARE(a.host, QStringLiteral("127.0.0.1"));
        QCOMPARE(a.port, int(peer->port()));
        QCOMPARE(a.user, peer->user());
        QCOMPARE(a.password, peer->password());
        QCOMPARE(a.path, QStringLiteral("files"));
        QCOMPARE(a.passive, false);

        // A transfer: the link opens, Gauge1 shows it, balloons reach the tray.
        QSignalSpy uploaded(&ftp, &Attachments::uploadFinished);
        const auto item = ftp.upload(nullptr, AttachmentPrefix::Message, ConnectFailure::Silent);
        QVERIFY(item.has_value());
        QVERIFY(item->FileName.startsWith(QLatin1Char('m')));
        QVERIFY(ftp.client().connected());
        QCOMPARE(window.tray()->lastBalloon().text, FtpText::LoggedIn);
        QCOMPARE(window.tray()->lastBalloon().icon, ui::BalloonIcon::Information);
        QCOMPARE(window.tray()->lastBalloon().seconds, 10);
        QProgressBar *gauge = window.queryGauge();
        QTRY_VERIFY(gauge->isVisibleTo(&window) && gauge->value() > 0);
        QCOMPARE(gauge->maximum(), 8 * 1024 * 1024);
        QVERIFY(controller.cancelAction()->isEnabled());
        QVERIFY(gauge->actions().contains(controller.cancelAction()));

        // Its pop-up item stops it.
        controller.cancelAction()->trigger();
        QVERIFY(uploaded.wait(20000));
        QCOMPARE(uploaded.first().at(1).toBool(), false);
        QVERIFY(!gauge->isVisibleTo(&window));
        QVERIFY(!controller.cancelAction()->isEnabled());

        // Log in again to FTP, then a second login reply with another
        // account: the link is quit, the account stays.
        ftp.verify(stored);
        QTRY_COMPARE(window.tray()->lastBalloon().text, FtpText::VerifyOk);
        QVERIFY(ftp.client().connected());
        r.fptPort = 1;
        r.UserName = QStringLiteral("other");
        session.ProcessCBLoginResult(r);
        QTRY_VERIFY(!ftp.client().connected());
        QCOMPARE(ftp.client().account().port, int(peer->port()));
        QCOMPARE(ftp.client().account().user, peer->user());
        QVERIFY(window.tray()->lastBalloon().text != FtpText::Offline);
        QTRY_VERIFY(peer->log().contains(QStringLiteral("<- QUIT")));

        // "ftp被动模式" switches the mode of the next connection.
        v.ClientFtp = true;
        window.commands().MPSV->setChecked(false);
        window.commands().MPSV->trigger();
        QCOMPARE(ftp.client().account().passive, true);
        QCOMPARE(peer->log().count(QStringLiteral("<- EPSV")), 0);
        const qsizetype logins = peer->log().count(QStringLiteral("<- USER"));
        QSignalSpy downloaded(&ftp, &FtpAttachments::downloadFinished);
        ftp.download(nullptr, stored);
        QVERIFY(downloaded.wait(30000));
        QCOMPARE(downloaded.first().at(1).toBool(), true);
        QCOMPARE(peer->log().count(QStringLiteral("<- USER")), logins + 1);
        QVERIFY(peer->log().count(QStringLiteral("<- EPSV")) > 0);
        QVERIFY(messages.isEmpty());
    }
};

QTEST_MAIN(TestAttachmentsController)
#include "tst_attachmentscontroller.moc"
