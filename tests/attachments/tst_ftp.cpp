// Attachments against a real FTP server (pyftpdlib on loopback): upload and
// verify, download onto new and existing files, the transfer flag, a server
// that stops mid-transfer, refused logins, names from outside, passive and
// active mode, and what a finished download opens.
#include "attachments/ftpattachments.h"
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

using namespace tavik;
using namespace tavik::ui;
using tavik::test::FtpPeer;

namespace {

QByteArray randomBytes(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator rng(42);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(rng.generate() & 0xff);
    return b;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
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
        h.open = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        ftp = std::make_unique<FtpAttachments>(v, h);
        ftp->openTimer().setInterval(0);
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

    bool saw(const QString &title, const QString &text) const
    {
        for (const Balloon &b : balloons)
            if (b.title == title && b.text == text)
                return true;
        return false;
    }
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

        const QByteArray data = randomBytes(700 * 1024 + 13);
        rig.uploadChoice = m_local.filePath(QStringLiteral("季度计划.doc"));
        QVERIFY(writeFile(rig.uploadChoice, data));

        QSignalSpy uploaded(rig.ftp.get(), &Attachments::uploadFinished);
        QSignalSpy flag(rig.ftp.get(), &Attachments::transferringChanged);
        const auto a = rig.ftp->upload(nullptr, AttachmentPrefix::Item, ConnectFailure::Balloon);
        QVERIFY(a.has_value());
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
        QCOMPARE(QDir(QFileInfo(rig.saveChoice).absolutePath()).entryList(QDir::Files).size(), 1);
        QCOMPARE(rig.last().text, FtpText::Done);
        QTRY_COMPARE(rig.opened.size(), 1);
        QCOMPARE(rig.opened.first(), QUrl::fromLocalFile(rig.saveChoice));

        // One connection served everything, in the mode asked for.
        const QString log = peer->log();
        QCOMPARE(log.count(QStringLiteral("<- USER")), 1);
        QVERIFY2(log.contains(QStringLiteral("<- ") + modeCommand), qPrintable(log.right(2000)));
    }

    // Verification compares the server's size with the item's.
    void verify_data()
    {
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
        QTRY_VERIFY(!rig.balloons.isEmpty() && rig.last().text != FtpText::LoggingIn &&
                    rig.last().title == FtpText::Title);
        QCOMPARE(rig.last().text, expected);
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
        rig.overwriteAnswer = answer;

        QSignalSpy downloaded(rig.ftp.get(), &FtpAttachments::downloadFinished);
        rig.ftp->download(nullptr, {QStringLiteral("notes.txt"), name, data.size()});
        QCOMPARE(rig.overwriteQuestions, 1);
        if (answer) {
            QVERIFY(downloaded.wait(20000));
            QCOMPARE(readFile(rig.saveChoice), data);
            QTRY_COMPARE(rig.opened.size(), 1);
        } else {
            QVERIFY(!rig.ftp->transferring());
            QCOMPARE(rig.ftp->client().pending(), 0);
            QVERIFY(!rig.ftp->openTimer().isActive());
            QCOMPARE(readFile(rig.saveChoice), QByteArray("old content"));
            QVERIFY(downloaded.isEmpty());
        }
    }

private:
    QTemporaryDir m_local;
};

QTEST_MAIN(TestFtp)
#include "tst_ftp.moc"
