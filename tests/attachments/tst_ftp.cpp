// Attachments against a real FTP server (pyftpdlib on loopback): upload and
// verify, download onto new and existing files, the transfer flag, a server
// that stops mid-transfer, refused logins, names from outside, passive and
// active mode, and what a finished download opens.
#include "attachments/ftpattachments.h"
#include "attachments/uploadguard.h"
#include "directory/varnix.h"
#include "session/session.h"
#include "support/ftppeer.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace tavik;
using namespace tavik::ui;
using tavik::test::FtpPeer;

namespace {

// Seed 42 makes the bytes the same on every run, so a failing comparison can be reproduced. Random
// content rather than a repeated byte catches transfers that reorder or drop blocks.
QByteArray randomBytes(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator rng(42);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(rng.generate() & 0xff);
    return b;
}

// Creates the parent folders first, so callers can name files in folders that do not exist yet.
// The result is true only when the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as a marker text, not as empty bytes, so a missing file
    // never equals expected data, including an empty expected file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct Balloon
{
    QString title;
    QString text;
};

// One attachment service with its dialogs answered by the test.
struct Rig
{
    Varnix v;
    QString uploadChoice;         // what the open dialog returns
    QString saveChoice;           // what the save dialog returns
    bool overwriteAnswer = false; // the answer to "已经存在了，是否覆盖?"
    int uploadDialogs = 0;
    QStringList saveProposals;
    int overwriteQuestions = 0;
    QStringList messages;
    QStringList errors;
    QList<QUrl> opened;
    QList<Balloon> balloons;
    std::unique_ptr<FtpAttachments> ftp;

    // Every dialog is a hook that counts its calls and returns the answer the test stored
    // beforehand. The service is then configured for the loopback peer's port and account, in the
    // mode the test asks for.
    explicit Rig(const FtpPeer &peer, bool passive = true, const QString &folder = QStringLiteral("att"))
    {
        v.ftpPath = folder;
        v.ClientFtp = true;
        FtpAttachments::Hooks h;
        h.chooseUpload = [this](QWidget *) {
            ++uploadDialogs;
            return uploadChoice;
        };
        h.chooseSave = [this](QWidget *, const QString &proposed) {
            saveProposals << proposed;
            return saveChoice;
        };
        h.confirmOverwrite = [this](QWidget *) {
            ++overwriteQuestions;
            return overwriteAnswer;
        };
        h.message = [this](QWidget *, const QString &text) { messages << text; };
        h.error = [this](const QString &text) { errors << text; };
        // Opening is only recorded and reports success, so no real viewer starts during the tests.
        h.open = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        ftp = std::make_unique<FtpAttachments>(v, h);
        // With a zero interval the delayed open after a download fires on the next event-loop turn
        // rather than after the usual delay, so QTRY waits stay short.
        ftp->openTimer().setInterval(0);
        // The service itself is the connection's context, so the recording stops when the Rig
        // destroys the service.
        QObject::connect(ftp.get(), &FtpAttachments::balloon, ftp.get(),
                         [this](const QString &title, const QString &text) {
                             balloons.append({title, text});
                         });
        FtpSettings s;
        s.available = true;
        s.host = QStringLiteral("127.0.0.1");
        s.port = peer.port();
        s.user = peer.user();
        s.password = peer.password();
        s.passive = passive;
        ftp->configure(s);
    }

    // Searches every balloon, not just the last one, because a transfer shows several in a row.
    bool saw(const QString &title, const QString &text) const
    {
        for (const Balloon &b : balloons)
            if (b.title == title && b.text == text)
                return true;
        return false;
    }
    // Returns an empty Balloon when none was shown, so comparisons against it fail instead of
    // reading past the list.
    Balloon last() const { return balloons.isEmpty() ? Balloon{} : balloons.last(); }
};

} // namespace

class TestFtp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_local.isValid()); }

    // The main road in both modes: upload, verify, download to a new file,
    // then the download opens.
    void uploadVerifyDownload_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("modeCommand");
        // modeCommand is the command the peer's log must contain for the mode: EPSV for passive,
        // EPRT for active.
        QTest::newRow("passive") << true << "att"
                                 << "EPSV";
        QTest::newRow("active") << false << "att"
                                << "EPRT";
        QTest::newRow("nested folder") << true << "att/2026"
                                       << "EPSV";
    }
    void uploadVerifyDownload()
    {
        QFETCH(bool, passive);
        QFETCH(QString, folder);
        QFETCH(QString, modeCommand);
        auto peer = FtpPeer::start();
        QVERIFY2(peer->isReady(), qPrintable(peer->whyNot()));
        QDir(peer->root()).mkpath(folder);
        Rig rig(*peer, passive, folder);

        // The odd size (700 KiB plus 13 bytes) makes the last block short, so a transfer that
        // rounds to whole blocks would fail the byte comparison.
        const QByteArray data = randomBytes(700 * 1024 + 13);
        rig.uploadChoice = m_local.filePath(QStringLiteral("季度计划.doc"));
        QVERIFY(writeFile(rig.uploadChoice, data));

        QSignalSpy uploaded(rig.ftp.get(), &Attachments::uploadFinished);
        QSignalSpy flag(rig.ftp.get(), &Attachments::transferringChanged);
        const auto a = rig.ftp->upload(nullptr, AttachmentPrefix::Item, ConnectFailure::Balloon);
        QVERIFY(a.has_value());
        // The item prefix gives p followed by 17 digits of time. TrueFileName keeps the chosen
        // local name, and FileSize is its byte count.
        QVERIFY2(QRegularExpression(QStringLiteral("^p\\d{17}$")).match(a->FileName).hasMatch(),
                 qPrintable(a->FileName));
        QCOMPARE(a->TrueFileName, QStringLiteral("季度计划.doc"));
        QCOMPARE(a->FileSize, qint64(data.size()));
        QVERIFY(rig.ftp->transferring());
        QVERIFY(rig.saw(FtpText::Title, FtpText::LoggingIn));
        QVERIFY(rig.saw(FtpText::Connected, FtpText::Connected));
        QVERIFY(rig.saw(FtpText::LoggedIn, FtpText::LoggedIn));

        QVERIFY(uploaded.wait(20000));
        QCOMPARE(uploaded.first().at(0).toString(), a->FileName);
        QCOMPARE(uploaded.first().at(1).toBool(), true);
        QVERIFY(!rig.ftp->transferring());
        // Two changes: the flag is set when the upload starts and cleared when it finishes.
        QCOMPARE(flag.size(), 2);
        QVERIFY(!rig.ftp->progressVisible());
        QCOMPARE(rig.last().title, FtpText::DoneTitle);
        QCOMPARE(rig.last().text, FtpText::Done);
        QCOMPARE(readFile(QDir(peer->root()).filePath(folder + QLatin1Char('/') + a->FileName)), data);
        QVERIFY(rig.opened.isEmpty()); // a finished upload opens nothing

        rig.ftp->verify(*a);
        QTRY_COMPARE(rig.last().text, FtpText::VerifyOk);
        QCOMPARE(rig.last().title, FtpText::Title);

        QSignalSpy downloaded(rig.ftp.get(), &FtpAttachments::downloadFinished);
        // One folder per data tag keeps the rows' downloads apart inside the shared temporary
        // folder.
        rig.saveChoice =
            m_local.filePath(QLatin1String(QTest::currentDataTag()) + QStringLiteral("/下载.doc"));
        QDir().mkpath(QFileInfo(rig.saveChoice).absolutePath());
        rig.ftp->download(nullptr, *a);
        QCOMPARE(rig.saveProposals, QStringList{a->TrueFileName});
        QCOMPARE(rig.v.ftpFileName, rig.saveChoice);
        QVERIFY(rig.ftp->transferring()); // downloads set the flag too
        QVERIFY(downloaded.wait(20000));
        QCOMPARE(downloaded.first().at(1).toBool(), true);
        QCOMPARE(rig.overwriteQuestions, 0);
        QCOMPARE(readFile(rig.saveChoice), data);
        // The folder holds only the saved file afterwards, so no hidden partial file is left
        // behind.
        QCOMPARE(QDir(QFileInfo(rig.saveChoice).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(rig.saveChoice).fileName()});
        // An ordinary file, not the owner-only one a temporary file starts as.
        QVERIFY(QFileInfo(rig.saveChoice).permissions().testFlag(QFile::ReadOther));
        QCOMPARE(rig.last().text, FtpText::Done);
        QTRY_COMPARE(rig.opened.size(), 1);
        QCOMPARE(rig.opened.first(), QUrl::fromLocalFile(rig.saveChoice));

        // One connection served everything, in the mode asked for.
        const QString log = peer->log();
        // A single USER command means the upload, the verify and the download all used the one
        // login.
        QCOMPARE(log.count(QStringLiteral("<- USER")), 1);
        QVERIFY2(log.contains(QStringLiteral("<- ") + modeCommand), qPrintable(log.right(2000)));
    }

    // Verification compares the server's size with the item's.
    void verify_data()
    {
        // The verdict is the last balloon with the plain title once logging in is over. A partial
        // copy (4096 of 5000) fails. A zero-byte file with a zero claim passes. A file that was
        // never written fails.
        QTest::addColumn<int>("onServer"); // -1: no such file
        QTest::addColumn<int>("claimed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 5000 << 5000 << FtpText::VerifyOk;
        QTest::newRow("partial upload") << 4096 << 5000 << FtpText::VerifyFailed;
        QTest::newRow("empty file") << 0 << 0 << FtpText::VerifyOk;
        QTest::newRow("missing") << -1 << 5000 << FtpText::VerifyFailed;
    }
    void verify()
    {
        QFETCH(int, onServer);
        QFETCH(int, claimed);
        QFETCH(QString, expected);
        auto peer = FtpPeer::start();
        QVERIFY2(peer->isReady(), qPrintable(peer->whyNot()));
        const QString name = QStringLiteral("p20260102030405006");
        QDir(peer->root()).mkpath(QStringLiteral("att"));
        if (onServer >= 0)
            QVERIFY(writeFile(peer->root() + QStringLiteral("/att/") + name, randomBytes(onServer)));
        Rig rig(*peer);
        rig.ftp->verify({QStringLiteral("a.doc"), name, claimed});
        // Waits for a balloon that is past the login message and carries the plain title, which is
        // the verify verdict.
        QTRY_VERIFY(!rig.balloons.isEmpty() && rig.last().text != FtpText::LoggingIn &&
                    rig.last().title == FtpText::Title);
        QCOMPARE(rig.last().text, expected);
    }

    // A download takes the server copy only when its size is the one the
    // item announces: a copy cut short by a broken or cancelled upload fails
    // without writing or opening anything. 0 (links that carry no size) and
    // the 32-bit maximum (larger files clamped by the plan windows) are not
    // compared; a size wrapped into 32 bits matches in those bits.
    void downloadChecksAnnouncedSize_data()
    {
        QTest::addColumn<int>("onServer");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("whole") << 1000 << qint64(1000) << true;
        QTest::newRow("cut short") << 1000 << qint64(4096) << false;
        QTest::newRow("longer on the server") << 5000 << qint64(4096) << false;
        // 1000 - 4096 is -3096. Its low 32 bits are not 1000, so this wrapped size still counts as
        // cut short.
        QTest::newRow("wrapped, cut short") << 1000 << qint64(1000 - 4096) << false;
        QTest::newRow("size not known") << 1000 << qint64(0) << true;
        QTest::newRow("clamped") << 1000 << qint64(std::numeric_limits<qint32>::max()) << true;
        // 2^32 + 1000 has 1000 in its low 32 bits, which matches the 1000 bytes on the server.
        QTest::newRow("wrapped past 4 GiB") << 1000 << (qint64(1) << 32) + 1000 << true;
    }
    void downloadChecksAnnouncedSize()
    {
        QFETCH(int, onServer);
        QFETCH(qint64, announced);
        QFETCH(bool, delivered);
        auto peer = FtpPeer::start();
        QVERIFY2(peer->isReady(), qPrintable(peer->whyNot()));
        const QString name = QStringLiteral("p20260102030405006");
        const QByteArray data = randomBytes(onServer);
        QVERIFY(writeFile(peer->root() + QStringLiteral("/att/") + name, data));
        Rig rig(*peer);
        // A folder per data tag, so checking that the folder is empty after a failure looks only
        // at this row's files.
        const QString folder =
            m_local.filePath(QStringLiteral("size-") + QLatin1String(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        rig.saveChoice = folder + QStringLiteral("/a.doc");

        QSignalSpy downloaded(rig.ftp.get(), &FtpAttachments::downloadFinished);
        rig.ftp->download(nullptr, {QStringLiteral("a.doc"), name, announced});
        QVERIFY(downloaded.wait(20000));
        QCOMPARE(downloaded.first().at(1).toBool(), delivered);
        QVERIFY(!rig.ftp->transferring());
        if (delivered) {
            QCOMPARE(readFile(rig.saveChoice), data);
            QTRY_COMPARE(rig.opened.size(), 1);
            return;
        }
        QCOMPARE(rig.last().title, FtpText::Title);
        QCOMPARE(rig.last().text, FtpText::Failed);
        QVERIFY(!rig.saw(FtpText::DoneTitle, FtpText::Done));
        // Nothing at all in the folder, hidden files included: no partial or temporary copy
        // survives a rejected size.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(!rig.ftp->openTimer().isActive());
        QVERIFY(rig.opened.isEmpty());
    }

    // Downloading onto an existing file asks first; No leaves it alone.
    void downloadOverExisting_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void downloadOverExisting()
    {
        QFETCH(bool, answer);
        auto peer = FtpPeer::start();
        QVERIFY2(peer->isReady(), qPrintable(peer->whyNot()));
        const QString name = QStringLiteral("m20260102030405006");
        const QByteArray data = randomBytes(64 * 1024);
        QVERIFY(writeFile(peer->root() + QStringLiteral("/att/") + name, data));
        Rig rig(*peer);
        rig.saveChoice = m_local.filePath(QStringLiteral("existing-%1.txt").arg(answer));
        QVERIFY(writeFile(rig.saveChoice, "old content"));
        // Owner-only read and write. After a yes, the replaced file must keep exactly these, not
        // the permissions a new file would get.
        const auto kept = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        QVERIFY(QFile::setPermissions(rig.saveChoice, kept));
        rig.overwriteAnswer = answer;

        QSignalSpy downloaded(rig.ftp.get(), &FtpAttachments::downloadFinished);
        rig.ftp->download(nullptr, {QStringLiteral("notes.txt"), name, data.size()});
        QCOMPARE(rig.overwriteQuestions, 1);
        if (answer) {
            QVERIFY(downloaded.wait(20000));
            QCOMPARE(readFile(rig.saveChoice), data);
            // The 0x7777 mask keeps only the permission bits for the comparison with the old
            // file's permissions.
            QCOMPARE(QFileInfo(rig.saveChoice).permissions() & 0x7777, kept); // the replaced file's own
            // No hidden .part file is left in the folder where the download was written.
            QCOMPARE(QDir(m_local.path()).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden),
                     QStringList());
            QTRY_COMPARE(rig.opened.size(), 1);
        } else {
            // After a no, nothing was started: no pending command, no open scheduled, no finish
            // signal, and the old content stays.
            QVERIFY(!rig.ftp->transferring());
            QCOMPARE(rig.ftp->client().pending(), 0);
            QVERIFY(!rig.ftp->openTimer().isActive());
            QCOMPARE(readFile(rig.saveChoice), QByteArray("old content"));
            QVERIFY(downloaded.isEmpty());
        }
    }

    // While an upload runs, a second upload waits (as every send that tests
    // the flag does); cancelling ends it without a failure balloon, and the
    // server's copy does not verify.
    void flagBlocksSecondUploadAndCancel()
    {
        FtpPeer::Options o;
        // At 256 KiB per second a 16 MiB upload runs for about a minute, which leaves time to
        // start a second upload and to cancel.
        o.rateLimit = 256 * 1024;
        auto peer = FtpPeer::start(o);
        QVERIFY2(peer->isReady(), qPrintable(peer->whyNot()));
        QDir(peer->root()).mkpath(QStringLiteral("att"));
        Rig rig(*peer);
        rig.uploadChoice = m_local.filePath(QStringLiteral("big.bin"));
        QVERIFY(writeFile(rig.uploadChoice, randomBytes(16 * 1024 * 1024)));

        QSignalSpy uploaded(rig.ftp.get(), &Attachments::uploadFinished);
        const auto a = rig.ftp->upload(nullptr, AttachmentPrefix::Item, ConnectFailure::Balloon);
        QVERIFY(a.has_value());
        QVERIFY(rig.ftp->transferring());
        // The second upload is refused while the flag is set. It shows the uploading message and
        // never opens its file dialog, so the dialog count stays at 1.
        const auto second = rig.ftp->upload(nullptr, AttachmentPrefix::Message, ConnectFailure::Balloon);
        QVERIFY(!second.has_value());
        QCOMPARE(rig.messages, QStringList{FtpText::Uploading});
        QCOMPARE(rig.uploadDialogs, 1);

        QTRY_VERIFY(rig.ftp->progressVisible() && rig.ftp->progressValue() > 0);
        QCOMPARE(rig.ftp->progressMaximum(), a->FileSize);
        rig.ftp->cancel();
        QVERIFY(uploaded.wait(20000));
        QCOMPARE(uploaded.first().at(1).toBool(), false);
        QVERIFY(!rig.ftp->transferring());
        QVERIFY(!rig.ftp->progressVisible());
        // A cancel is not reported as a failure or as the server going offline.
        QVERIFY(!rig.saw(FtpText::Title, FtpText::Failed));
        QVERIFY(!rig.saw(FtpText::Offline, FtpText::Offline));

        // The server keeps only part of the file, so its size differs from the item's and the
        // verify fails.
        rig.ftp->verify(*a);
        QTRY_VERIFY(rig.last().text == FtpText::VerifyOk || rig.last().text == FtpText::VerifyFailed);
        QCOMPARE(rig.last().text, FtpText::VerifyFailed);
    }

    // A window keeps an uploaded attachment only when the upload arrived
    // whole; after a cancelled one it holds what it held before.
    void windowKeepsOnlyWholeUploads_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("whole") << false;
        QTest::newRow("cancelled") << true;
    }
    void windowKeepsOnlyWholeUploads()
    {
        QFETCH(bool, cancel);
        FtpPeer::Options o;
        // Only the cancelled row is slowed down, so it is still running when cancel is called. The
        // whole row uses a 4096-byte file.
        o.rateLimit = cancel ? 256 * 1024 : 0;
        auto peer = FtpPeer::start(o);
        QVERIFY2(peer->isReady(), qPrintable(peer->whyNot()));
        QDir(peer->root()).mkpath(QStringLiteral("att"));
        Rig rig(*peer);
        rig.uploadChoice = m_local.filePath(QStringLiteral("kept-%1.bin").arg(cancel));
        QVERIFY(writeFile(rig.uploadChoice, randomBytes(cancel ? 16 * 1024 * 1024 : 4096)));

        QWidget window;
        const Attachment before{QStringLiteral("旧.doc"), QStringLiteral("p20260102030405006"), 10};
        Attachment held = before;
        int puts = 0;
        // keepOnlyWholeUploads gets a getter and a setter for the window's attachment. It calls
        // the setter only to restore the earlier value when the upload fails.
        keepOnlyWholeUploads(
            *rig.ftp, &window, [&] { return held; },
            [&](const Attachment &a) {
                ++puts;
                held = a;
            });
        QSignalSpy uploaded(rig.ftp.get(), &Attachments::uploadFinished);
        const auto a = rig.ftp->upload(&window, AttachmentPrefix::Item, ConnectFailure::Balloon);
        QVERIFY(a.has_value());
        // The window stores the new item right away, before the upload finishes. On a cancel the
        // earlier item has to be put back.
        held = *a; // as the window stores it
        if (cancel) {
            QTRY_VERIFY(rig.ftp->progressVisible() && rig.ftp->progressValue() > 0);
            rig.ftp->cancel();
        }
        QVERIFY(uploaded.wait(20000));
        QCOMPARE(uploaded.first().at(1).toBool(), !cancel);
        // The setter runs once after a cancel, restoring the earlier item, and never after a whole
        // upload.
        QCOMPARE(puts, cancel ? 1 : 0);
        QCOMPARE(held.FileName, cancel ? before.FileName : a->FileName);
        QCOMPARE(held.TrueFileName, cancel ? before.TrueFileName : a->TrueFileName);
        QCOMPARE(held.FileSize, cancel ? before.FileSize : a->FileSize);
    }

    // The server goes away mid-transfer: a clear balloon, the flag and the
    // bar reset, and no file under the real name (nor a temporary one).
    void serverStopsMidTransfer_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("download") << false;
        QTest::newRow("upload") << true;
    }
    void serverStopsMidTransfer()
    {
        QFETCH(bool, upload);
        FtpPeer::Options o;
        o.rateLimit = 256 * 1024;
        auto peer = FtpPeer::start(o);
        QVERIFY2(peer->isReady(), qPrintable(peer->whyNot()));
        const QString name = QStringLiteral("p20260102030405006");
        // Both a 4 MiB server file and a 16 MiB local file are prepared, so either row can start
        // its transfer. The rate limit keeps the transfer running until the peer stops.
        QVERIFY(writeFile(peer->root() + QStringLiteral("/att/") + name, randomBytes(4 * 1024 * 1024)));
        Rig rig(*peer);
        const QString folder = m_local.filePath(QLatin1String(QTest::currentDataTag()));
        QDir().mkpath(folder);
        rig.saveChoice = folder + QStringLiteral("/报告.doc");
        rig.uploadChoice = m_local.filePath(QStringLiteral("upload-16m.bin"));
        QVERIFY(writeFile(rig.uploadChoice, randomBytes(16 * 1024 * 1024)));

        QSignalSpy downloaded(rig.ftp.get(), &FtpAttachments::downloadFinished);
        QSignalSpy uploaded(rig.ftp.get(), &Attachments::uploadFinished);
        if (upload)
            QVERIFY(rig.ftp->upload(nullptr, AttachmentPrefix::Item, ConnectFailure::Balloon).has_value());
        else
            rig.ftp->download(nullptr, {QStringLiteral("报告.doc"), name, 4 * 1024 * 1024});
        // Stopping only after some bytes have moved makes the failure happen mid-transfer rather
        // than at connect time.
        QTRY_VERIFY(rig.ftp->progressVisible() && rig.ftp->progressValue() > 0);
        peer->stop();

        // Each row waits on the finish signal of its own direction.
        QSignalSpy &done = upload ? uploaded : downloaded;
        QVERIFY(done.wait(30000));
        QCOMPARE(done.first().at(1).toBool(), false);
        QCOMPARE(rig.last().title, FtpText::Title);
        QCOMPARE(rig.last().text, FtpText::Failed);
        QVERIFY(rig.saw(FtpText::Offline, FtpText::Offline));
        QVERIFY(!rig.saw(FtpText::DoneTitle, FtpText::Done));
        QVERIFY(!rig.ftp->transferring());
        QVERIFY(!rig.ftp->progressVisible());
        QVERIFY(!rig.ftp->client().connected());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(!rig.ftp->openTimer().isActive());
        QVERIFY(rig.opened.isEmpty());
    }

    // A login the server refuses: each operation says so its own way and
    // no dialog opens.
    void refusedLogin_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("expected"); // the last balloon's text; empty: none of failure
        QTest::newRow("upload, balloon") << "upload-balloon" << FtpText::ConnectFailed;
        QTest::newRow("upload, silent") << "upload-silent" << QString();
        QTest::newRow("download") << "download" << FtpText::CannotLogIn;
        QTest::newRow("verify") << "verify" << FtpText::ConnectFailed;
    }
    void refusedLogin()
    {
        QFETCH(QString, operation);
        QFETCH(QString, expected);
        auto peer = FtpPeer::start();
        QVERIFY2(peer->isReady(), qPrintable(peer->whyNot()));
        Rig rig(*peer);
        // The account is changed after configure, so only the password is wrong and the host and
        // port still reach the peer.
        FtpAccount wrong = rig.ftp->client().account();
        wrong.password = QStringLiteral("wrong");
        rig.ftp->client().setAccount(wrong);
        rig.uploadChoice = m_local.filePath(QStringLiteral("small.txt"));
        QVERIFY(writeFile(rig.uploadChoice, "x"));
        const Attachment item{QStringLiteral("a.txt"), QStringLiteral("p20260102030405006"), 1};

        if (operation.startsWith(QStringLiteral("upload"))) {
            const auto mode = operation.endsWith(QStringLiteral("silent")) ? ConnectFailure::Silent
                                                                           : ConnectFailure::Balloon;
            QVERIFY(!rig.ftp->upload(nullptr, AttachmentPrefix::Item, mode).has_value());
        } else if (operation == QStringLiteral("download")) {
            rig.ftp->download(nullptr, item);
        } else {
            rig.ftp->verify(item);
            // A verify finishes asynchronously: wait until a balloon other than the login message
            // arrives.
            QTRY_VERIFY(rig.last().text != FtpText::LoggingIn);
        }
        QCOMPARE(rig.uploadDialogs, 0);
        QVERIFY(rig.saveProposals.isEmpty());
        QVERIFY(!rig.ftp->client().connected());
        QVERIFY(!rig.saw(FtpText::Connected, FtpText::Connected));
        if (expected.isEmpty()) {
            // A silent upload adds no failure balloon, so the login message stays last.
            QCOMPARE(rig.last().text, FtpText::LoggingIn);
        } else {
            QCOMPARE(rig.last().title, FtpText::Title);
            QCOMPARE(rig.last().text, expected);
        }
    }

    // Attachments switched off at this site: uploads say so and never connect.
    void notOpenAtThisSite()
    {
        auto peer = FtpPeer::start();
        QVERIFY2(peer->isReady(), qPrintable(peer->whyNot()));
        Rig rig(*peer);
        // Attachments are switched off after the service is built. The upload must still refuse,
        // with the not-open message, without a dialog or any login.
        rig.v.ClientFtp = false;
        QVERIFY(!rig.ftp->upload(nullptr, AttachmentPrefix::Item, ConnectFailure::Balloon).has_value());
        QCOMPARE(rig.messages, QStringList{FtpText::NotOpen});
        QCOMPARE(rig.uploadDialogs, 0);
        QVERIFY(rig.balloons.isEmpty());
        QVERIFY(!peer->log().contains(QStringLiteral("<- USER")));
    }

    // A server name from another user's item never picks another path:
    // nothing is asked of the user or the server.
    void unsafeServerNames_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("parent folder") << "../secret.txt";
        QTest::newRow("sub folder") << "att/x";
        QTest::newRow("absolute") << "/etc/passwd";
        QTest::newRow("command") << "x\r\nDELE p1";
        QTest::newRow("device") << "NUL";
    }
    void unsafeServerNames()
    {
        QFETCH(QString, fileName);
        auto peer = FtpPeer::start();
        QVERIFY2(peer->isReady(), qPrintable(peer->whyNot()));
        Rig rig(*peer);
        // Each of these names is refused before any dialog or connection: no save proposal, no
        // flag, no pending command and no USER in the peer's log.
        rig.ftp->download(nullptr, {QStringLiteral("a.txt"), fileName, 1});
        QVERIFY(rig.saveProposals.isEmpty());
        QVERIFY(!rig.ftp->transferring());
        QCOMPARE(rig.ftp->client().pending(), 0);
        QVERIFY(!peer->log().contains(QStringLiteral("<- USER")));
    }

    // A finished download opens two seconds later, unless opening would run
    // it: then its folder is shown. The proposed name is cleaned of folders.
    void openAfterDownload_data()
    {
        QTest::addColumn<QString>("trueFileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<bool>("opensFile");
        QTest::newRow("document") << "周报.txt" << QByteArray("plain words") << "周报.txt" << true;
        // The folders in the true name are removed from the proposal, and the .sh suffix means the
        // folder is opened instead of the file.
        QTest::newRow("script by suffix") << "../../run.sh" << QByteArray("echo hi") << "run.sh" << false;
        QTest::newRow("program") << "setup.exe" << QByteArray("MZ\x90\x00", 4) << "setup.exe" << false;
        // No suffix here: the script header in the content alone makes opening show the folder.
        QTest::newRow("script by content")
            << "readme" << QByteArray("#!/bin/sh\necho hi\n") << "readme" << false;
    }
    void openAfterDownload()
    {
        QFETCH(QString, trueFileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, proposed);
        QFETCH(bool, opensFile);
        auto peer = FtpPeer::start();
        QVERIFY2(peer->isReady(), qPrintable(peer->whyNot()));
        const QString name = QStringLiteral("m20260102030405006");
        QVERIFY(writeFile(peer->root() + QStringLiteral("/att/") + name, content));
        Rig rig(*peer);
        // The counter gives each row a fresh folder, because the folder itself is the expected URL
        // when the file is not opened.
        const QString folder = m_local.filePath(QStringLiteral("open-") + QString::number(m_round++));
        QDir().mkpath(folder);
        QSignalSpy downloaded(rig.ftp.get(), &FtpAttachments::downloadFinished);
        rig.saveProposals.clear();
        rig.saveChoice = folder + QLatin1Char('/') + proposed;
        rig.ftp->download(nullptr, {trueFileName, name, content.size()});
        // The save dialog is offered the cleaned name, and the test saves under that same name.
        QCOMPARE(rig.saveProposals, QStringList{proposed});
        QVERIFY(downloaded.wait(20000));
        QTRY_COMPARE(rig.opened.size(), 1);
        QCOMPARE(rig.opened.first(), QUrl::fromLocalFile(opensFile ? rig.saveChoice : folder));
        QVERIFY(rig.errors.isEmpty());
    }

private:
    // Holds every local source and destination file for the whole run. initTestCase checks that it
    // was created.
    QTemporaryDir m_local;
    int m_round = 0;
};

QTEST_MAIN(TestFtp)
#include "tst_ftp.moc"
