// The history viewer window: a missing file, the received and the sent file,
// clearing one leaves the other, a file cut short is shown repaired, and an
// attachment link starts the download. With TAVIK_SCREENSHOT_DIR set it
// writes the pictures of the viewer, the reader and the composition window.
#include "directory/directory.h"
#include "directory/varnix.h"
#include "messaging/historystore.h"
#include "messaging/inbox.h"
#include "messaging/tfsendmsg.h"
#include "messaging/tfsysinfo.h"
#include "messaging/tplacardfrm.h"
#include "protocol/daynumber.h"
#include "support/fakeservices.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

using namespace tavik;

namespace {

// Like the reader test's helper, but the caller chooses sender, content and time of day, so the
// history rows can be told apart.
TCBMsg message(qint32 id, const QString &from, const QString &title, const QString &content, QTime time)
{
    TCBMsg m;
    m.id = id;
    m.FromObj = from;
    m.Title = title;
    m.Content = content;
    m.SendDateTime = daynumber::fromDateTime(QDateTime(QDate(2026, 12, 13), time));
    return m;
}

// Writes two received messages, the first with an attachment, and one sent message addressed to a
// comma-separated name list. The tests use kind 0 for the received file and kind 2 for the sent
// file.
void fill(HistoryStore &store)
{
    TCBMsg a = message(11, QStringLiteral("liuyang"), QStringLiteral("本周工作安排"),
                       QStringLiteral("请各位在周五前提交本周的工作报告。\r\n计划见附件。"), QTime(9, 12, 5));
    a.TrueFileName = QStringLiteral("工作安排.xls");
    a.FileName = QStringLiteral("m20261213091205123");
    store.SaveMsg(a);
    store.SaveMsg(message(12, QStringLiteral("chenjing"), QStringLiteral("测试环境"),
                          QStringLiteral("测试服务器今晚 8 点重启，<请保存>好数据。"), QTime(10, 40, 0)));
    store.SaveToMsg(message(0, QStringLiteral("张伟"), QStringLiteral("收到"), QStringLiteral("好的，谢谢。"),
                            QTime(10, 41, 30)),
                    QStringLiteral("刘洋,陈静"));
}

// Does nothing unless TAVIK_SCREENSHOT_DIR is set. Otherwise it shows the widget, waits until it
// is exposed so the grab is not blank, and saves the picture under the given name.
void screenshot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("TAVIK_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->grab().save(dir + u'/' + name));
}

} // namespace

class TestViewer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Opens a viewer over a folder that does not exist yet, so there is no history file to show.
    void aMissingFile()
    {
        QTemporaryDir dir;
        test::FakeAttachments attachments;
        QStringList infos;
        ui::TplacardFrm::Hooks hooks;
        hooks.info = [&](const QString &t) { infos << t; };
        QPointer<ui::TplacardFrm> v = new ui::TplacardFrm(dir.path() + QStringLiteral("/Msg"),
                                                          QStringLiteral("u"), 2, attachments, hooks);
        // open fails and reports the missing history through the info hook, without showing the
        // window.
        QVERIFY(!v->open());
        QCOMPARE(infos, QStringList{QStringLiteral("没有找到任何消息记录！")});
        QVERIFY(!v->isVisible());
        // The viewer deletes itself later, so the QPointer is polled until it becomes null.
        QTRY_VERIFY(v.isNull());                                     // freed when closed
        QVERIFY(QDir(dir.path() + QStringLiteral("/Msg")).exists()); // the folder is made
    }

    void receivedSentAndClearing()
    {
        QTemporaryDir dir;
        HistoryStore store(dir.path(), QStringLiteral("zhangwei"), 1);
        fill(store);
        test::FakeAttachments attachments;
        QStringList infos;
        QStringList asked;
        ui::TplacardFrm::Hooks hooks;
        hooks.info = [&](const QString &t) { infos << t; };
        hooks.confirm = [&](const QString &t) {
            asked << t;
            return true;
        };
        // Kind 0 reads the received file.
        auto *received = new ui::TplacardFrm(dir.path(), QStringLiteral("zhangwei"), 0, attachments, hooks);
        QVERIFY(received->open());
        QCOMPARE(received->windowTitle(), QStringLiteral("消息管理"));
        const QString text = received->browser()->toPlainText();
        QVERIFY(text.contains(QStringLiteral("请各位在周五前提交本周的工作报告。")));
        // Markup in the content appears as literal text in the browser.
        QVERIFY(text.contains(QStringLiteral("<请保存>")));
        QVERIFY(text.contains(QStringLiteral("来自 liuyang")));
        screenshot(received, QStringLiteral("message-history.png"));

        // The attachment link, as the browser reports it.
        const QString html = received->browser()->toHtml();
        // The link carries the stored FileName after "lid=" and the true name after "fid=".
        // linkClicked splits the fragment at these markers to fill the download request.
        QVERIFY(html.contains(QStringLiteral("lid=m20261213091205123fid=")));
        received->linkClicked(QUrl(QStringLiteral("#lid=m20261213091205123fid=工作安排.xls")));
        QCOMPARE(attachments.downloaded.size(), 1);
        QCOMPARE(attachments.downloaded[0].FileName, QStringLiteral("m20261213091205123"));
        QCOMPARE(attachments.downloaded[0].TrueFileName, QStringLiteral("工作安排.xls"));
        // A fragment without "fid=" starts no download, so the count stays at 1.
        received->linkClicked(QUrl(QStringLiteral("#lid=m1"))); // no fid=: nothing
        QCOMPARE(attachments.downloaded.size(), 1);
        received->close();

        // Kind 2 reads the sent file, whose rows name the recipients instead of a sender.
        QPointer<ui::TplacardFrm> sent =
            new ui::TplacardFrm(dir.path(), QStringLiteral("zhangwei"), 2, attachments, hooks);
        QVERIFY(sent->open());
        QVERIFY(sent->browser()->toPlainText().contains(QStringLiteral("发给 刘洋,陈静")));
        // Clearing asks the confirm hook, reports success through info, and closes the viewer,
        // which then deletes itself.
        sent->clearAction()->trigger();
        QCOMPARE(asked, QStringList{QStringLiteral("确定要删除与  的对话公告记录吗？")});
        QCOMPARE(infos, QStringList{QStringLiteral("公告记录已被删除！")});
        QTRY_VERIFY(sent.isNull());
        // Only the sent file is removed, and the received one stays.
        QVERIFY(!QFile::exists(store.path(HistoryKind::Sent)));
        QVERIFY(QFile::exists(store.path(HistoryKind::Received)));
    }

    void clearingThatFails()
    {
        QTemporaryDir dir;
        // A directory takes the place of the received file, so open still finds something but
        // removing it fails.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("u.xml"))); // not a file: cannot be removed
        test::FakeAttachments attachments;
        QStringList errors;
        ui::TplacardFrm::Hooks hooks;
        hooks.confirm = [](const QString &) { return true; };
        hooks.error = [&](const QString &t) { errors << t; };
        // An empty info hook, since only the error path is under test here.
        hooks.info = [](const QString &) {};
        QPointer<ui::TplacardFrm> v =
            new ui::TplacardFrm(dir.path(), QStringLiteral("u"), 0, attachments, hooks);
        QVERIFY(v->open());
        v->clearClick();
        QCOMPARE(errors, QStringList{QStringLiteral("未能删除公告记录！")});
        // After the failed clear the viewer stays open and does not delete itself, so the test
        // deletes it.
        QVERIFY(v->isVisible());
        delete v;
    }

    void aFileCutShortIsShownRepaired()
    {
        QTemporaryDir dir;
        HistoryStore store(dir.path(), QStringLiteral("u"), 1);
        fill(store);
        QFile f(store.path(HistoryKind::Received));
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Cutting 40 bytes leaves the file ending inside the second received message.
        QVERIFY(f.resize(f.size() - 40)); // inside the last message
        f.close();
        test::FakeAttachments attachments;
        auto *v = new ui::TplacardFrm(dir.path(), QStringLiteral("u"), 0, attachments);
        QVERIFY(v->open());
        // The complete first message is still shown, and the cut message is dropped.
        QVERIFY(v->browser()->toPlainText().contains(QStringLiteral("请各位在周五前提交本周的工作报告。")));
        QVERIFY(!v->browser()->toPlainText().contains(QStringLiteral("测试服务器")));
        // The file can still be opened after the viewer has read it.
        QVERIFY(QFile(store.path(HistoryKind::Received)).open(QIODevice::ReadOnly));
        delete v;
    }

    // The pictures in docs/ (only with TAVIK_SCREENSHOT_DIR).
    void screenshotsOfTheOtherWindows()
    {
        if (qEnvironmentVariableIsEmpty("TAVIK_SCREENSHOT_DIR"))
            return;
        MessageInbox inbox;
        ui::TFSysInfo reader(inbox, [](const QString &) { return QStringLiteral("刘洋"); });
        TCBMsg m =
            message(11, QStringLiteral("liuyang"), QStringLiteral("本周工作安排"),
                    QStringLiteral("请各位在周五前提交本周的工作报告。\r\n计划见附件。"), QTime(9, 12, 5));
        m.TrueFileName = QStringLiteral("工作安排.xls");
        m.FileName = QStringLiteral("m20261213091205123");
        // The same message is processed twice, so the reader's picture shows a count of two.
        inbox.ProcessCBMsg(m);
        inbox.ProcessCBMsg(m);
        inbox.open();
        screenshot(&reader, QStringLiteral("message-reader.png"));

        // The composition window reads the sender from Directory::Me, which here points at a local
        // Employee.
        Directory dir;
        Employee me;
        me.Name = QStringLiteral("张伟");
        me.SendID = 3;
        dir.Me = &me;
        Varnix v;
        test::FakeAttachments attachments;
        ui::TFSendMsg compose(dir, v, nullptr, attachments, {});
        // Fills the recipient field with a preset id and a display list, so the picture shows it
        // filled.
        compose.presetRecipient(2, QStringLiteral("刘洋,陈静"));
        compose.subjectEdit()->setText(QStringLiteral("测试环境"));
        compose.textEdit()->setPlainText(QStringLiteral("测试服务器今晚 8 点重启，请保存好数据。"));
        screenshot(&compose, QStringLiteral("message-compose.png"));
        // me is destroyed before dir, so Me is cleared first and dir never holds a pointer to a
        // destroyed object.
        dir.Me = nullptr;
    }
};

// Generates main for the viewer tests, and the moc include supplies the meta-object for this
// file's Q_OBJECT class.
QTEST_MAIN(TestViewer)
#include "tst_viewer.moc"
