// The unread list and the reader: the history comes first, kept messages are
// acknowledged once, the reader pages through the unread messages (a table of
// steps) and shows a message's text as plain text.
#include "messaging/inbox.h"
#include "messaging/tfsysinfo.h"
#include "protocol/daynumber.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

using namespace tavik;

namespace {

// Builds a test message with a fixed sender and send time, and with content equal to "内容 " plus
// the title, so paging can check the shown text from the title alone. In
// historyFirstThenListThenAcknowledgement, only the message given a nonzero ticket gets an
// acknowledgement.
TCBMsg message(qint32 id, const QString &title, quint32 ticket = 0)
{
    TCBMsg m;
    m.id = id;
    m.FromObj = QStringLiteral("zhangwei");
    m.Title = title;
    m.Content = QStringLiteral("内容 ") + title;
    m.SendTicket = ticket;
    // The send time is fixed, and theTextIsPlainText expects the reader's time label to show it
    // formatted to the second.
    m.SendDateTime = daynumber::fromDateTime(QDateTime(QDate(2026, 12, 13), QTime(8, 30, 0)));
    return m;
}

} // namespace

class TestReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Writes save callbacks, send callbacks and arrived signals into one list, each with the
    // unread count at that moment. This proves the order: the history is written while the message
    // is not yet listed, then it is added, then it is acknowledged, then arrived is emitted.
    void historyFirstThenListThenAcknowledgement()
    {
        MessageInbox inbox;
        QStringList order;
        QList<QByteArray> sent;
        // Returning false for id 2 makes that history write fail, so the test can check that the
        // message is still listed and still acknowledged.
        inbox.setSave([&](const TCBMsg &m) {
            order << QStringLiteral("save %1 (unread %2)").arg(m.id).arg(inbox.unread().size());
            return m.id != 2; // the history of message 2 cannot be written
        });
        // Keeps the raw acknowledgement bytes for the byte comparison below. Returning true
        // reports the send as done.
        inbox.setSend([&](const QByteArray &p) {
            order << QStringLiteral("ack (unread %1)").arg(inbox.unread().size());
            sent << p;
            return true;
        });
        connect(&inbox, &MessageInbox::arrived, this, [&] { order << QStringLiteral("arrived"); });
        inbox.ProcessCBMsg(message(1, QStringLiteral("online")));
        inbox.ProcessCBMsg(message(2, QStringLiteral("kept"), 77));
        // Traced: message 1 is saved with 0 unread and then arrives, with no acknowledgement since
        // its ticket is 0. Message 2 is saved with 1 unread and acknowledged with 2 unread, so it
        // was already in the list before the send, and only then does arrived fire.
        QCOMPARE(order, QStringList({QStringLiteral("save 1 (unread 0)"), QStringLiteral("arrived"),
                                     QStringLiteral("save 2 (unread 1)"), QStringLiteral("ack (unread 2)"),
                                     QStringLiteral("arrived")}));
        // One acknowledgement, 9 bytes: skDelMsg, id 2, TypeID 1.
        QCOMPARE(sent, QList<QByteArray>{QByteArray::fromHex("2a0200000001000000")});
        QCOMPARE(inbox.unread().size(), 2); // a history failure does not lose the message
        // clear empties the list. The paging test uses the same call to stand for a logout.
        inbox.clear();
        QVERIFY(inbox.unread().isEmpty());
    }

    // Each step: an action, then header | subject shown | unread left | reader shown | "查看任务" visible.
    void paging_data()
    {
        // Row i of expected is compared with the state after step i of steps, so both lists in a
        // row must have the same length.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");
        // Traced: arrivals raise the unread column 1, 2, 3. open shows m1 while it still counts as
        // unread (3). The first > shows m2 and leaves only m3 (1 left, header 2). The plan button
        // is visible only for m2, which is the message given Planid. The last > finds nothing new,
        // so the header changes but m3 stays shown.
        QTest::newRow("three unread, > to the end")
            << QStringList{QStringLiteral("arrive 1"), QStringLiteral("arrive 2 plan"),
                           QStringLiteral("arrive 3"), QStringLiteral("open"),
                           QStringLiteral("next"),     QStringLiteral("next"),
                           QStringLiteral("next"),     QStringLiteral("close")}
            << QStringList{
                   QStringLiteral("新的公告||1|0|0"),          QStringLiteral("新的公告||2|0|0"),
                   QStringLiteral("新的公告||3|0|0"),          QStringLiteral("共有新的公告3条|m1|3|1|0"),
                   QStringLiteral("共有新的公告2条|m2|1|1|1"), QStringLiteral("共有新的公告1条|m3|0|1|0"),
                   QStringLiteral("没有新的公告|m3|0|1|0"),    QStringLiteral("没有新的公告|m3|0|0|0")};
        // Closing takes the shown message out of the list (2 to 1) without changing the header.
        // Reopening then shows m2, which stays counted until the second close.
        QTest::newRow("opened and closed without >")
            << QStringList{QStringLiteral("arrive 1"), QStringLiteral("arrive 2"), QStringLiteral("open"),
                           QStringLiteral("close"),    QStringLiteral("open"),     QStringLiteral("close")}
            << QStringList{
                   QStringLiteral("新的公告||1|0|0"),          QStringLiteral("新的公告||2|0|0"),
                   QStringLiteral("共有新的公告2条|m1|2|1|0"), QStringLiteral("共有新的公告2条|m1|1|0|0"),
                   QStringLiteral("共有新的公告1条|m2|1|1|0"), QStringLiteral("共有新的公告1条|m2|0|0|0")};
        // The arrival while the reader is open raises the unread count to 2 but leaves the header
        // at one message. Only > picks up m2.
        QTest::newRow("a message arriving while open waits for >")
            << QStringList{QStringLiteral("arrive 1"), QStringLiteral("open"), QStringLiteral("arrive 2"),
                           QStringLiteral("next"), QStringLiteral("next")}
            << QStringList{QStringLiteral("新的公告||1|0|0"), QStringLiteral("共有新的公告1条|m1|1|1|0"),
                           QStringLiteral("共有新的公告1条|m1|2|1|0"),
                           QStringLiteral("共有新的公告1条|m2|0|1|0"),
                           QStringLiteral("没有新的公告|m2|0|1|0")};
        // A logout empties the list under the open reader: the next message is
        // not taken for the one that went with it.
        QTest::newRow("logout while open, then a new message and >")
            << QStringList{QStringLiteral("arrive 1"), QStringLiteral("open"), QStringLiteral("logout"),
                           QStringLiteral("arrive 2"), QStringLiteral("next")}
            << QStringList{QStringLiteral("新的公告||1|0|0"), QStringLiteral("共有新的公告1条|m1|1|1|0"),
                           QStringLiteral("共有新的公告1条|m1|0|1|0"),
                           QStringLiteral("共有新的公告1条|m1|1|1|0"),
                           QStringLiteral("共有新的公告1条|m2|0|1|0")};
        // After the logout and the new arrival, 返回 leaves m2 in the list (1 left) instead of
        // removing it in place of m1. Reopening then shows m2.
        QTest::newRow("logout while open, then a new message and 返回")
            << QStringList{QStringLiteral("arrive 1"), QStringLiteral("open"),  QStringLiteral("logout"),
                           QStringLiteral("arrive 2"), QStringLiteral("close"), QStringLiteral("open"),
                           QStringLiteral("close")}
            << QStringList{
                   QStringLiteral("新的公告||1|0|0"),          QStringLiteral("共有新的公告1条|m1|1|1|0"),
                   QStringLiteral("共有新的公告1条|m1|0|1|0"), QStringLiteral("共有新的公告1条|m1|1|1|0"),
                   QStringLiteral("共有新的公告1条|m1|1|0|0"), QStringLiteral("共有新的公告1条|m2|1|1|0"),
                   QStringLiteral("共有新的公告1条|m2|0|0|0")};
        // open finds nothing, so the reader is not shown. The nothingUnread check at the end of
        // paging still requires at least one emission here.
        QTest::newRow("nothing unread")
            << QStringList{QStringLiteral("open")} << QStringList{QStringLiteral("没有新的公告||0|0|0")};
        // Messages with one id (a server that numbers nothing): each is shown once.
        QTest::newRow("the same id three times")
            << QStringList{QStringLiteral("arrive 0"), QStringLiteral("arrive 0"), QStringLiteral("arrive 0"),
                           QStringLiteral("open"),     QStringLiteral("next"),     QStringLiteral("next")}
            << QStringList{
                   QStringLiteral("新的公告||1|0|0"),          QStringLiteral("新的公告||2|0|0"),
                   QStringLiteral("新的公告||3|0|0"),          QStringLiteral("共有新的公告3条|m1|3|1|0"),
                   QStringLiteral("共有新的公告2条|m2|1|1|0"), QStringLiteral("共有新的公告1条|m3|0|1|0")};
    }
    // Drives a real inbox and reader through one row. The name lookup always answers the same
    // display name.
    void paging()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        MessageInbox inbox;
        ui::TFSysInfo reader(inbox, [](const QString &) { return QStringLiteral("张伟"); });
        // Counts every nothingUnread emission, and separately the ones emitted while messages
        // remained, for the two checks after the loop.
        int emptied = 0;
        int early = 0; // said while messages remained
        connect(&inbox, &MessageInbox::nothingUnread, this, [&] {
            ++emptied;
            early += !inbox.unread().isEmpty();
        });
        int arrivals = 0;
        for (int i = 0; i < steps.size(); ++i) {
            const QStringList words = steps[i].split(u' ');
            if (words[0] == QStringLiteral("arrive")) {
                ++arrivals;
                // The title comes from a running arrival count, not from the id, so rows that
                // repeat an id still name their messages m1, m2, m3.
                TCBMsg m = message(words[1].toInt(), QStringLiteral("m%1").arg(arrivals));
                // Any third word after the id (the data uses "plan") sets Planid. The last column
                // of the expected state tracks this as the plan button's visibility.
                if (words.size() > 2)
                    m.Planid = 12;
                inbox.ProcessCBMsg(m);
            } else if (words[0] == QStringLiteral("open")) {
                // open must succeed exactly when something is unread.
                QCOMPARE(inbox.open(), !inbox.unread().isEmpty());
            } else if (words[0] == QStringLiteral("next")) {
                reader.nextButton()->click();
            } else if (words[0] == QStringLiteral("logout")) {
                inbox.clear(); // what the controller does when the session logs out
            } else if (words[0] == QStringLiteral("close")) {
                reader.show();
                reader.backButton()->click();
            }
            // An empty subject column means no message is shown, as in the steps before the first
            // open.
            const QString shown = inbox.shown() ? inbox.shown()->Title : QString();
            // Columns, in order: header title, shown title, unread count, readerShown as 0 or 1,
            // plan button visibility as 0 or 1.
            const QString state =
                QStringList{reader.header()->title(), shown, QString::number(inbox.unread().size()),
                            QString::number(inbox.readerShown()),
                            QString::number(!reader.planButton()->isHidden())}
                    .join(u'|');
            // On failure, the message gives the step index, the action and both strings, so a
            // mismatch can be traced in the data rows.
            QVERIFY2(state == expected[i], qPrintable(QStringLiteral("step %1 (%2): %3, expected %4")
                                                          .arg(i)
                                                          .arg(steps[i], state, expected[i])));
            // For any shown message, the group title, the plain text and the next button's tooltip
            // must all agree with it. The tooltip repeats the header.
            if (inbox.shown()) {
                QCOMPARE(reader.contentGroup()->title(), QStringLiteral("主题:") + shown);
                QCOMPARE(reader.content()->toPlainText(), QStringLiteral("内容 ") + shown);
                QCOMPARE(reader.nextButton()->toolTip(), reader.header()->title());
            }
        }
        // The tray stops flashing once the list is empty, never before.
        QVERIFY(emptied > 0);
        QCOMPARE(early, 0);
    }

    // Sends markup with an image and a link, plus a CRLF line break. The reader must show this
    // text as written, with only the break turned into LF, embed no image and follow no links.
    void theTextIsPlainText()
    {
        MessageInbox inbox;
        ui::TFSysInfo reader(inbox,
                             [](const QString &from) -> QString { return from + QStringLiteral("?"); });
        TCBMsg m = message(1, QStringLiteral("a:b"));
        m.Content = QStringLiteral(
            "<b>粗</b><img src=\"file:///etc/passwd\"><a href=\"http://127.0.0.1/\">x</a>\r\n第二行");
        // A nonzero Logid shows the log button. Planid stays 0, so the plan button is hidden.
        m.Logid = 4;
        m.TrueFileName = QStringLiteral("<b>计划</b>.xls"); // the sender's markup stays text
        m.FileName = QStringLiteral("m20261213083000000");
        inbox.ProcessCBMsg(m);
        QVERIFY(inbox.open());
        QCOMPARE(reader.content()->toPlainText(),
                 QStringLiteral("<b>粗</b><img src=\"file:///etc/passwd\"><a "
                                "href=\"http://127.0.0.1/\">x</a>\n第二行"));
        QVERIFY(!reader.content()->toHtml().contains(QStringLiteral("<img")));
        QVERIFY(!reader.content()->openLinks());
        QCOMPARE(reader.account()->text(), QStringLiteral("zhangwei"));
        QCOMPARE(reader.name()->text(), QStringLiteral("zhangwei?"));
        QCOMPARE(reader.timeLabel()->text(), QStringLiteral("2026-12-13 08:30:00"));
        QCOMPARE(reader.attachment()->text(), QStringLiteral("<b>计划</b>.xls"));
        // The attachment name contains markup, and the label must keep it as literal text.
        QCOMPARE(reader.attachment()->textFormat(), Qt::PlainText);
        QVERIFY(reader.planButton()->isHidden());
        QVERIFY(!reader.logButton()->isHidden());
        QCOMPARE(reader.replySubject(), QStringLiteral("a:b"));

        // Spies on the three requests. Reply carries the sender and the unchanged subject, log
        // carries the Logid, and the attachment's second argument is the stored FileName.
        QSignalSpy reply(&reader, &ui::TFSysInfo::replyRequested);
        QSignalSpy log(&reader, &ui::TFSysInfo::logRequested);
        QSignalSpy attachment(&reader, &ui::TFSysInfo::attachmentRequested);
        reader.replyButton()->click();
        reader.logButton()->click();
        // The attachment request is made by a double click on the label, not by a button.
        QTest::mouseDClick(reader.attachment(), Qt::LeftButton);
        QCOMPARE(reply.size(), 1);
        QCOMPARE(reply.at(0).at(0).toString(), QStringLiteral("zhangwei"));
        QCOMPARE(reply.at(0).at(1).toString(), QStringLiteral("a:b"));
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.at(0).at(0).toInt(), 4);
        QCOMPARE(attachment.size(), 1);
        QCOMPARE(attachment.at(0).at(1).toString(), QStringLiteral("m20261213083000000"));
    }
};

// Generates main to run every private slot, and the moc include supplies the meta-object for the
// Q_OBJECT class defined in this file.
QTEST_MAIN(TestReader)
#include "tst_reader.moc"
