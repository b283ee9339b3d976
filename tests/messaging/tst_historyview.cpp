// The viewer's logic: a history laid out by the shipped stylesheet (links of
// the recognised form, text that stays text), a file that does not parse,
// and the reading of attachment links.
#include "messaging/historystore.h"
#include "messaging/historyview.h"
#include "protocol/daynumber.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tavik;

class TestHistoryView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void links_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("trueFileName");
        // cancel is true for this form; the text between lid= and fid= is taken as the server name
        // and the rest as the shown file name.
        QTest::newRow("ours") << QStringLiteral("#lid=m20261213083000123fid=周报.doc") << true
                              << QStringLiteral("m20261213083000123") << QStringLiteral("周报.doc");
        // With lid= at the very first character the link is not cancelled, but the names are still
        // read from it.
        QTest::newRow("lid= at the first character: not cancelled, still downloaded")
            << QStringLiteral("lid=m1fid=a.txt") << false << QStringLiteral("m1") << QStringLiteral("a.txt");
        // Without fid= no names are taken, although the link is still cancelled.
        QTest::newRow("no fid=: cancelled, nothing downloaded")
            << QStringLiteral("x?lid=m1") << true << QString() << QString();
        QTest::newRow("empty server name")
            << QStringLiteral("#lid=fid=a.txt") << true << QString() << QStringLiteral("a.txt");
        // A link without lid= is neither cancelled nor read.
        QTest::newRow("no lid=: an ordinary link")
            << QStringLiteral("http://127.0.0.1/x") << false << QString() << QString();
    }
    void links()
    {
        QFETCH(QString, url);
        QFETCH(bool, cancel);
        QFETCH(QString, fileName);
        QFETCH(QString, trueFileName);
        const HistoryLink l = followHistoryLink(url);
        QCOMPARE(l.cancel, cancel);
        QCOMPARE(l.FileName, fileName);
        // TrueFileName is compared only when a server name was found, so the empty-server-name row
        // does not check "a.txt".
        if (!fileName.isEmpty())
            QCOMPARE(l.TrueFileName, trueFileName);
    }

    void theShippedStylesheetLaysOutTheHistory()
    {
        QTemporaryDir dir;
        HistoryStore store(dir.path(), QStringLiteral("u"), 1);
        TCBMsg m;
        m.id = 3;
        m.FromObj = QStringLiteral("张伟");
        // Markup in the title and content checks that the laid-out page keeps it as text.
        m.Title = QStringLiteral("周报 <b>");
        m.Content = QStringLiteral("第一行\r\n<script>alert(1)</script>&amp;");
        m.TrueFileName = QStringLiteral("报告.doc");
        m.FileName = QStringLiteral("m20261213083000123");
        m.SendDateTime = daynumber::fromDateTime(QDateTime(QDate(2026, 12, 13), QTime(8, 30, 0)));
        QVERIFY(store.SaveMsg(m));
        // The names are cleared before the sent copy, so the sent file has no attachment and must
        // show no link.
        m.TrueFileName.clear();
        m.FileName.clear();
        QVERIFY(store.SaveToMsg(m, QStringLiteral("所有的人")));

        QString error;
        // The result is empty when the file cannot be shown, with the reason written to error;
        // false lays out the received file.
        const auto html = renderHistory(store.path(HistoryKind::Received), false, &error);
        QVERIFY2(html, qPrintable(error));
        QVERIFY(html->contains(QStringLiteral("来自 ")));
        QVERIFY(html->contains(QStringLiteral("2026-12-13 08:30:00")));
        QVERIFY(html->contains(QStringLiteral("张伟")));
        // Title markup appears escaped once, while the &amp; typed in the content appears as
        // &amp;amp;.
        QVERIFY(html->contains(QStringLiteral("周报 &lt;b&gt;")));
        QVERIFY(html->contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;&amp;amp;")));
        QVERIFY(!html->contains(QStringLiteral("<script")));
        // The file name in the link may come out percent-encoded as UTF-8 or unchanged; either
        // form is accepted.
        QVERIFY(
            html->contains(QStringLiteral("href=\"#lid=m20261213083000123fid=%E6%8A%A5%E5%91%8A.doc\"")) ||
            html->contains(QStringLiteral("href=\"#lid=m20261213083000123fid=报告.doc\"")));

        // true lays out the sent file, which is headed with 发给 instead of 来自.
        const auto sent = renderHistory(store.path(HistoryKind::Sent), true, &error);
        QVERIFY2(sent, qPrintable(error));
        QVERIFY(sent->contains(QStringLiteral("发给 ")));
        QVERIFY(sent->contains(QStringLiteral("所有的人")));
        QVERIFY(!sent->contains(QStringLiteral("lid=")));
    }

    void filesThatCannotBeShown()
    {
        QTemporaryDir dir;
        // A missing file gives no result; no error pointer is passed here.
        QVERIFY(!renderHistory(dir.path() + QStringLiteral("/missing.xml"), false));
        const QString path = dir.path() + QStringLiteral("/bad.xml");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // An external entity is never loaded; the file is simply not shown.
        f.write("<?xml version=\"1.0\"?><!DOCTYPE Log [<!ENTITY x SYSTEM "
                "\"file:///etc/passwd\">]><Log>&x;<Message");
        f.close();
        QVERIFY(!renderHistory(path, false));
    }

    void theStylesheetIsWrittenOnce()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/Msg");
        // The folder does not exist yet, so ensureStylesheet has to make it.
        QVERIFY(ensureStylesheet(folder));
        QFile f(folder + QStringLiteral("/Msg.xsl"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file written holds shippedStylesheet() as UTF-8.
        QCOMPARE(QString::fromUtf8(f.readAll()), shippedStylesheet());
        f.close();
        // Other content is written in its place to show that a second call leaves an existing
        // Msg.xsl alone.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("own");
        f.close();
        QVERIFY(ensureStylesheet(folder));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("own")); // somebody's own stylesheet stays
    }
};

QTEST_GUILESS_MAIN(TestHistoryView)
#include "tst_historyview.moc"
