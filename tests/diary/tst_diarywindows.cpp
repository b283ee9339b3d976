// The diary window, tree and query against the scripted server: a new entry
// with its visibility, someone else's and locked entries, the tree's
// packets, the query and its result windows.
#include "../workitems/shellfixture.h"

#include "diary/diarycontroller.h"
#include "diary/tfwork.h"
#include "diary/tfworkquery.h"
#include "directory/contacttreeview.h"
#include "protocol/daynumber.h"
#include "protocol/gbk.h"
#include "reports/reportrules.h"
#include "workitems/bytememo.h"
#include "workitems/linklabel.h"
#include "workitems/resultwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

using namespace tavik;
using namespace tavik::ui;
using tavik::test::nextSent;

namespace {

// Builds an entry as the server would push it. Author 7 gets the name the fixture's logged-in user
// has, as newEntry's checks on UserID 7 and "zhang" show. The content is seven double-byte
// characters, so Length 10 shows only the first five. Both dates are counted back from the current
// day, so the lock rule is checked against the real today.
TCBWork entry(qint32 id, qint32 author, qint32 type, int daysOld = 0, int createdDaysAgo = 0)
{
    TCBWork r;
    r.Workid = id;
    r.UserID = author;
    r.UserName = author == 7 ? QStringLiteral("zhang") : QStringLiteral("li");
    r.Title = QStringLiteral("日志");
    r.Content = gbk::encode(QStringLiteral("今天的工作内容"));
    r.Length = 10; // the first five characters
    r.TypeID = type;
    r.WorkDate = daynumber::fromDate(QDate::currentDate().addDays(-daysOld));
    r.CreateDate = daynumber::fromDateTime(QDateTime::currentDateTime().addDays(-createdDaysAgo));
    return r;
}

} // namespace

// Each test gets a fresh client, scripted server and DiaryController. init fails the test when
// start() fails, and cleanup tears them down.
class TestDiaryWindows : public QObject, test::ItemWindowsFixture<DiaryController>
{
    Q_OBJECT
private Q_SLOTS:
    void init() { QVERIFY(start()); }
    void cleanup() { stop(); }

    // The send and query commands are enabled only while logged in. The popup's actions are
    // checked after emitting aboutToShow by hand, because the test relies on their state being
    // refreshed when the menu is about to show.
    void menuItemsFollowTheLogin()
    {
        const TFMain::Commands &m = m_client->window.commands();
        QVERIFY(!m.MWorkSend->isEnabled());
        QVERIFY(!m.MWorkQuery->isEnabled());
        QVERIFY(m_client->logIn(*m_server));
        QVERIFY(m.MWorkSend->isEnabled());
        QVERIFY(m.MWorkQuery->isEnabled());
        Q_EMIT m_items->popupMenu()->aboutToShow();
        QVERIFY(m_items->popupMenu()->actions()[1]->isEnabled());
        QCOMPARE(m_items->popupMenu()->actions()[1]->text(), QStringLiteral("工作日志查询"));
        m_client->session.ClientLogout();
        QVERIFY(!m.MWorkSend->isEnabled());
        Q_EMIT m_items->popupMenu()->aboutToShow();
        QVERIFY(!m_items->popupMenu()->actions()[0]->isEnabled());
    }

    // Each visibility button sends its own TypeID. The 上级 button sends 4, not 3.
    void newEntry_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("sent");
        QTest::newRow("公开") << "公开" << 0;
        QTest::newRow("个人") << "个人" << 1;
        QTest::newRow("本部门") << "本部门" << 2;
        QTest::newRow("上级") << "上级" << 4;
    }
    void newEntry()
    {
        QFETCH(QString, button);
        QVERIFY(m_client->logIn(*m_server));
        TFWork *w = m_items->openNew(false);
        // A new entry starts on visibility 0 with no delete button, and its title is the day
        // period title for today.
        QVERIFY(w->visibilityButton(0)->isChecked());
        QVERIFY(w->deleteButton()->isHidden());
        QCOMPARE(w->titleEdit()->text(), reports::periodTitle(reports::pDay, QDate::currentDate()));
        // Clicks the one button whose text matches the row.
        for (int v : {0, 1, 2, 4})
            if (w->visibilityButton(v)->text() == button)
                w->visibilityButton(v)->click();
        // Types 1001 characters so the checks below can show the content is cut to 1000 bytes.
        w->content()->insertPlainText(QString(1001, QLatin1Char('x')));
        w->remark()->setText(QStringLiteral("说明"));
        w->OKClick();
        const auto sent = nextSent<TCBWork>(*m_server, skWork);
        QVERIFY(sent);
        QTEST(sent->TypeID, "sent");
        QCOMPARE(sent->Length, 1000);
        QCOMPARE(sent->Content, QByteArray(1000, 'x'));
        // The user, name and department come from the logged-in session. Workid 0 marks an entry
        // the server has not seen yet.
        QCOMPARE(sent->UserID, 7);
        QCOMPARE(sent->UserName, QStringLiteral("zhang"));
        QCOMPARE(sent->DeptID, 2);
        QCOMPARE(sent->Remark, QStringLiteral("说明"));
        QCOMPARE(sent->Workid, 0);
    }

    // An empty title stops the send with a prompt. A running attachment transfer stops it with
    // another prompt. The server count of 0 shows that neither click sent anything.
    void emptyTitleAndRunningTransfer()
    {
        QVERIFY(m_client->logIn(*m_server));
        TFWork *w = m_items->openNew(false);
        w->titleEdit()->clear();
        w->OKClick();
        QCOMPARE(m_client->messages.last(), QStringLiteral("提示: 请输入主题!!"));
        w->titleEdit()->setText(QStringLiteral("t"));
        m_client->attachments.setBusy(true);
        w->OKClick();
        QCOMPARE(m_client->messages.last(), QStringLiteral("提示: 正在上传中，请稍后..."));
        QCOMPARE(m_server->count(skWork), 0);
    }

    // A new item does not keep an attachment whose upload failed.
    void failedUploadIsDropped()
    {
        QVERIFY(m_client->logIn(*m_server));
        TFWork *w = m_items->openNew(false);
        auto &att = m_client->attachments;
        // The attachment's name shows as soon as the upload starts, before any result arrives.
        att.nextUpload = Attachment{QStringLiteral("新.doc"), QStringLiteral("p20070101"), 12};
        att.setBusy(true);
        w->attachButton()->click();
        QCOMPARE(w->attachmentLink()->text(), QStringLiteral("新.doc"));
        // Reporting failure for the same stored name clears the link back to 无 and empties all
        // three file fields of the record.
        Q_EMIT att.uploadFinished(QStringLiteral("p20070101"), false);
        att.setBusy(false);
        QCOMPARE(w->attachmentLink()->text(), QStringLiteral("无"));
        QCOMPARE(w->CBWork().TrueFileName, QString());
        QCOMPARE(w->CBWork().FileName, QString());
        QCOMPARE(w->CBWork().FileSize, 0);
    }

    // Own entries keep OK and Delete while the lock rule allows it. Old and created 5 days ago
    // locks; someone else's entry never shows them. "shown" is the button left checked: stored 3
    // is shown as 4.
    void existingEntries_data()
    {
        QTest::addColumn<int>("author");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("daysOld");
        QTest::addColumn<int>("createdDaysAgo");
        QTest::addColumn<bool>("buttons");
        QTest::addColumn<int>("shown");
        QTest::newRow("own, today") << 7 << 1 << 0 << 0 << true << 1;
        QTest::newRow("own, old but created today") << 7 << 2 << 10 << 0 << true << 2;
        QTest::newRow("own, old and created long ago") << 7 << 0 << 10 << 5 << false << 0;
        QTest::newRow("someone else's") << 5 << 3 << 0 << 0 << false << 4;
    }
    void existingEntries()
    {
        QFETCH(int, author);
        QFETCH(int, type);
        QFETCH(int, daysOld);
        QFETCH(int, createdDaysAgo);
        QVERIFY(m_client->logIn(*m_server));
        QSignalSpy opened(m_items.get(), &DiaryController::windowOpened);
        // A skWorkInfo packet from the server opens a window. The spy's wait is what lets the
        // queued packet be handled.
        m_server->send(skWorkInfo, entry(31, author, type, daysOld, createdDaysAgo));
        QVERIFY(opened.wait());
        TFWork *w = opened.first().first().value<TFWork *>();
        QTEST(!w->okButton()->isHidden(), "buttons");
        QTEST(!w->deleteButton()->isHidden(), "buttons");
        QFETCH(int, shown);
        QVERIFY(w->visibilityButton(shown)->isChecked());
        // The record itself is rewritten to the shown value, so saving it would send 4 rather than
        // 3.
        QCOMPARE(w->CBWork().TypeID, shown);
        // Only the first five characters appear, because the entry's Length is 10 bytes.
        QCOMPARE(w->content()->text(), QStringLiteral("今天的工作"));
        QCOMPARE(w->workDate()->date(), QDate::currentDate().addDays(-daysOld));
        QCOMPARE(w->windowTitle(), w->CBWork().UserName + QStringLiteral("工作日志"));
        // Where Delete is shown, clicking it sends skDelWork carrying the entry's id.
        if (!w->deleteButton()->isHidden()) {
            w->deleteButton()->click();
            const auto del = nextSent<TCBWork>(*m_server, skDelWork);
            QVERIFY(del);
            QCOMPARE(del->Workid, 31);
        }
    }

    void treeAndQuery()
    {
        QVERIFY(m_client->logIn(*m_server));
        TreeModel *tree = m_client->controller.diaryTree();
        TCBWorkSub s;
        s.Workid = 1;
        s.Title = QStringLiteral("a");
        s.WorkDate = daynumber::fromDate(QDate(2006, 8, 4));
        // Three skWork packets arrive, and the third replaces id 1. As in the rules test, the tree
        // ends with 2 rows and id 1's node second.
        m_server->send(skWork, s);
        s.Workid = 2;
        m_server->send(skWork, s);
        s.Workid = 1;
        s.Title = QStringLiteral("b");
        m_server->send(skWork, s);
        QTRY_COMPARE(tree->rowCount(), 2);
        QTRY_COMPARE(tree->root()->children[1]->text, QStringLiteral("b 2006-08-04 星期五"));
        ContactTreeView *view = m_client->controller.diaryView();
        view->setCurrentIndex(tree->indexOf(tree->root()->children[1].get()));
        // Double-clicking a node asks the server for the full entry with skWorkInfo and that
        // node's id.
        Q_EMIT view->doubleClicked(view->currentIndex());
        const auto ask = nextSent<TCBWork>(*m_server, skWorkInfo);
        QVERIFY(ask);
        QCOMPARE(ask->Workid, 1);
        TCBWork gone;
        gone.Workid = 2;
        // A skDelWork packet from the server removes the node with that id.
        m_server->send(skDelWork, gone);
        QTRY_COMPARE(tree->rowCount(), 1);

        {
            // The query window lives only in this block; QueryClick has already sent its packet
            // before the window is destroyed.
            TFWorkQuery q(m_client->session);
            q.cbBegin()->setChecked(true);
            q.beginDate1()->setDate(QDate(2006, 8, 1));
            q.beginDate2()->setDate(QDate(2006, 8, 4));
            q.QueryClick();
        }
        const auto query = nextSent<TCBWork>(*m_server, skQueryWork);
        QVERIFY(query);
        QCOMPARE(daynumber::toDateTime(query->WorkDate), QDateTime(QDate(2006, 8, 1), QTime(0, 0)));
        QCOMPARE(daynumber::toDateTime(query->CreateDate), QDateTime(QDate(2006, 8, 4), QTime(23, 59, 59)));
        // With no content typed, the query sends a single blank with Length 1, as in the rules
        // test's blank row.
        QCOMPARE(query->Content, QByteArray(" "));
        QCOMPARE(query->Length, 1);

        QSignalSpy results(m_items.get(), &DiaryController::resultOpened);
        // A one-of-one answer opens a result window, picked up through resultOpened.
        TCBSendQuryWork a;
        a.Current = 1;
        a.Count = 1;
        a.WorkData = entry(8, 5, 0);
        m_server->send(skQueryWork, a);
        QVERIFY(results.wait());
        ResultWindow *w = results.first().first().value<ResultWindow *>();
        QCOMPARE(w->windowTitle(), QStringLiteral("工作日志查询"));
        QCOMPARE(w->rows()->rowCount(), 1);
        QCOMPARE(w->rows()->rows().first()[3], QStringLiteral("今天的工作"));
        w->exportButton()->click();
        // Export uses the report title, which differs from the window title.
        QCOMPARE(m_client->exporter.lists.last().title, QStringLiteral("工作日志报表"));
        w->table()->selectRow(0);
        // Double-clicking a result row asks for that entry's full record by its Workid.
        Q_EMIT w->table()->doubleClicked(w->rows()->index(0, 0));
        const auto open = nextSent<TCBWork>(*m_server, skWorkInfo);
        QVERIFY(open);
        QCOMPARE(open->Workid, 8);
    }
};

QTEST_MAIN(TestDiaryWindows)
#include "tst_diarywindows.moc"
