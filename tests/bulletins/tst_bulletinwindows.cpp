// The bulletin window, strip and query against the scripted server: a new
// bulletin with its audience, receivers, reminder and validity, the
// publisher's and everybody else's view, the long text, the strip with its
// reminder on a virtual clock, the query and its result windows.
#include "../workitems/shellfixture.h"

#include "bulletins/bulletinscontroller.h"
#include "bulletins/tfboard.h"
#include "bulletins/tfboardquerycon.h"
#include "directory/contacttreeview.h"
#include "directory/trees/treemodel.h"
#include "protocol/daynumber.h"
#include "reports/reportrules.h"
#include "workitems/bytememo.h"
#include "workitems/linklabel.h"
#include "workitems/resultwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>

using namespace tavik;
using namespace tavik::ui;
using tavik::test::nextSent;

namespace {

// Same record builder as in the rules test, but with "wang" as the publisher, so it differs from
// the logged-in user "zhang".
TCBBoardSub sub(qint32 id, const QString &title, QDateTime hint)
{
    TCBBoardSub b;
    b.id = id;
    b.Title = title;
    b.HintDate = daynumber::fromDateTime(hint);
    b.FromName = QStringLiteral("wang");
    b.WhoName = QStringLiteral("李四");
    return b;
}

// Gives n picks with ids 101 to 100+n and names 人1 to 人n, in that order.
QList<TSelUserForm::Pick> persons(int n)
{
    QList<TSelUserForm::Pick> out;
    for (int i = 1; i <= n; ++i)
        out.append({100 + i, QStringLiteral("人%1").arg(i)});
    return out;
}

} // namespace

// The fixture supplies the client, its window, the scripted server and the bulletins controller;
// start() in init builds them fresh for every test function, and stop() in cleanup tears them
// down.
class TestBulletinWindows : public QObject, test::ItemWindowsFixture<BulletinsController>
{
    Q_OBJECT
private Q_SLOTS:
    void init() { QVERIFY(start()); }
    void cleanup() { stop(); }

    void menuItemsFollowTheRight_data()
    {
        // The bulletin right passed as the third argument of logIn.
        QTest::addColumn<int>("board");
        QTest::newRow("may publish") << 1;
        QTest::newRow("may not") << 0;
    }
    // Before login the send command is disabled and the strip hidden. After login both commands
    // follow the right, the strip shows and the reminder timer runs every 60000 ms. Logout
    // disables the send command and hides the strip again.
    void menuItemsFollowTheRight()
    {
        QFETCH(int, board);
        const TFMain::Commands &m = m_client->window.commands();
        QVERIFY(!m.MBoardSend->isEnabled());
        QVERIFY(!m_client->window.bulletinStrip()->isVisibleTo(&m_client->window));
        QVERIFY(m_client->logIn(*m_server, 0, board));
        QCOMPARE(m.MBoardSend->isEnabled(), board > 0);
        QCOMPARE(m.MBoardQuery->isEnabled(), board > 0);
        QVERIFY(m_client->window.bulletinStrip()->isVisibleTo(&m_client->window));
        QVERIFY(m_items->reminderTimer().isActive());
        QCOMPARE(m_items->reminderTimer().interval(), 60000);
        // The popup's entries are refreshed when it is about to show, so the signal is emitted by
        // hand before they are read.
        Q_EMIT m_items->popupMenu()->aboutToShow();
        QCOMPARE(m_items->popupMenu()->actions()[0]->isEnabled(), board > 0);
        QCOMPARE(m_items->popupMenu()->actions()[1]->isEnabled(), board > 0);
        m_client->session.ClientLogout();
        QVERIFY(!m.MBoardSend->isEnabled());
        QVERIFY(!m_client->window.bulletinStrip()->isVisibleTo(&m_client->window));
    }

    void newBulletin()
    {
        QVERIFY(m_client->logIn(*m_server, 0, 1));
        QList<std::pair<int, int>> asked; // role, type
        // The picker stub records each role and type it is asked for. Type 3 (departments) returns
        // one department; any other type returns 17 persons, one more than the limit.
        m_items->setPicker(
            [&asked](QWidget *, int role, int type) -> std::optional<QList<TSelUserForm::Pick>> {
                asked.append({role, type});
                return type == 3 ? QList<TSelUserForm::Pick>{{2, QStringLiteral("销售部")}} : persons(17);
            });
        TFBoard *w = m_items->openNew(false);
        // The defaults: everybody, reminder at 00:00:00 today, 7 days, no weekday.
        QVERIFY(w->audienceButton(0)->isChecked());
        QVERIFY(!w->receiversButton()->isEnabled());
        QCOMPARE(w->hintDate()->date(), QDate::currentDate());
        QCOMPARE(w->stTime()->text(), QStringLiteral("00:00:00"));
        QCOMPARE(w->theDay()->value(), 7);
        QCOMPARE(w->theWeek()->currentIndex(), -1);
        // The first new window carries IDC -1, and the second one below carries -2.
        QCOMPARE(w->CBBoard().IDC, -1);
        QVERIFY(!w->deleteButton()->isHidden());

        // Persons: 17 ticked, 16 taken with one message.
        w->audienceButton(1)->click();
        QVERIFY(w->receiversButton()->isEnabled());
        w->receiversButton()->click();
        QCOMPARE(asked.last(), std::make_pair(1, 1)); // role SendID, type persons
        // Too many picks give exactly one message, and ToList keeps the ids of the first 16
        // persons.
        QCOMPARE(m_client->messages, QStringList{QStringLiteral("提示: 不能起过16个")});
        QCOMPARE(w->CBBoard().ToList,
                 QStringLiteral(",101,102,103,104,105,106,107,108,109,110,111,112,113,114,115,116,"));
        QVERIFY(w->receivers()->text().startsWith(QStringLiteral("人1,人2,")));
        // The person responsible.
        w->selectButton()->click();
        QCOMPARE(w->toObj()->text(), QStringLiteral("人1"));
        // Back to everybody: the list stays.
        w->audienceButton(0)->click();
        QVERIFY(!w->receiversButton()->isEnabled());

        // An empty title and a title of blanks are both refused with the same message.
        w->OKClick();
        QCOMPARE(m_client->messages.last(), QStringLiteral("提示: 标题不能为空!!"));
        w->titleEdit()->setText(QStringLiteral("  "));
        w->OKClick();
        QCOMPARE(m_client->messages.last(), QStringLiteral("提示: 标题不能为空!!"));
        w->titleEdit()->setText(QStringLiteral("开会(重要)"));
        w->stTime()->setText(QStringLiteral("09:30:00"));
        w->theWeek()->setCurrentIndex(2);
        w->theDay()->setValue(30);
        w->content()->insertPlainText(QStringLiteral("下午开会"));
        w->OKClick();
        // The content goes out first as a long-text record of TypeID 3 with id -1 and PID 0, and
        // the bulletin message follows it.
        const auto text = nextSent<TCBText>(*m_server, skUpdateText);
        QVERIFY(text);
        QCOMPARE(text->TypeID, 3);
        QCOMPARE(text->id, -1);
        QCOMPARE(text->PID, 0);
        const auto sent = nextSent<TCBBoardMSG>(*m_server, skSendBoardMsg);
        QVERIFY(sent);
        // TypeID 0 matches the everybody audience chosen last. FromID 7 and the name zhang belong
        // to the fixture's logged-in user.
        QCOMPARE(sent->TypeID, 0);
        QCOMPARE(sent->ToList, w->CBBoard().ToList);
        QCOMPARE(sent->Title, QStringLiteral("开会(重要)"));
        QCOMPARE(sent->FromID, 7);
        QCOMPARE(sent->FromName, QStringLiteral("zhang"));
        QCOMPARE(sent->WhoName, QStringLiteral("人1"));
        QCOMPARE(sent->theWeek, 2);
        QCOMPARE(sent->theDay, 30);
        QCOMPARE(sent->IDC, -1);
        QCOMPARE(sent->Content, QStringLiteral("下午开会"));
        // Length counts two bytes per character here: 下午开会 has 4 characters, so Length is 8.
        QCOMPARE(sent->Length, 8);
        // The hint is the date edit (today) combined with the 09:30:00 typed into the time field.
        QCOMPARE(daynumber::toDateTime(sent->HintDate), QDateTime(QDate::currentDate(), QTime(9, 30)));

        // Departments.
        TFBoard *d = m_items->openNew(false);
        QCOMPARE(d->CBBoard().IDC, -2);
        d->audienceButton(3)->click();
        d->receiversButton()->click();
        // Audience 3 asks the picker for departments, and the one department gives ToList ",2,".
        QCOMPARE(asked.last(), std::make_pair(1, 3));
        QCOMPARE(d->CBBoard().ToList, QStringLiteral(",2,"));
        QCOMPARE(d->receivers()->text(), QStringLiteral("销售部"));
    }

    void existingBulletin_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("publisher");
        // FromID 7 equals the logged-in user's id, so that row sees the publisher's view.
        QTest::newRow("publisher") << 7 << true;
        QTest::newRow("someone else") << 9 << false;
    }
    void existingBulletin()
    {
        QFETCH(int, from);
        QFETCH(bool, publisher);
        QVERIFY(m_client->logIn(*m_server, 0, 1));
        QSignalSpy opened(m_items.get(), &BulletinsController::windowOpened);
        TCBBoardMSG r;
        r.id = 55;
        r.FromID = from;
        r.IDC = 900;
        r.TypeID = 3;
        r.ToList = QStringLiteral(",2,");
        r.Title = QStringLiteral("通知");
        // The Content in this record is not shown. The window stays empty until the long text
        // arrives, and asks for it by its IDC through skTextInfo with IDList "900".
        r.Content = QStringLiteral("不显示的记录内容");
        r.WhoName = QStringLiteral("李四");
        r.HintDate = daynumber::fromDateTime(QDateTime(QDate(2006, 8, 5), QTime(9, 0)));
        r.theWeek = 3;
        r.theDay = 12;
        r.TrueFileName = QStringLiteral("<b>a</b>.doc"); // the publisher's markup stays text
        r.FileName = QStringLiteral("p2006");
        m_server->send(skBoardInfo, r);
        QVERIFY(opened.wait());
        TFBoard *w = opened.first().first().value<TFBoard *>();
        const auto ask = nextSent<TCBTextList>(*m_server, skTextInfo);
        QVERIFY(ask);
        QCOMPARE(ask->IDList, QStringLiteral("900"));
        QCOMPARE(w->content()->text(), QString());
        // TypeID 3 ticks audience button 3, and the 09:00 hint fills the time field as 09:00:00.
        QVERIFY(w->audienceButton(3)->isChecked());
        QCOMPARE(w->stTime()->text(), QStringLiteral("09:00:00"));
        QCOMPARE(w->theWeek()->currentIndex(), 3);
        QCOMPARE(w->theDay()->value(), 12);
        QCOMPARE(w->toObj()->text(), QStringLiteral("李四"));
        // The attachment link shows the true file name as plain text, so its markup appears
        // literally.
        QCOMPARE(w->attachmentLink()->text(), QStringLiteral("<b>a</b>.doc"));
        QCOMPARE(w->attachmentLink()->textFormat(), Qt::PlainText);
        // The editing, attachment, verify and receivers controls are shown only to the publisher
        // and hidden from everyone else.
        for (QWidget *c : std::initializer_list<QWidget *>{
                 w->okButton(), w->deleteButton(), w->attachButton(), w->verifyButton(), w->receiversLabel(),
                 w->receivers(), w->receiversButton()})
            QCOMPARE(!c->isHidden(), publisher);
        // The long-text reply for IDC 900 fills the content box.
        m_server->send(skUpdateText, reports::longText(900, 9, 3, 55, QStringLiteral("完整内容")));
        QTRY_COMPARE(w->content()->text(), QStringLiteral("完整内容"));
        // Either viewer may download the attachment; a click starts exactly one download.
        w->attachmentLink()->clicked();
        QCOMPARE(m_client->attachments.downloaded.size(), 1);
        if (publisher) {
            w->deleteButton()->click();
            // The delete request carries the bulletin id and TypeID 0, even though the received
            // record had TypeID 3.
            const auto del = nextSent<TCBBoardMSG>(*m_server, skDelBoard);
            QVERIFY(del);
            QCOMPARE(del->id, 55);
            QCOMPARE(del->TypeID, 0);
        }
    }

    // Two windows on one bulletin: the long text reaches both, and only them.
    void longTextReachesEveryWindowOfTheBulletin()
    {
        QVERIFY(m_client->logIn(*m_server, 0, 1));
        QSignalSpy opened(m_items.get(), &BulletinsController::windowOpened);
        TCBBoardMSG r;
        r.id = 55;
        r.FromID = 7;
        r.IDC = 900;
        r.Title = QStringLiteral("通知");
        r.Content = QStringLiteral("预览");
        m_server->send(skBoardInfo, r);
        // The same record sent twice opens two windows on bulletin 55; a third window opens on 56
        // with IDC 901.
        m_server->send(skBoardInfo, r);
        TCBBoardMSG other = r;
        other.id = 56;
        other.IDC = 901;
        m_server->send(skBoardInfo, other);
        QTRY_COMPARE(opened.size(), 3);
        const QString full = QString(300, u'汉'); // 600 bytes
        for (int i = 0; i < 2; ++i)
            m_server->send(skUpdateText, reports::longText(900, 7, 3, 55, full));
        const QList<TFBoard *> windows = m_items->openWindows();
        QCOMPARE(windows.size(), 3);
        for (TFBoard *w : windows) {
            if (w->CBBoard().id == 55)
                QTRY_COMPARE(w->content()->text(), full);
        }
        other.id = 57;
        // The server sends in order, so once the window for 57 opens, both texts have been
        // handled, and the empty content of 56's window shows they did not reach it.
        m_server->send(skBoardInfo, other); // a marker: the texts came before it
        QTRY_COMPARE(opened.size(), 4);
        for (TFBoard *w : windows) {
            if (w->CBBoard().id == 56)
                QCOMPARE(w->content()->text(), QString());
        }
    }

    // A new item does not keep an attachment whose upload failed.
    void failedUploadIsDropped()
    {
        QVERIFY(m_client->logIn(*m_server, 0, 1));
        TFBoard *w = m_items->openNew(false);
        auto &att = m_client->attachments;
        att.nextUpload = Attachment{QStringLiteral("新.doc"), QStringLiteral("p20070101"), 12};
        // While the attachment service is busy, the upload stays pending, yet the link already
        // shows the new name.
        att.setBusy(true);
        w->attachButton()->click();
        QCOMPARE(w->attachmentLink()->text(), QStringLiteral("新.doc"));
        // A failed finish for that stored name resets the link to 无 and clears the name, stored
        // name and size of the record.
        Q_EMIT att.uploadFinished(QStringLiteral("p20070101"), false);
        att.setBusy(false);
        QCOMPARE(w->attachmentLink()->text(), QStringLiteral("无"));
        QCOMPARE(w->CBBoard().TrueFileName, QString());
        QCOMPARE(w->CBBoard().FileName, QString());
        QCOMPARE(w->CBBoard().FileSize, 0);
    }

    void stripAndReminder()
    {
        QDateTime now(QDate(2006, 8, 4), QTime(8, 0));
        // The controller reads the time from this clock, so moving `now` steers every reminder
        // check below.
        m_items->setClock([&now] { return now; });
        QVERIFY(m_client->logIn(*m_server, 0, 1));
        TreeModel *strip = m_items->strip();
        // Id 1 arrives twice and becomes two rows; the strip does not merge them.
        m_server->send(skBoardMSG,
                       sub(1, QStringLiteral("会(议"), QDateTime(QDate(2006, 8, 5), QTime(9, 0))));
        m_server->send(skBoardMSG, sub(2, QStringLiteral("午夜"), QDateTime(QDate(2006, 8, 5), QTime(0, 0))));
        m_server->send(skBoardMSG,
                       sub(1, QStringLiteral("会(议"), QDateTime(QDate(2006, 8, 5), QTime(9, 0))));
        QTRY_COMPARE(strip->rowCount(), 3);
        // The midnight bulletin's row shows the date only.
        QCOMPARE(strip->root()->children[1]->text,
                 QStringLiteral("午夜(2006-08-05 发布人:wang 责任人:李四)"));
        // At 08:00 nothing is due yet.
        m_items->tBoardTimer();
        QVERIFY(m_client->alert.calls.isEmpty());
        now = QDateTime(QDate(2006, 8, 4), QTime(9, 0, 30));
        m_items->tBoardTimer();
        // At 09:00:30 both copies of id 1 alert once each, and the midnight one stays silent.
        QCOMPARE(m_client->alert.calls.size(), 2); // the same bulletin twice, each once
        const auto &call = m_client->alert.calls.first();
        // Strip alerts use the title 公告, kind mkInfo and plan id 0.
        QCOMPARE(call.title, QStringLiteral("公告"));
        QCOMPARE(call.info, QStringLiteral("会(议(2006-08-05 09:00:00 发布人:wang 责任人:李四)"));
        QCOMPARE(call.kind, mkInfo);
        QCOMPARE(call.planId, 0);
        now = QDateTime(QDate(2006, 8, 4), QTime(23, 59, 59));
        // At 23:59:59 nothing new is raised: the copies are already alerted, and a 00:00 hint is
        // never due.
        m_items->tBoardTimer();
        QCOMPARE(m_client->alert.calls.size(), 2);

        // Opening: a double click asks for the bulletin; an empty list sends nothing.
        ContactTreeView *view = m_items->stripView();
        // Row 1 is the midnight bulletin, so the double click asks the server for id 2.
        view->setCurrentIndex(strip->index(1, 0));
        Q_EMIT view->doubleClicked(view->currentIndex());
        const auto ask = nextSent<TCBBoardSub>(*m_server, skBoardInfo);
        QVERIFY(ask);
        QCOMPARE(ask->id, 2);
        TCBBoardMSG gone;
        gone.id = 1;
        // A delete for id 1 removes one of its two rows, leaving id 2 first.
        m_server->send(skDelBoard, gone);
        QTRY_COMPARE(strip->rowCount(), 2);
        QCOMPARE(strip->root()->children[0]->itemId, 2);
        m_client->session.ClientLogout();
        // Logout empties the strip.
        QCOMPARE(strip->rowCount(), 0);
        view->setCurrentIndex({});
        // A double click with no row selected sends nothing, so the total of skBoardInfo requests
        // stays at the one sent above.
        Q_EMIT view->doubleClicked(QModelIndex());
        QCOMPARE(m_server->count(skBoardInfo), 1);
    }

    void queryAndResults()
    {
        QVERIFY(m_client->logIn(*m_server, 0, 1));
        {
            // The dialog lives in its own block, so it is destroyed right after the query is sent.
            // Its default who field is a single blank.
            TFBoardQueryCon q(m_client->session);
            QCOMPARE(q.who()->text(), QStringLiteral(" "));
            q.QueryClick();
        }
        const auto query = nextSent<TCBBoardCon>(*m_server, skBoardCon);
        QVERIFY(query);
        // No date range by default, and the blank fields go out empty.
        QCOMPARE(query->BeginDate1, -1.0);
        QCOMPARE(query->WhoName, QString());
        QCOMPARE(query->FromName, QString());
        QCOMPARE(query->Title, QString());

        QSignalSpy results(m_items.get(), &BulletinsController::resultOpened);
        const QDateTime hint(QDate(2006, 8, 5), QTime(9, 0));
        for (int i = 1; i <= 2; ++i) {
            TCBSendQuryBoard a;
            // Results arrive as numbered records, Current of Count; the result window collects
            // both.
            a.Current = i;
            a.Count = 2;
            a.CBBoardSub = sub(i, QStringLiteral("公告%1").arg(i), hint.addDays(-i));
            m_server->send(skQueryBoard, a);
        }
        QVERIFY(results.wait());
        ResultWindow *w = results.first().first().value<ResultWindow *>();
        QCOMPARE(w->windowTitle(), QStringLiteral("FBoardPrint"));
        QCOMPARE(w->rows()->rowCount(), 2);
        // Rows keep their arrival order, and the hint date of record i is moved back i days, so
        // row 0 shows 2006-08-04.
        QCOMPARE(w->rows()->idAt(0), 1); // arrival order
        QCOMPARE(w->rows()->rows()[0], (QStringList{QStringLiteral("2006-08-04"), QStringLiteral("李四"),
                                                    QStringLiteral("wang"), QStringLiteral("公告1")}));
        w->exportButton()->click();
        // Export hands the rows over with the title 公告查询.
        QCOMPARE(m_client->exporter.lists.last().title, QStringLiteral("公告查询"));
        w->table()->selectRow(1);
        // Double-clicking the second row asks the server for bulletin 2.
        Q_EMIT w->table()->doubleClicked(w->rows()->index(1, 0));
        const auto ask = nextSent<TCBBoardSub>(*m_server, skBoardInfo);
        QVERIFY(ask);
        QCOMPARE(ask->id, 2);
    }
};

// A full application is needed, because these tests open windows and menus.
QTEST_MAIN(TestBulletinWindows)
#include "tst_bulletinwindows.moc"
