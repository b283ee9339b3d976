// Names of attachments: generated server names, display names cut by bytes,
// names from outside that must not choose a path, and files that opening
// would run.
#include "attachments/attachmentnames.h"
#include "protocol/gbk.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tavik;

// Each slot pair feeds its data table row by row into one naming helper and compares the result.
// No server or session is involved.
class TestAttachmentNames : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void serverName_data()
    {
        QTest::addColumn<char>("prefix");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");
        // The name is the prefix letter followed by the time as year, month, day, hour, minute,
        // second and millisecond, all zero-padded. So 2026-01-02 03:04:05.006 gives m then
        // 20260102030405006, 18 characters in total.
        QTest::newRow("message") << 'm' << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6))
                                 << "m20260102030405006";
        QTest::newRow("item") << 'p' << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999))
                              << "p19991231235959999";
    }
    void serverName()
    {
        QFETCH(char, prefix);
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        const QString name = attachmentServerName(prefix, now);
        QCOMPARE(name, expected);
        QCOMPARE(name.size(), 18);
        // Every generated name also passes the plain-name check, so a server name this code makes
        // is one it will later accept back.
        QVERIFY(isPlainAttachmentName(name));
    }

    void displayName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        const QString n29 = QString(25, QLatin1Char('a')) + QStringLiteral(".txt"); // 29 bytes
        const QString n30 = QString(26, QLatin1Char('b')) + QStringLiteral(".txt"); // 30 bytes
        // A name under 30 bytes is shown whole. At 30 bytes only the last 15 bytes are kept, so
        // the suffix stays visible.
        QTest::newRow("29 bytes kept") << QStringLiteral("/home/u/") + n29 << n29;
        QTest::newRow("30 bytes: last 15") << QStringLiteral("/home/u/") + n30 << n30.right(15);
        // Backslash also separates folders, so a Windows path yields its last part on any
        // platform.
        QTest::newRow("windows folder") << QStringLiteral("C:\\docs\\plan.doc") << QStringLiteral("plan.doc");
        // 14 Chinese characters are 28 bytes: kept.
        const QString cn14 = QString(14, QChar(0x5de5));
        // Each of these characters takes two GBK bytes: 14 characters are 28 bytes, under the cut.
        QTest::newRow("28 GBK bytes kept") << QStringLiteral("/x/") + cn14 << cn14;
        // "a" + 15 Chinese characters + ".doc": 35 bytes. The last 15 bytes
        // start in the middle of a character, which is dropped whole.
        const QString cn = QStringLiteral("a") + QString(15, QChar(0x8ba1)) + QStringLiteral(".doc");
        // 1 + 30 + 4 = 35 bytes. The last 15 bytes are .doc (4) plus 11 bytes of characters, which
        // is five and a half characters. The half is dropped, leaving 5 characters and .doc, 14
        // bytes.
        QTest::newRow("cut on a character")
            << QStringLiteral("/x/") + cn << QString(5, QChar(0x8ba1)) + QStringLiteral(".doc");
    }
    void displayName()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const QString shown = attachmentDisplayName(path);
        QCOMPARE(shown, expected);
        // Whatever the row, the result stays within 30 bytes as counted in GBK, not in characters.
        QVERIFY(gbk::byteLength(shown) <= 30);
    }

    void plainNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        // The rejected rows are: empty, dots, a folder separator of either kind, a drive, a device
        // name (any case, with or without a suffix), control characters, a leading space, and 26
        // characters. The 18-character generated name and an ordinary name with a suffix pass.
        QTest::newRow("generated") << "p20260102030405006" << true;
        QTest::newRow("with suffix") << "report.doc" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("parent folder") << "../etc/passwd" << false;
        QTest::newRow("sub folder") << "a/b" << false;
        QTest::newRow("backslash") << "..\\boot.ini" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("drive") << "C:evil" << false;
        QTest::newRow("device") << "CON" << false;
        QTest::newRow("device with suffix") << "nul.txt" << false;
        QTest::newRow("com port") << "com1" << false;
        QTest::newRow("command injection") << "x\r\nDELE y" << false;
        QTest::newRow("leading space") << " x" << false;
        QTest::newRow("too long") << QString(26, QLatin1Char('x')) << false;
    }
    void plainNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(isPlainAttachmentName(name), plain);
    }

    void localNames_data()
    {
        QTest::addColumn<QString>("trueFileName");
        QTest::addColumn<QString>("expected");
        // The result keeps the last path part, drops leading dots, replaces reserved characters
        // with an underscore, trims trailing dots and spaces, and puts an underscore before device
        // names. When nothing is left, the second argument is used instead.
        QTest::newRow("plain") << "计划.doc"
                               << "计划.doc";
        QTest::newRow("folders dropped") << "../../.bashrc"
                                         << "bashrc";
        QTest::newRow("windows folders dropped") << "..\\..\\Windows\\evil.exe"
                                                 << "evil.exe";
        QTest::newRow("reserved characters") << "a:b*c?.txt"
                                             << "a_b_c_.txt";
        QTest::newRow("trailing dots and spaces") << "x.txt. . "
                                                  << "x.txt";
        QTest::newRow("device") << "aux.txt"
                                << "_aux.txt";
        QTest::newRow("nothing left") << "../.."
                                      << "p20260102030405006";
        QTest::newRow("empty") << ""
                               << "p20260102030405006";
    }
    void localNames()
    {
        QFETCH(QString, trueFileName);
        QFETCH(QString, expected);
        QCOMPARE(safeLocalFileName(trueFileName, QStringLiteral("p20260102030405006")), expected);
    }

    void wouldRun_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("executableBit");
        QTest::addColumn<bool>("runs");
        // Rows cover suffixes in any case, script and program headers in the content, a launcher
        // file, and the owner execute bit on a name that would otherwise pass.
        QTest::newRow("document") << "plan.doc" << QByteArray("text") << false << false;
        QTest::newRow("picture") << "a.png" << QByteArray("\x89PNG\r\n\x1a\n") << false << false;
        QTest::newRow("text") << "notes.txt" << QByteArray("hello") << false << false;
        QTest::newRow("windows program") << "setup.exe" << QByteArray("MZ") << false << true;
        QTest::newRow("batch") << "run.bat" << QByteArray("echo") << false << true;
        QTest::newRow("shell script") << "go.sh" << QByteArray("#!/bin/sh\n") << false << true;
        QTest::newRow("script without suffix")
            << "install" << QByteArray("#!/bin/sh\nrm -rf ~\n") << false << true;
        QTest::newRow("launcher") << "app.desktop" << QByteArray("[Desktop Entry]\nExec=x\n") << false
                                  << true;
        QTest::newRow("upper-case suffix") << "SETUP.EXE" << QByteArray("MZ") << false << true;
        QTest::newRow("executable bit") << "data.dat" << QByteArray("x") << true << true;
        QTest::newRow("elf") << "tool"
                             << QByteArray("\x7f"
                                           "ELF\x02\x01\x01",
                                           7)
                             << false << true;
    }
    void wouldRun()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, executableBit);
        QFETCH(bool, runs);
        // A fresh temporary folder per row, so the check reads a real file on disk and rows never
        // see each other's files.
        QTemporaryDir dir;
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // The execute bit is added after closing, on top of the permissions the file was created
        // with.
        if (executableBit)
            QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
        QCOMPARE(wouldRunWhenOpened(f.fileName()), runs);
    }
};

QTEST_GUILESS_MAIN(TestAttachmentNames)
#include "tst_attachmentnames.moc"
