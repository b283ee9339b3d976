// Composing: the packets for each recipient kind and for split texts, the
// recipient limits, the checks before sending, and what goes to the history.
#include "directory/directory.h"
#include "directory/varnix.h"
#include "messaging/compose.h"
#include "messaging/tfsendmsg.h"
#include "protocol/gbk.h"
#include "support/fakeservices.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextCursor>

using namespace tavik;

// composeMessages is tested directly. The TFSendMsg window is tested through Fixture, whose hooks
// record packets sent, history entries and warnings instead of doing them.
class TestCompose : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void packets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("typeId");
        QTest::addColumn<QList<qint32>>("recipients");
        // Expected toObj of each packet in sending order: all recipients get one part before
        // anyone gets the next part.
        QTest::addColumn<QList<qint32>>("toObj");  // per packet, in order
        QTest::addColumn<QStringList>("titles");   // per packet
        QTest::addColumn<QList<int>>("partBytes"); // Content bytes per packet
        const QString s = QStringLiteral("主题");
        const QString s2 = s + QStringLiteral("(2)");
        // 255 bytes fit in one packet, so each recipient gets one copy with the plain subject.
        QTest::newRow("255 bytes, two people")
            << QString(255, u'a') << 1 << QList<qint32>{7, 9} << QList<qint32>{7, 9} << QStringList{s, s}
            << QList<int>{255, 255};
        // 255 + 45 = 300. Part 2 goes out after part 1 has reached both recipients, and its title
        // gets "(2)".
        QTest::newRow("300 bytes, two people: part 1 to each, then part 2")
            << QString(300, u'a') << 1 << QList<qint32>{7, 9} << QList<qint32>{7, 9, 7, 9}
            << QStringList{s, s, s2, s2} << QList<int>{255, 255, 45, 45};
        // 504 bytes split into 255 + 249, with nothing dropped.
        QTest::newRow("504 bytes, nothing lost")
            << QString(504, u'b') << 1 << QList<qint32>{7} << QList<qint32>{7, 7} << QStringList{s, s2}
            << QList<int>{255, 249};
        // 150 "中" make 300 GBK bytes. 255 would split a character, so part 1 takes 127 characters
        // (254 bytes) and part 2 the remaining 46 bytes.
        QTest::newRow("Chinese: the cut falls between characters")
            << QString(150, u'中') << 1 << QList<qint32>{7} << QList<qint32>{7, 7} << QStringList{s, s2}
            << QList<int>{254, 46};
        // typeId 0 sends each part once with toObj 0, whatever recipients are listed.
        QTest::newRow("everybody: once, to nobody in particular")
            << QString(300, u'a') << 0 << QList<qint32>{7, 9} << QList<qint32>{0, 0} << QStringList{s, s2}
            << QList<int>{255, 45};
        // For departments (typeId 3) every id gets the packet; "短" is 2 bytes.
        QTest::newRow("departments") << QStringLiteral("短") << 3 << QList<qint32>{2, 4, 5}
                                     << QList<qint32>{2, 4, 5} << QStringList{s, s, s} << QList<int>{2, 2, 2};
        // An empty text still yields one packet with empty content.
        QTest::newRow("empty text") << QString() << 1 << QList<qint32>{7} << QList<qint32>{7}
                                    << QStringList{s} << QList<int>{0};
    }
    void packets()
    {
        QFETCH(QString, text);
        QFETCH(int, typeId);
        QFETCH(QList<qint32>, recipients);
        QFETCH(QList<qint32>, toObj);
        QFETCH(QStringList, titles);
        QFETCH(QList<int>, partBytes);
        MessageDraft d;
        d.subject = QStringLiteral("主题");
        d.text = text;
        d.typeId = typeId;
        d.recipients = recipients;
        d.fromName = QStringLiteral("张伟");
        const QList<TCBMsg> out = composeMessages(d);
        QList<qint32> to;
        QStringList gotTitles;
        QList<int> bytes;
        QString joined;
        for (const TCBMsg &m : out) {
            to << m.toObj;
            gotTitles << m.Title;
            // Lengths are counted in GBK bytes, the encoding the packet carries.
            bytes << gbk::byteLength(m.Content);
            QCOMPARE(m.TypeID, typeId);
            QCOMPARE(m.FromObj, QStringLiteral("张伟"));
            // Every packet is 513 bytes whatever its content. Decoding from after the first byte
            // must give the record's content back.
            QCOMPARE(packet(skSendMsg, m).size(), 513);
            // What travels is what the record holds.
            QCOMPARE(decode<TCBMsg>(packet(skSendMsg, m).constData() + 1).Content, m.Content);
            // Only the parts for the first recipient are joined, so the joined text equals the
            // input once, not once per recipient.
            if (m.toObj == to.first())
                joined += m.Content;
        }
        QCOMPARE(to, toObj);
        QCOMPARE(gotTitles, titles);
        QCOMPARE(bytes, partBytes);
        QCOMPARE(joined, text);
    }

    void theSubjectIsCutAfterAppending()
    {
        MessageDraft d;
        // 99 "x" plus "主" would take 101 bytes; "主" would need bytes 100 and 101, so it is cut
        // from both titles. In part 2, the "(2)" appended before the cut is lost along with it.
        d.subject = QString(99, u'x') + QStringLiteral("主");
        d.text = QString(300, u'a');
        d.recipients = {1};
        const QList<TCBMsg> out = composeMessages(d);
        QCOMPARE(out.size(), 2);
        QCOMPARE(out[0].Title, QString(99, u'x')); // 主 would need bytes 100 and 101
        QCOMPARE(out[1].Title, QString(99, u'x'));
        d.subject = QString(90, u'y');
        // 90 bytes leave room, so "(2)" survives.
        QCOMPARE(composeMessages(d)[1].Title, QString(90, u'y') + QStringLiteral("(2)"));
    }

    void recipientLimits_data()
    {
        QTest::addColumn<int>("typeId");
        QTest::addColumn<int>("picked");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QString>("warning");
        // Departments stop at 16 whatever SendCount says. People stop at v.SendCount, which is set
        // to 15 below.
        QTest::newRow("17 departments") << 3 << 17 << 16 << QStringLiteral("部门最多不能超16个");
        QTest::newRow("16 departments") << 3 << 16 << 16 << QString();
        QTest::newRow("20 people, SendCount 15")
            << 1 << 20 << 15 << QStringLiteral("你的权限下人数最多不能超15人");
        QTest::newRow("15 people") << 1 << 15 << 15 << QString();
    }
    void recipientLimits()
    {
        QFETCH(int, typeId);
        QFETCH(int, picked);
        QFETCH(int, kept);
        QFETCH(QString, warning);
        Fixture f;
        f.v.SendCount = 15;
        int pickerType = -1;
        // The picker records the kind it was opened for and returns `picked` entries with ids 10,
        // 20, 30 and so on.
        f.hooks.pick = [&](int t, int) {
            pickerType = t;
            QList<ui::TSelUserForm::Pick> picks;
            for (int i = 1; i <= picked; ++i)
                picks << ui::TSelUserForm::Pick{i * 10, QStringLiteral("人%1").arg(i)};
            return std::optional(picks);
        };
        ui::TFSendMsg w = f.window();
        (typeId == 3 ? w.departmentsButton() : w.peopleButton())->click();
        w.chooseButton()->click();
        QCOMPARE(pickerType, typeId);
        // The first picks are kept: the first id is still 10, and the edit lists exactly as many
        // names as were kept.
        QCOMPARE(w.recipients().size(), kept);
        QCOMPARE(w.recipients().first(), 10);
        QCOMPARE(w.recipientEdit()->text().split(u',').size(), kept);
        QVERIFY(w.recipientEdit()->text().startsWith(QStringLiteral("人1,人2,")));
        // At most one warning, and only when picks were dropped.
        QCOMPARE(f.warnings, warning.isEmpty() ? QStringList() : QStringList{warning});
    }

    void checksBeforeSending()
    {
        Fixture f;
        ui::TFSendMsg w = f.window();
        // Three failed sends in a row, each with its own warning: no subject, then an upload still
        // running, then no recipient.
        w.sendButton()->click();
        w.subjectEdit()->setText(QStringLiteral("周报"));
        f.attachments.setBusy(true);
        w.sendButton()->click();
        f.attachments.setBusy(false);
        w.sendButton()->click(); // nobody chosen
        QCOMPARE(f.warnings,
                 QStringList({QStringLiteral("请输入主题!"), QStringLiteral("正在上传中，请稍后..."),
                              QStringLiteral("接收者不能为空!")}));
        QVERIFY(f.sent.isEmpty());
        QCOMPARE(w.result(), int(QDialog::Rejected));

        // A write that fails stops the sending: nothing in the history, the window stays.
        w.presetRecipient(5, QStringLiteral("刘洋"));
        w.textEdit()->setPlainText(QString(300, u'a'));
        // 300 bytes make two packets. The send hook accepts the first and fails the second, so
        // both are recorded in sent, but nothing goes to the history and the dialog stays open.
        f.failAfter = 1;
        w.sendButton()->click();
        QCOMPARE(f.sent.size(), 2);
        QVERIFY(f.saved.isEmpty());
        QVERIFY(w.sendButton()->isEnabled());
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }

    // Ids of one kind mean nothing as the other: changing the kind leaves
    // nobody chosen, so a person's id never goes out as a department's.
    void changingTheKindDropsTheRecipients_data()
    {
        QTest::addColumn<bool>("fromDepartments");
        QTest::newRow("a person (reply), then 部门") << false;
        QTest::newRow("a department, then 个人") << true;
    }
    void changingTheKindDropsTheRecipients()
    {
        QFETCH(bool, fromDepartments);
        Fixture f;
        // The picker hands back id 12 for a department; the people row uses the same id through
        // presetRecipient, as a reply would.
        f.hooks.pick = [](int, int) {
            return std::optional(QList<ui::TSelUserForm::Pick>{{12, QStringLiteral("销售部")}});
        };
        ui::TFSendMsg w = f.window();
        QRadioButton *first = fromDepartments ? w.departmentsButton() : w.peopleButton();
        QRadioButton *other = fromDepartments ? w.peopleButton() : w.departmentsButton();
        first->click();
        if (fromDepartments)
            w.chooseButton()->click();
        else
            w.presetRecipient(12, QStringLiteral("张伟"));
        first->click(); // the same kind again keeps the choice
        QCOMPARE(w.recipients(), QList<qint32>{12});
        other->click();
        QVERIFY(w.recipients().isEmpty());
        QVERIFY(w.recipientEdit()->text().isEmpty());
        w.subjectEdit()->setText(QStringLiteral("周报"));
        // Sending with nobody chosen gives one warning and no packet.
        w.sendButton()->click();
        QVERIFY(f.sent.isEmpty());
        QCOMPARE(f.warnings, QStringList{QStringLiteral("接收者不能为空!")});
        first->click(); // and back: still nobody
        QVERIFY(w.recipients().isEmpty());
        QVERIFY(w.recipientEdit()->text().isEmpty());
    }

    void everybodyAndTheHistory()
    {
        Fixture f;
        ui::TFSendMsg w = f.window();
        // Fixture's SendID 3 shows the everybody button.
        QVERIFY(!w.everybodyButton()->isHidden()); // SendID 3
        w.everybodyButton()->click();
        QVERIFY(!w.chooseButton()->isEnabled());
        QVERIFY(w.recipientEdit()->text().isEmpty());
        w.subjectEdit()->setText(QStringLiteral("通知"));
        // 400 bytes make two parts, each with toObj 0 and TypeID 0.
        w.textEdit()->setPlainText(QString(200, u'字')); // 400 bytes: two parts
        w.sendButton()->click();
        QCOMPARE(f.sent.size(), 2);
        QCOMPARE(f.sent[0].toObj, 0);
        QCOMPARE(f.sent[0].TypeID, 0);
        QCOMPARE(f.saved.size(), 1);
        // The history gets one entry for the whole message, holding the last record sent, with the
        // recipient text "所有的人".
        QCOMPARE(f.saved[0].first.Title, QStringLiteral("通知(2)")); // the last record sent
        QCOMPARE(f.saved[0].second, QStringLiteral("所有的人"));
        QCOMPARE(w.result(), int(QDialog::Accepted));
    }

    void rightsAndTheMemo()
    {
        Fixture f;
        // With SendID 1 the everybody button is hidden and the dialog starts on people, typeId 1.
        f.me.SendID = 1;
        ui::TFSendMsg w = f.window();
        QVERIFY(w.everybodyButton()->isHidden());
        QVERIFY(!w.sendButton()->isHidden());
        QVERIFY(w.peopleButton()->isChecked());
        QCOMPARE(w.typeId(), 1);
        QCOMPARE(w.attachmentLabel()->text(), QStringLiteral("无"));
        // A 600-byte paste is cut down to MaxTextBytes; the memo rows below fill the memo at 504
        // bytes.
        w.textEdit()->setPlainText(QString(300, u'字')); // 600 bytes
        QCOMPARE(gbk::byteLength(w.textEdit()->toPlainText()), ui::TFSendMsg::MaxTextBytes);
        // With SendID 0 the send button is hidden.
        f.me.SendID = 0; // reached through a reply
        ui::TFSendMsg reply = f.window();
        QVERIFY(reply.sendButton()->isHidden());
    }

    // A full memo refuses what does not fit: the end of what was just typed or
    // pasted is cut, never the user's earlier text, the cursor stays at the
    // end of what came in, and one undo takes the paste back.
    void theMemoRefusesWhatDoesNotFit_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("after");
        // 400 bytes plus 104 of the pasted "b" reach 504. The rest of the paste is dropped, while
        // the earlier "a" text stays whole.
        QTest::newRow("paste at the start") << QString(400, u'a') << 0 << QString(200, u'b') << false
                                            << QString(104, u'b') + QString(400, u'a');
        // 104 bytes are left, which is room for 52 two-byte characters, inserted at position 100.
        QTest::newRow("paste in the middle, double-byte")
            << QString(400, u'a') << 100 << QString(200, u'字') << false
            << QString(100, u'a') + QString(52, u'字') + QString(300, u'a');
        QTest::newRow("typing in the middle of a full memo")
            << QString(504, u'a') << 10 << QStringLiteral("xy") << true << QString(504, u'a');
        // One byte is left, but "字" needs two, so nothing is inserted.
        QTest::newRow("one byte left, a double-byte character")
            << QString(503, u'a') << 3 << QStringLiteral("字") << false << QString(503, u'a');
    }
    void theMemoRefusesWhatDoesNotFit()
    {
        QFETCH(QString, before);
        QFETCH(int, at);
        QFETCH(QString, input);
        QFETCH(bool, typed);
        QFETCH(QString, after);
        Fixture f;
        ui::TFSendMsg w = f.window();
        QPlainTextEdit *memo = w.textEdit();
        memo->setPlainText(before);
        QTextCursor c = memo->textCursor();
        c.setPosition(at);
        memo->setTextCursor(c);
        if (typed)
            QTest::keyClicks(memo, input);
        else
            memo->insertPlainText(input);
        QCOMPARE(memo->toPlainText(), after);
        // The cursor ends just after the part that was kept: at + (after.size() - before.size()).
        QCOMPARE(memo->textCursor().position(), at + after.size() - before.size());
        // One undo removes the cut input as one step, and redo brings back the cut version.
        memo->undo(); // back to before the last input, never to the input uncut
        QCOMPARE(memo->toPlainText(), before);
        memo->redo();
        QCOMPARE(memo->toPlainText(), after);
    }

    void theAttachment()
    {
        Fixture f;
        // The next upload yields a display name, a stored name and a size of 42.
        f.attachments.nextUpload =
            ui::Attachment{QStringLiteral("周报.doc"), QStringLiteral("m20261213083000123"), 42};
        ui::TFSendMsg w = f.window();
        w.attachButton()->click();
        // The upload is asked for with the Message prefix.
        QCOMPARE(f.attachments.uploads, QList<ui::AttachmentPrefix>{ui::AttachmentPrefix::Message});
        QCOMPARE(w.attachmentLabel()->text(), QStringLiteral("周报.doc"));
        w.verifyButton()->click();
        QCOMPARE(f.attachments.verified.size(), 1);
        w.presetRecipient(5, QStringLiteral("刘洋"));
        w.subjectEdit()->setText(QStringLiteral("附件"));
        w.sendButton()->click();
        QCOMPARE(f.sent.size(), 1);
        // The packet carries the stored name as FileName and the display name as TrueFileName.
        QCOMPARE(f.sent[0].FileName, QStringLiteral("m20261213083000123"));
        QCOMPARE(f.sent[0].TrueFileName, QStringLiteral("周报.doc"));
        QCOMPARE(f.sent[0].FileSize, 42);
        QCOMPARE(f.saved[0].second, QStringLiteral("刘洋"));
    }

    // An upload that was cancelled or broke off is not sent with the message.
    void failedUploadIsDropped()
    {
        Fixture f;
        f.attachments.nextUpload =
            ui::Attachment{QStringLiteral("周报.doc"), QStringLiteral("m20261213083000123"), 42};
        ui::TFSendMsg w = f.window();
        // Busy is set before the click, so the upload counts as a running transfer.
        f.attachments.setBusy(true); // the upload starts its transfer
        w.attachButton()->click();
        QCOMPARE(w.attachmentLabel()->text(), QStringLiteral("周报.doc"));
        // A failed finish for that stored name takes the attachment away, and the label goes back
        // to "无".
        Q_EMIT f.attachments.uploadFinished(QStringLiteral("m20261213083000123"), false);
        f.attachments.setBusy(false);
        QCOMPARE(w.attachmentLabel()->text(), QStringLiteral("无"));
        w.presetRecipient(5, QStringLiteral("刘洋"));
        w.subjectEdit()->setText(QStringLiteral("附件"));
        w.sendButton()->click();
        // The message is still sent once, with empty attachment fields.
        QCOMPARE(f.sent.size(), 1);
        QCOMPARE(f.sent[0].FileName, QString());
        QCOMPARE(f.sent[0].TrueFileName, QString());
        QCOMPARE(f.sent[0].FileSize, 0);
    }

private:
    // Holds the sender, the directory and the hooks for one TFSendMsg. The hooks append to sent,
    // saved and warnings, which the tests then compare.
    struct Fixture
    {
        Fixture()
        {
            me.ID = 1;
            me.Name = QStringLiteral("张伟");
            me.SendID = 3;
            // dir.Me points at the member me; the destructor clears it before any member is
            // destroyed.
            dir.Me = &me;
            hooks.send = [this](const TCBMsg &m) {
                sent << m;
                // The packet is recorded before the result is decided, so a failed packet also
                // shows in sent. With failAfter -1 every send succeeds; with 1, only the first
                // does.
                return failAfter < 0 || sent.size() <= failAfter;
            };
            hooks.saveSent = [this](const TCBMsg &m, const QString &r) { saved << qMakePair(m, r); };
            hooks.warn = [this](const QString &t) { warnings << t; };
            // The clock hook returns a fixed value, so the records do not depend on when the test
            // runs.
            hooks.now = [] { return 46000.5; };
        }
        ~Fixture() { dir.Me = nullptr; }
        ui::TFSendMsg window() { return ui::TFSendMsg(dir, v, nullptr, attachments, hooks); }
        Employee me;
        Directory dir;
        Varnix v;
        test::FakeAttachments attachments;
        ui::TFSendMsg::Hooks hooks;
        QList<TCBMsg> sent;
        QList<QPair<TCBMsg, QString>> saved;
        QStringList warnings;
        // -1 means no send fails.
        int failAfter = -1;
    };
};

QTEST_MAIN(TestCompose)
#include "tst_compose.moc"
