// The report window, tree and query against the scripted server: what goes
// out for a new report, a review and a deletion, the long text both ways,
// the tree's packets and double clicks, and result windows that keep their
// own rows.
#include "../workitems/shellfixture.h"

#include "directory/contacttreeview.h"
#include "protocol/daynumber.h"
#include "protocol/gbk.h"
#include "reports/reportscontroller.h"
#include "reports/tflog.h"
#include "reports/tfquerylog.h"
#include "session/queryresults.h"
#include "workitems/bytememo.h"
#include "workitems/linklabel.h"
#include "workitems/resultwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTextCursor>

using namespace tavik;
using namespace tavik::ui;
using tavik::test::nextSent;

namespace {

// Builds a saved report whose long text has id 1207 and whose recipient is 9; author 7 gets the
// name "zhang", which is also the logged-in user's name in these tests, so 7 means the user's own
// report. Length is the preview's GBK byte length.
TCBLog existing(qint32 id, qint32 author, int typeId = 1, int inte = 0)
{
    TCBLog r;
    r.Logid = id;
    r.UserID = author;
    r.UserName = author == 7 ? QStringLiteral("zhang") : QStringLiteral("li");
    r.Title = QStringLiteral("W-200631");
    r.Content = QStringLiteral("本周工作");
    r.Length = gbk::byteLength(r.Content);
    r.IDC = 1207;
    r.TypeID = typeId;
    r.Inte = inte;
    r.ToID = 9;
    r.LogDate = daynumber::fromDate(QDate::currentDate());
    return r;
}

void typeInto(ByteMemo *memo, const QString &text)
{
    // As typed or pasted by the user: the change counts, the limit applies.
    memo->insertPlainText(text);
}

} // namespace

// Each test starts the client and the scripted server in init and stops them in cleanup, so no
// state crosses tests.
class TestReportWindows : public QObject, test::ItemWindowsFixture<ReportsController>
{
    Q_OBJECT
private Q_SLOTS:
    void init() { QVERIFY(start()); }
    void cleanup() { stop(); }

    // The two menu commands follow the session; the popup sets its actions' state only on
    // aboutToShow, so the signal is emitted before each check.
    void menuItemsFollowTheLogin()
    {
        const TFMain::Commands &m = m_client->window.commands();
        QVERIFY(!m.MLogSend->isEnabled());
        QVERIFY(!m.MLogQuery->isEnabled());
        QVERIFY(m_client->logIn(*m_server));
        QVERIFY(m.MLogSend->isEnabled());
        QVERIFY(m.MLogQuery->isEnabled());
        QMenu *popup = m_items->popupMenu();
        Q_EMIT popup->aboutToShow();
        QVERIFY(popup->actions()[0]->isEnabled());
        QVERIFY(popup->actions()[1]->isEnabled());
        m_client->session.ClientLogout();
        QVERIFY(!m.MLogSend->isEnabled());
        QVERIFY(!m.MLogQuery->isEnabled());
        Q_EMIT popup->aboutToShow();
        QVERIFY(!popup->actions()[0]->isEnabled());
    }

    // Each new report window gets the next negative IDC (-1, then -2) until it is saved. The title
    // follows the chosen period and date, delete is hidden, and the recipient picker stays
    // disabled until "any recipient" is chosen.
    void newReportTitlesAndSending()
    {
        QVERIFY(m_client->logIn(*m_server));
        TFLog *w = m_items->openNew(false);
        QCOMPARE(w->CBLog().IDC, -1);
        QCOMPARE(m_items->openNew(false)->CBLog().IDC, -2); // a second new report
        const QDate today = QDate::currentDate();
        QCOMPARE(w->titleEdit()->text(), reports::periodTitle(reports::pDay, today));
        QVERIFY(w->periodButton(reports::pDay)->isChecked());
        QVERIFY(w->deleteButton()->isHidden());
        QVERIFY(!w->selectButton()->isEnabled());
        w->periodButton(reports::pWeek)->click();
        QCOMPARE(w->titleEdit()->text(), reports::periodTitle(reports::pWeek, today));
        w->logDate()->setDate(QDate(2007, 12, 31));
        QCOMPARE(w->titleEdit()->text(), QStringLiteral("W-200701"));

        // The recipient: any, chosen in the picker; back to the default keeps ToID.
        m_items->setPicker([](QWidget *, int role, int type) -> std::optional<QList<TSelUserForm::Pick>> {
            if (role != 3 || type != 0)
                return std::nullopt;
            return QList<TSelUserForm::Pick>{{9, QStringLiteral("王五")}, {5, QStringLiteral("李四")}};
        });
        TFLog *w2 = m_items->openNew(false);
        w2->anyRecipient()->click();
        QVERIFY(w2->selectButton()->isEnabled());
        w2->selectButton()->click();
        QCOMPARE(w2->toObj()->text(), QStringLiteral("王五"));
        w2->defaultSuperior()->click();
        QCOMPARE(w2->CBLog().ToID, 9);
        QVERIFY(!w2->CBLog().seltype);

        // Empty title, then a transfer running: nothing goes out.
        w->titleEdit()->clear();
        w->OKClick();
        QCOMPARE(m_client->messages.last(), QStringLiteral("提示: 请输入主题!!"));
        w->titleEdit()->setText(QStringLiteral("W-200701"));
        m_client->attachments.setBusy(true);
        w->OKClick();
        QCOMPARE(m_client->messages.last(), QStringLiteral("提示: 正在上传中，请稍后..."));
        m_client->attachments.setBusy(false);
        QCOMPARE(m_server->count(skLog), 0);

        // An attachment, a long content: the text goes first, then the report.
        m_client->attachments.nextUpload =
            Attachment{QStringLiteral("a.txt"), QStringLiteral("p20070101"), 12};
        w->attachButton()->click();
        QCOMPARE(m_client->attachments.uploads.size(), 1);
        const QString content = QString(300, QChar(u'字'));
        typeInto(w->content(), content);
        QCOMPARE(w->content()->text().size(), 300);
        w->OKClick();
        const auto text = nextSent<TCBText>(*m_server, skUpdateText);
        QVERIFY(text);
        QCOMPARE(text->id, -1);
        QCOMPARE(text->TypeID, 2);
        QCOMPARE(text->PID, 0);
        QCOMPARE(text->Length, 600);
        QCOMPARE(text->fromID, 7);
        const auto log = nextSent<TCBLog>(*m_server, skLog);
        QVERIFY(log);
        QCOMPARE(log->IDC, -1);
        QCOMPARE(log->Title, QStringLiteral("W-200701"));
        QCOMPARE(log->TypeID, 1);
        QCOMPARE(log->Length, 600);
        QCOMPARE(gbk::byteLength(log->Content), 254); // 255 bytes cut on a character boundary
        QCOMPARE(log->UserID, 7);
        QCOMPARE(log->UserName, QStringLiteral("zhang"));
        QCOMPARE(log->DeptID, 2);
        QCOMPARE(log->TrueFileName, QStringLiteral("a.txt"));
        QCOMPARE(log->FileName, QStringLiteral("p20070101"));
        QCOMPARE(log->FileSize, 12);
        QCOMPARE(daynumber::toDate(log->LogDate), QDate(2007, 12, 31));
        // Once the report is sent, the window is no longer among the open ones.
        const QList<TFLog *> open = m_items->openWindows();
        QVERIFY(!open.contains(w));
    }

    // The memo's limit is 1800 bytes, so one of the 1801 typed bytes is refused and the stored
    // text carries exactly 1800.
    void contentStopsAt1800Bytes()
    {
        QVERIFY(m_client->logIn(*m_server));
        TFLog *w = m_items->openNew(false);
        typeInto(w->content(), QString(1801, QLatin1Char('x')));
        QCOMPARE(w->content()->text().size(), 1800);
        w->OKClick();
        const auto text = nextSent<TCBText>(*m_server, skUpdateText);
        QVERIFY(text);
        QCOMPARE(text->Length, 1800);
        QCOMPARE(text->Content, QByteArray(1800, 'x'));
    }

    // A full memo refuses what does not fit: the end of what was just typed
    // or pasted is cut (never inside a double-byte character), never the text
    // already there, the cursor stays at the end of what came in, and one undo
    // and redo each step over the cut.
    void aFullMemoCutsOnlyTheInput_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("after");
        // The memo takes 10 bytes. Typing into a full memo keeps nothing; a 4-byte paste into 8
        // bytes keeps "12"; 13 pasted bytes keep 10. With 7 bytes there is room for 3, so only the
        // first two-byte character fits.
        QTest::newRow("typing at the start of a full memo")
            << QStringLiteral("abcdefghij") << 0 << QStringLiteral("xy") << true
            << QStringLiteral("abcdefghij");
        QTest::newRow("paste in the middle") << QStringLiteral("abcdefgh") << 4 << QStringLiteral("1234")
                                             << false << QStringLiteral("abcd12efgh");
        QTest::newRow("paste over the limit")
            << QString() << 0 << QStringLiteral("1234567890abc") << false << QStringLiteral("1234567890");
        QTest::newRow("cut inside a double-byte character")
            << QStringLiteral("abcdefg") << 2 << QStringLiteral("字字") << false
            << QStringLiteral("ab字cdefg");
    }
    void aFullMemoCutsOnlyTheInput()
    {
        QFETCH(QString, before);
        QFETCH(int, at);
        QFETCH(QString, input);
        QFETCH(bool, typed);
        QFETCH(QString, after);
        ByteMemo memo(10);
        memo.setText(before);
        QTextCursor c = memo.textCursor();
        c.setPosition(at);
        memo.setTextCursor(c);
        if (typed)
            QTest::keyClicks(&memo, input);
        else
            typeInto(&memo, input);
        QCOMPARE(memo.text(), after);
        // The cursor ends after the kept part of the input: in the middle-paste case at 4 + 2 = 6,
        // and at 0 when nothing was kept, while changed() is true even then.
        QCOMPARE(memo.textCursor().position(), at + after.size() - before.size());
        QVERIFY(memo.changed());
        memo.undo(); // back to before the input, never to the input uncut
        QCOMPARE(memo.text(), before);
        memo.redo();
        QCOMPARE(memo.text(), after);
    }

    // Login 7 is the author. An unscored author edits; once scored only the title locks and every
    // button hides. Level 3 reviews both others' reports and its own, with the score box enabled,
    // while level 1 only reads another's report.
    void existingReportByModes_data()
    {
        QTest::addColumn<int>("myLevel");
        QTest::addColumn<int>("author");
        QTest::addColumn<int>("inte");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("del");
        QTest::addColumn<bool>("titleReadOnly");
        QTest::addColumn<bool>("scoreEnabled");
        QTest::newRow("author") << 0 << 7 << 0 << true << true << false << false;
        QTest::newRow("author, scored") << 0 << 7 << 80 << false << false << true << false;
        QTest::newRow("leader") << 3 << 5 << 0 << true << true << true << true;
        QTest::newRow("leader's own, scored") << 3 << 7 << 80 << true << false << true << true;
        QTest::newRow("other") << 1 << 5 << 0 << false << false << true << true;
    }
    void existingReportByModes()
    {
        QFETCH(int, myLevel);
        QFETCH(int, author);
        QFETCH(int, inte);
        QVERIFY(m_client->logIn(*m_server, myLevel));
        // The server pushes skLogInfo unasked; the controller opens a window and at once asks
        // skTextInfo with the IDC as decimal text.
        QSignalSpy opened(m_items.get(), &ReportsController::windowOpened);
        m_server->send(skLogInfo, existing(41, author, 1, inte));
        QVERIFY(opened.wait());
        TFLog *w = opened.first().first().value<TFLog *>();
        const auto ask = nextSent<TCBTextList>(*m_server, skTextInfo);
        QVERIFY(ask);
        QCOMPARE(ask->IDList, QStringLiteral("1207"));
        QCOMPARE(w->windowTitle(),
                 (author == 7 ? QStringLiteral("zhang") : QStringLiteral("li")) + QStringLiteral("工作报告"));
        QVERIFY(w->defaultSuperior()->isHidden());
        QCOMPARE(w->toObj()->text(), QStringLiteral("王五"));
        QTEST(!w->okButton()->isHidden(), "ok");
        QTEST(!w->deleteButton()->isHidden(), "del");
        QTEST(w->titleEdit()->isReadOnly(), "titleReadOnly");
        QTEST(w->inte()->isEnabled(), "scoreEnabled");
        QCOMPARE(w->content()->text(), QStringLiteral("本周工作"));

        // The long text comes in for this report only.
        TCBText t = reports::longText(1207, 5, 2, 41, QStringLiteral("完整的本周工作"));
        m_server->send(skUpdateText, t);
        QTRY_COMPARE(w->content()->text(), QStringLiteral("完整的本周工作"));
        t = reports::longText(1207, 5, 2, 42, QStringLiteral("别的报告"));
        t.Seq = 2;
        t.PID = 41;
        m_server->send(skUpdateText, t);
        t.Seq = 1;
        t.PID = 42;
        m_server->send(skUpdateText, t);
        // Packets are handled in order, so once this report's window opens, both texts have
        // already been dealt with.
        m_server->send(skLogInfo, existing(43, author)); // a marker: both texts came before it
        QVERIFY(opened.wait());
        QCOMPARE(w->content()->text(), QStringLiteral("完整的本周工作"));
    }

    // Two windows on one report each asked for its long text: each answer
    // reaches both (and no window of another report), so neither keeps the
    // 255-byte preview that an edit would then store as the whole text.
    void longTextReachesEveryWindowOfTheReport()
    {
        // Two windows on report 41 and one on report 43, whose text id is 1208; one answer arrives
        // for each window on 41.
        QVERIFY(m_client->logIn(*m_server, 1));
        QSignalSpy opened(m_items.get(), &ReportsController::windowOpened);
        m_server->send(skLogInfo, existing(41, 7));
        m_server->send(skLogInfo, existing(41, 7));
        TCBLog other = existing(43, 7);
        other.IDC = 1208;
        m_server->send(skLogInfo, other);
        QTRY_COMPARE(opened.size(), 3);
        // Three hundred two-byte characters are 600 bytes, longer than the 255-byte preview, so a
        // window that kept the preview would show different text.
        const QString full = QString(300, u'汉'); // 600 bytes, past any preview
        for (int i = 0; i < 2; ++i)
            m_server->send(skUpdateText, reports::longText(1207, 7, 2, 41, full));
        const QList<TFLog *> windows = m_items->openWindows();
        QCOMPARE(windows.size(), 3);
        for (TFLog *w : windows) {
            if (w->CBLog().Logid == 41)
                QTRY_COMPARE(w->content()->text(), full);
        }
        m_server->send(skLogInfo, existing(44, 7)); // a marker: the texts came before it
        QTRY_COMPARE(opened.size(), 4);
        for (TFLog *w : windows) {
            if (w->CBLog().Logid == 43)
                QCOMPARE(w->content()->text(), QStringLiteral("本周工作"));
        }
    }

    // A replacement attachment whose upload failed is dropped: the report
    // keeps the one it had; a whole upload replaces it.
    void failedUploadKeepsTheOldAttachment()
    {
        QVERIFY(m_client->logIn(*m_server, 1));
        QSignalSpy opened(m_items.get(), &ReportsController::windowOpened);
        TCBLog r = existing(41, 7);
        r.TrueFileName = QStringLiteral("旧.doc");
        r.FileName = QStringLiteral("p20060101");
        r.FileSize = 10;
        m_server->send(skLogInfo, r);
        QVERIFY(opened.wait());
        TFLog *w = opened.first().first().value<TFLog *>();
        QCOMPARE(w->attachmentLink()->text(), QStringLiteral("旧.doc"));
        auto &att = m_client->attachments;
        // The first pass fails the upload and the second completes it; while the upload runs, the
        // link already shows the new name.
        for (const bool ok : {false, true}) {
            const Attachment file{QStringLiteral("新.doc"), QStringLiteral("p20070101"), 12};
            att.nextUpload = file;
            att.setBusy(true);
            w->attachButton()->click();
            QCOMPARE(w->attachmentLink()->text(), file.TrueFileName);
            Q_EMIT att.uploadFinished(file.FileName, ok);
            att.setBusy(false);
            // After a failure the link and the record's three attachment fields go back to the
            // loaded ones; after success they hold the new file.
            const Attachment now = ok ? file : Attachment{r.TrueFileName, r.FileName, r.FileSize};
            QCOMPARE(w->attachmentLink()->text(), now.TrueFileName);
            QCOMPARE(w->CBLog().TrueFileName, now.TrueFileName);
            QCOMPARE(w->CBLog().FileName, now.FileName);
            QCOMPARE(w->CBLog().FileSize, now.FileSize);
        }
    }

    void leaderReviews()
    {
        QVERIFY(m_client->logIn(*m_server, 3));
        QSignalSpy opened(m_items.get(), &ReportsController::windowOpened);
        m_server->send(skLogInfo, existing(41, 5));
        QVERIFY(opened.wait());
        TFLog *w = opened.first().first().value<TFLog *>();
        // A letter in the score box becomes "0"; no comment and score 0 are refused.
        w->inte()->setText(QStringLiteral("8a"));
        w->InteExit();
        QCOMPARE(w->inte()->text(), QStringLiteral("0"));
        QCOMPARE(m_client->messages.last(), QStringLiteral("提示: 请输入数字"));
        // OK needs both a comment and a non-zero score, and each refusal leaves the button
        // enabled, so the reviewer can retry.
        w->OKClick();
        QCOMPARE(m_client->messages.last(), QStringLiteral("提示: 请点评内容和分数!"));
        QVERIFY(w->okButton()->isEnabled());
        w->reText()->setText(QStringLiteral("很好"));
        w->OKClick();
        QCOMPARE(m_client->messages.last(), QStringLiteral("提示: 请点评内容和分数!"));
        w->inte()->setText(QStringLiteral("90"));
        w->OKClick();
        // A review goes out as skUpdateLog, with the reviewer's name in SayName and the author's
        // UserID unchanged; no new report is sent.
        const auto review = nextSent<TCBLog>(*m_server, skUpdateLog);
        QVERIFY(review);
        QCOMPARE(review->Logid, 41);
        QCOMPARE(review->ReText, QStringLiteral("很好"));
        QCOMPARE(review->Inte, 90);
        QCOMPARE(review->SayName, QStringLiteral("zhang"));
        QCOMPARE(review->UserID, 5); // the author stays the author
        QCOMPARE(m_server->count(skLog), 0);
    }

    void authorDeletesAndExports()
    {
        QVERIFY(m_client->logIn(*m_server));
        QSignalSpy opened(m_items.get(), &ReportsController::windowOpened);
        TCBLog r = existing(41, 7);
        r.ReText = QStringLiteral("意见");
        r.SayName = QStringLiteral("wang");
        m_server->send(skLogInfo, r);
        QVERIFY(opened.wait());
        TFLog *w = opened.first().first().value<TFLog *>();
        // The export form has six label/value rows; the last pairs the score with the reviewer's
        // name from SayName.
        w->excelButton()->click();
        QCOMPARE(m_client->exporter.forms.size(), 1);
        const ExportForm &f = m_client->exporter.forms.first();
        QCOMPARE(f.title,
                 QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("工作报告"));
        QCOMPARE(f.rows.size(), 6);
        QCOMPARE(f.rows[0], std::make_pair(QStringLiteral("标题"), QStringLiteral("W-200631")));
        QCOMPARE(f.rows[3].first, QStringLiteral("下一步计划"));
        QCOMPARE(f.rows[5], std::make_pair(QStringLiteral("领导评分:0"), QStringLiteral("领导:wang")));
        // Delete sends the record as loaded, so the edited title does not reach skDelLog.
        w->titleEdit()->setText(QStringLiteral("ignored by delete"));
        w->deleteButton()->click();
        const auto del = nextSent<TCBLog>(*m_server, skDelLog);
        QVERIFY(del);
        QCOMPARE(del->Logid, 41);
        QCOMPARE(del->Title, QStringLiteral("W-200631"));
    }

    void treeFollowsPacketsAndOpens()
    {
        QVERIFY(m_client->logIn(*m_server));
        TreeModel *tree = m_client->controller.logTree();
        TCBLogSub s;
        s.Logid = 41;
        s.UserID = 7;
        s.UserName = QStringLiteral("zhang");
        s.Title = QStringLiteral(" W-200631 ");
        s.TypeID = 1;
        s.LogDate = daynumber::fromDate(QDate(2006, 8, 4));
        // Each skLog packet adds a node; user 7 is the logged-in user, so report 41 lands under
        // the first root and report 42 under the other.
        m_server->send(skLog, s);
        s.Logid = 42;
        s.UserID = 5;
        s.UserName = QStringLiteral("li");
        m_server->send(skLog, s);
        QTRY_VERIFY(tree->firstItemNode(42));
        TreeNode *mine = tree->root()->children[0].get();
        QCOMPARE(mine->children.size(), size_t(1));
        // The node text has the title trimmed and the week period text, because TypeID is 1.
        QCOMPARE(mine->children[0]->text, QStringLiteral("(zhang)W-200631(周工作报告)2006-08-04"));
        QVERIFY(m_client->controller.logView()->isExpanded(tree->indexOf(mine)));

        // Double clicks: a root sends nothing, a report asks for it.
        ContactTreeView *view = m_client->controller.logView();
        view->setCurrentIndex(tree->indexOf(mine));
        Q_EMIT view->doubleClicked(view->currentIndex());
        view->setCurrentIndex(tree->indexOf(tree->firstItemNode(42)));
        Q_EMIT view->doubleClicked(view->currentIndex());
        const auto ask = nextSent<TCBLog>(*m_server, skLogInfo);
        QVERIFY(ask);
        QCOMPARE(ask->Logid, 42);
        QCOMPARE(m_server->count(skLogInfo), 1);

        // skDelLog removes only the node with the given Logid.
        TCBLog gone;
        gone.Logid = 41;
        m_server->send(skDelLog, gone);
        QTRY_VERIFY(!tree->firstItemNode(41));
        QVERIFY(tree->firstItemNode(42));
    }

    void queryAndResultWindows()
    {
        QVERIFY(m_client->logIn(*m_server));
        {
            // The dialog starts with the date range off and the start 30 days back; QueryClick
            // hides it, and the scope destroys it before the packet is read.
            TFQueryLog q(m_client->session);
            QVERIFY(!q.cbBegin()->isChecked());
            QCOMPARE(q.beginDate1()->date(), QDate::currentDate().addDays(-30));
            q.edit(QStringLiteral("姓名"))->setText(QStringLiteral("li"));
            q.QueryClick();
            QVERIFY(!q.isVisible());
        }
        const auto sent = nextSent<TCBLog>(*m_server, skQueryLog);
        QVERIFY(sent);
        // Without a range LogDate is -1, the blank title stays " ", and only the name field filled
        // in is carried.
        QCOMPARE(sent->LogDate, -1.0);
        QCOMPARE(sent->Title, QStringLiteral(" "));
        QCOMPARE(sent->UserName, QStringLiteral("li"));
        QCOMPARE(sent->TypeID, -1);

        QSignalSpy results(m_items.get(), &ReportsController::resultOpened);
        QProgressBar *gauge = m_client->window.queryGauge();
        // Sends one answer of a series: Current is its position and Count the series length, each
        // report by user 5 with the given date.
        auto answer = [this](qint32 current, qint32 count, qint32 id, QDate date) {
            TCBSendQuryLog a;
            a.Current = current;
            a.Count = count;
            a.LogData = existing(id, 5);
            a.LogData.LogDate = daynumber::fromDate(date);
            m_server->send(skQueryLog, a);
        };
        // The gauge shows the answers so far against Count as its maximum; no window opens until
        // Current reaches Count, and then the gauge hides.
        answer(1, 3, 1, QDate(2006, 8, 9));
        answer(2, 3, 2, QDate(2006, 8, 1));
        QTRY_COMPARE(gauge->value(), 2);
        QVERIFY(gauge->isVisibleTo(&m_client->window));
        QCOMPARE(gauge->maximum(), 3);
        QCOMPARE(results.size(), 0);
        answer(3, 3, 3, QDate(2006, 8, 5));
        QVERIFY(results.wait());
        QVERIFY(!gauge->isVisibleTo(&m_client->window));
        ResultWindow *first = results.first().first().value<ResultWindow *>();
        QCOMPARE(first->windowTitle(), QStringLiteral("工作报告"));
        // Rows are sorted by date: id 2 (Aug 1), id 3 (Aug 5), id 1 (Aug 9).
        QCOMPARE(first->rows()->rowCount(), 3);
        QCOMPARE(first->rows()->idAt(0), 2); // by date
        QCOMPARE(first->rows()->idAt(2), 1);

        // A second series while the first window is open.
        answer(1, 1, 7, QDate(2006, 8, 9));
        QVERIFY(results.wait());
        QCOMPARE(first->rows()->rowCount(), 3);
        ResultWindow *second = results.last().first().value<ResultWindow *>();
        QCOMPARE(second->rows()->rowCount(), 1);

        // Export and opening a row.
        first->exportButton()->click();
        QCOMPARE(m_client->exporter.lists.size(), 1);
        QCOMPARE(m_client->exporter.lists.first().title, QStringLiteral("工作报告报表"));
        QCOMPARE(m_client->exporter.lists.first().columns, reports::logColumns());
        QCOMPARE(m_client->exporter.lists.first().rows.size(), 3);
        // With no row selected a double click sends nothing; row 2 holds id 1 after sorting, so
        // selecting it asks skLogInfo for report 1, and the count stays at one.
        Q_EMIT first->table()->doubleClicked(first->rows()->index(0, 0)); // nothing selected
        first->table()->selectRow(2);
        Q_EMIT first->table()->doubleClicked(first->rows()->index(2, 0));
        const auto ask = nextSent<TCBLog>(*m_server, skLogInfo);
        QVERIFY(ask);
        QCOMPARE(ask->Logid, 1);
        QCOMPARE(m_server->count(skLogInfo), 1);
    }
};

// Unlike the rules test, this one needs a full application for its widgets.
QTEST_MAIN(TestReportWindows)
#include "tst_reportwindows.moc"
