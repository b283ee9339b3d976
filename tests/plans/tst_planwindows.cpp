// The plan windows without a server: who may do what in the detail window,
// the update record of each path of the life cycle, long texts in and out,
// the assignment dialog's records and due-date requests, the handover
// dialog, and the routing of long texts to open windows.
#include "planclient.h"

#include "accessibility/accessibility.h"
#include "plans/planmemo.h"
#include "plans/plantrees.h"
#include "plans/tfmove.h"
#include "plans/tfplansave.h"
#include "plans/tfplanset.h"
#include "protocol/daynumber.h"
#include "settings/messages.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

using namespace tavik;
using namespace tavik::ui;

namespace {

// One packet captured by a send hook: the first byte becomes kind and the remaining bytes become
// record, so tests can filter by kind and decode the body.
struct Sent
{
    // Packet kind taken from byte 0 of the packet in Org::send, then compared with constants such
    // as skUpdatePlan.
    quint8 kind;
    // The packet body after the kind byte, ready for decode.
    QByteArray record;
    // Default-constructs R and lets decode fill it from record, so any record type can be read
    // back from a captured packet.
    template <codec::RecordType R>
    R as() const
    {
        R r;
        decode(QByteArrayView(record), r);
        return r;
    }
};

// A directory with an issuer (1), an assignee (2) and others at levels 0 to 3.
struct Org
{
    // One branch with ID 1 holding employees 1, 2 and 10 to 13; tests pick the current user by
    // setting Me to one of them.
    Directory dir;
    Varnix v;
    // Every packet handed to a hook from send(), in the order sent; some tests rely on that order,
    // e.g. that the plan record comes after its long texts.
    QList<Sent> sent;
    // The text of each message box the windows asked for, in order, so a test can check which
    // warning or question came last.
    QStringList messages;
    // Builds the directory and routes every message box through this object instead of showing it.
    Org()
    {
        Branch b;
        b.ID = 1;
        b.Name = QStringLiteral("技术部");
        dir.addBranch(b);
        // Every employee lands in branch 1 with login name "u" plus the ID, so only ID, name and
        // level tell them apart.
        auto add = [&](qint32 id, const QString &name, int level) {
            Employee e;
            e.ID = id;
            e.BranchID = 1;
            e.LoginName = QStringLiteral("u%1").arg(id);
            e.Name = name;
            e.LevelID = level;
            dir.addEmployee(e);
        };
        add(1, QStringLiteral("刘洋"), 2);
        add(2, QStringLiteral("赵磊"), 0);
        // IDs 10 to 13 get levels 0 to 3, so ID 12 has level 2, which the handover test relies on.
        for (int level = 0; level <= 3; ++level)
            add(10 + level, QStringLiteral("其他%1").arg(level), level);
        // Records the text and answers Yes, so every question (delete, handover) goes ahead
        // without a real box or a user.
        setMessageHandler([this](QWidget *, QMessageBox::Icon, const QString &, const QString &text,
                                 QMessageBox::StandardButtons) {
            messages << text;
            return QMessageBox::Yes;
        });
    }
    // The handler captures this, so it must be removed before the Org is destroyed; otherwise a
    // later message would call into a dead object.
    ~Org() { setMessageHandler(nullptr); }
    // Returns a send hook that splits each packet into kind and body, stores it in sent and always
    // reports success.
    std::function<bool(const QByteArray &)> send()
    {
        return [this](const QByteArray &p) {
            sent.append({quint8(p.at(0)), p.mid(1)});
            return true;
        };
    }
    // Gives any window's Hooks type with only send filled in; a test that needs more hooks sets
    // them on the returned value.
    template <class Hooks>
    Hooks hooks()
    {
        Hooks h;
        h.send = send();
        return h;
    }
    // Filters sent by kind and keeps the send order, so first() and last() mean the earliest and
    // latest of that kind.
    QList<Sent> of(quint8 kind) const
    {
        QList<Sent> out;
        for (const Sent &s : sent)
            if (s.kind == kind)
                out << s;
        return out;
    }
};

// A fixed plan with id 42 from employee 1 (the issuer) to employee 2 (the assignee), running
// 2024-03-01 to 2024-03-05, with status and quality from the caller.
TCBPlan plan(qint32 status, qint32 quality)
{
    TCBPlan p;
    p.id = 42;
    p.FromID = 1;
    p.ToID = 2;
    p.Title = QStringLiteral("季度总结");
    p.Status = status;
    p.Quality = quality;
    p.BeginDate = daynumber::fromDate(QDate(2024, 3, 1));
    p.PlanDate = daynumber::fromDate(QDate(2024, 3, 5));
    // Process 4 is the value the update records keep on every path except finishing.
    p.Process = 4;
    p.DayHours = 5;
    // TheDay 4 is what the copy and sub-cycle dialogs show in their day field.
    p.TheDay = 4;
    // Long text ids 101 to 105 in IDP, IDD, IDC, IDA, IDL order; the text request lists them in
    // this order, and IDC 103 is the id checked for text Seq 3.
    p.IDP = 101;
    p.IDD = 102;
    p.IDC = 103;
    p.IDA = 104;
    p.IDL = 105;
    return p;
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the slot of the same
// name.
class TestPlanWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs a viewer and a plan state with the expected live controls and the action
    // button caption. Statuses are 0 new, 1 in progress, 2 finished and 3 paused, as the row names
    // show, and a nonzero quality marks a graded plan.
    void detailRoles_data()
    {
        QTest::addColumn<int>("me");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("quality");
        // s status, q quality, g score, o action button, d delete, c check memo,
        // e stage memos, l comment; upper case = live.
        QTest::addColumn<QString>("live");
        QTest::addColumn<QString>("caption");
        QTest::newRow("assignee, new") << 2 << 0 << 0 << QStringLiteral("SqgOdCEl") << QStringLiteral("确定");
        QTest::newRow("assignee, in progress")
            << 2 << 1 << 0 << QStringLiteral("SqgOdCEl") << QStringLiteral("确定");
        QTest::newRow("assignee, finished")
            << 2 << 2 << 0 << QStringLiteral("SqgOdCEl") << QStringLiteral("确定");
        QTest::newRow("assignee, graded")
            << 2 << 2 << 3 << QStringLiteral("sqgodcel") << QStringLiteral("确定");
        QTest::newRow("issuer, new") << 1 << 0 << 0 << QStringLiteral("sqgODCel") << QStringLiteral("检查");
        QTest::newRow("issuer, in progress")
            << 1 << 1 << 0 << QStringLiteral("sqgOdCel") << QStringLiteral("检查");
        QTest::newRow("issuer, finished")
            << 1 << 2 << 0 << QStringLiteral("sQGOdceL") << QStringLiteral("确定");
        QTest::newRow("issuer, graded")
            << 1 << 2 << 3 << QStringLiteral("sQGOdceL") << QStringLiteral("确定");
        QTest::newRow("other 0, new") << 10 << 0 << 0 << QStringLiteral("sqgOdCel") << QStringLiteral("检查");
        QTest::newRow("other 0, finished")
            << 10 << 2 << 0 << QStringLiteral("sqgodcel") << QStringLiteral("确定");
        QTest::newRow("other 1, finished")
            << 11 << 2 << 0 << QStringLiteral("sQGOdceL") << QStringLiteral("确定");
        QTest::newRow("other 2, graded")
            << 12 << 2 << 4 << QStringLiteral("sQGOdceL") << QStringLiteral("确定");
        QTest::newRow("other 3, finished")
            << 13 << 2 << 0 << QStringLiteral("sQGOdceL") << QStringLiteral("确定");
        QTest::newRow("other 3, paused")
            << 13 << 3 << 0 << QStringLiteral("sqgOdCel") << QStringLiteral("检查");
    }
    // Opens the detail window as the chosen user and builds one letter per control, upper case
    // when it is enabled, shown or writable. For example, the issuer on a finished plan gives
    // "sQGOdceL": quality, score, action button and comment are live, everything else is not.
    void detailRoles()
    {
        QFETCH(int, me);
        QFETCH(int, status);
        QFETCH(int, quality);
        QFETCH(QString, live);
        Org org;
        org.dir.Me = org.dir.FindEmployeeByID(me);
        test::FakeAttachments att;
        test::FakeExporter exp;
        TFPlanSet w(plan(status, quality), org.dir, att, exp, org.hooks<TFPlanSet::Hooks>());
        // Upper case marks a live control, lower case a dead one, so a single string comparison
        // covers all eight controls.
        auto flag = [](bool on, char c) {
            return on ? QChar(QLatin1Char(c)).toUpper() : QChar(QLatin1Char(c));
        };
        QString got;
        got += flag(w.status->isEnabled(), 's');
        got += flag(w.quality->isEnabled(), 'q');
        got += flag(w.score->isEnabled(), 'g');
        got += flag(!w.OK->isHidden(), 'o');
        got += flag(!w.btDelete->isHidden(), 'd');
        got += flag(!w.CheckText->isReadOnly(), 'c');
        got += flag(!w.PlanText->isReadOnly(), 'e');
        got += flag(!w.ReText->isReadOnly(), 'l');
        QCOMPARE(got, live);
        QTEST(w.OK->text(), "caption");
        // The attach button must be enabled exactly when the action button is shown, in every row.
        QCOMPARE(w.btAttach->isEnabled(), !w.OK->isHidden());
        QCOMPARE(w.issuer->text(), QStringLiteral("刘洋"));
        QCOMPARE(w.assignee->text(), QStringLiteral("赵磊"));
        QCOMPARE(w.endDate->isHidden(), true); // EndDate 0: no "实际完成时间"
        // Another user's file name: text, never markup.
        QCOMPARE(w.attachmentLabel->textFormat(), Qt::PlainText);
        QCOMPARE(w.windowTitle(), QStringLiteral("工作任务"));
    }

    // newStatus and newQuality of -1 leave that control untouched. The expected TypeID is 2 for an
    // assignee's status change, 3 for grading and 4 for a check; Process drops to 0 only on
    // finish. For example, the "grade" row has the issuer pick quality index 2 on a finished plan
    // and expects TypeID 3, Status -1 and Quality 2.
    void updateRecords_data()
    {
        QTest::addColumn<int>("me");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("newStatus");
        QTest::addColumn<int>("newQuality");
        QTest::addColumn<int>("typeId");
        QTest::addColumn<int>("sentStatus");
        QTest::addColumn<int>("sentQuality");
        QTest::addColumn<int>("process");
        QTest::newRow("progress") << 2 << 0 << 1 << -1 << 2 << 1 << -1 << 4;
        QTest::newRow("pause") << 2 << 1 << 3 << -1 << 2 << 3 << -1 << 4;
        QTest::newRow("finish") << 2 << 1 << 2 << -1 << 2 << 2 << -1 << 0;
        QTest::newRow("reopen") << 2 << 2 << 0 << -1 << 2 << 0 << -1 << 4;
        QTest::newRow("grade") << 1 << 2 << -1 << 2 << 3 << -1 << 2 << 4;
        QTest::newRow("check") << 1 << 1 << -1 << -1 << 4 << 1 << 0 << 4;
        QTest::newRow("check by another") << 10 << 3 << -1 << -1 << 4 << 3 << 0 << 4;
    }
    // Counts calls to the tree hooks. On status 2 the assigneeChanged hook also writes today's
    // EndDate into the plan, and the finish row expects that date in the record sent.
    void updateRecords()
    {
        QFETCH(int, me);
        QFETCH(int, status);
        QFETCH(int, newStatus);
        QFETCH(int, newQuality);
        Org org;
        org.dir.Me = org.dir.FindEmployeeByID(me);
        test::FakeAttachments att;
        test::FakeExporter exp;
        int treeChanges = 0;
        auto h = org.hooks<TFPlanSet::Hooks>();
        h.assigneeChanged = [&](TCBPlan &p, qint32 s) {
            ++treeChanges;
            if (s == 2)
                p.EndDate = daynumber::fromDate(QDate::currentDate());
        };
        h.graded = [&](TCBPlan &, qint32) { ++treeChanges; };
        h.issuerTree = true;
        TFPlanSet w(plan(status, 0), org.dir, att, exp, h);
        if (newStatus >= 0)
            w.status->setCurrentIndex(newStatus);
        if (newQuality >= 0) {
            w.quality->setCurrentIndex(newQuality);
            w.score->setText(QStringLiteral("80"));
            w.ReText->setText(QStringLiteral("好"));
        }
        // Every row changes the check memo, so every row also sends one long text.
        w.CheckText->setText(QStringLiteral("已检查"));
        w.OKClick();
        const QList<Sent> updates = org.of(skUpdatePlan);
        QCOMPARE(updates.size(), 1);
        QCOMPARE(org.sent.last().kind, skUpdatePlan); // long texts go first
        const TCBPlan u = updates.first().as<TCBPlan>();
        QCOMPARE(u.id, 42);
        QTEST(u.TypeID, "typeId");
        QTEST(u.Status, "sentStatus");
        QTEST(u.Quality, "sentQuality");
        QTEST(u.Process, "process");
        // A check (TypeID 4) calls neither tree hook; every other path calls exactly one of them
        // exactly once.
        QCOMPARE(treeChanges, 1 - int(u.TypeID == 4));
        QCOMPARE(u.CheckText, QStringLiteral("已检查"));
        if (u.TypeID == 3) {
            QCOMPARE(u.Inte, 80);
            QCOMPARE(u.ReText, QStringLiteral("好"));
        }
        if (newStatus == 2)
            QCOMPARE(u.EndDate, daynumber::fromDate(QDate::currentDate()));
        // The changed check memo went out as long text 3 of the plan.
        const QList<Sent> texts = org.of(skUpdateText);
        QVERIFY(!texts.isEmpty());
        const TCBText t = texts.first().as<TCBText>();
        // Seq 3 belongs with id 103, which is IDC in plan(), and PID 42 is the plan's id.
        QCOMPARE(t.Seq, 3);
        QCOMPARE(t.id, 103);
        QCOMPARE(t.PID, 42);
        QCOMPARE(t.TypeID, 1);
        // The long text is stamped with whoever made the change, not with the plan's issuer.
        QCOMPARE(t.fromID, me);
        QCOMPARE(textOf(t), QStringLiteral("已检查"));
    }

    // On a new plan, the assignee typing in the stage memo moves the status to in progress, and OK
    // then sends the memo's long text before the plan record.
    void typingStartsThePlanAndItsTextGoesFirst()
    {
        Org org;
        org.dir.Me = org.dir.FindEmployeeByID(2);
        test::FakeAttachments att;
        test::FakeExporter exp;
        TFPlanSet w(plan(0, 0), org.dir, att, exp, org.hooks<TFPlanSet::Hooks>());
        // The text request lists the plan's five long text ids joined by commas.
        w.requestTexts();
        QCOMPARE(org.of(skTextInfo).first().as<TCBTextList>().IDList, QStringLiteral("101,102,103,104,105"));
        // Clears the request so the count below covers only what OK sends.
        org.sent.clear();
        QTest::keyClicks(w.PlanText, QStringLiteral("abc"));
        QCOMPARE(w.status->currentIndex(), 1);
        w.OKClick();
        QCOMPARE(org.sent.size(), 2);
        QCOMPARE(org.sent[0].kind, skUpdateText);
        QCOMPARE(org.sent[0].as<TCBText>().Seq, 1);
        QCOMPARE(org.sent[0].as<TCBText>().PID, 42);
        const TCBPlan u = org.sent[1].as<TCBPlan>();
        // A status change by the assignee: TypeID 2 with Quality -1, so the grade is left alone.
        QCOMPARE(u.TypeID, 2);
        QCOMPARE(u.Status, 1);
        QCOMPARE(u.Quality, -1);
        QCOMPARE(u.PlanText, QStringLiteral("abc"));
    }

    // The window is shown for real because the score check runs when focus leaves the field, and
    // focus needs an exposed window.
    void scoreMustBeANumberAndDeleteAsks()
    {
        Org org;
        org.dir.Me = org.dir.FindEmployeeByID(1);
        test::FakeAttachments att;
        test::FakeExporter exp;
        auto *w = new TFPlanSet(plan(2, 0), org.dir, att, exp, org.hooks<TFPlanSet::Hooks>());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->score->setFocus();
        w->score->setText(QStringLiteral("abc"));
        w->ReText->setFocus();
        // After focus moves on, the non-numeric score is replaced by "0" and one warning is
        // raised; QTRY waits because focus changes may arrive through the event loop.
        QTRY_COMPARE(w->score->text(), QStringLiteral("0"));
        QCOMPARE(org.messages, QStringList{QStringLiteral("请输入数字")});
        // The window export: thirteen pairs, the end date left out when hidden.
        w->btExcel->click();
        QCOMPARE(exp.forms.size(), 1);
        QCOMPARE(exp.forms[0].title, QStringLiteral("工作任务!"));
        // Row 8 pairs the start date with an empty cell because the end date is hidden when
        // EndDate is 0.
        QCOMPARE(exp.forms[0].rows.size(), 13);
        QCOMPARE(exp.forms[0].rows[2].second, QStringLiteral("季度总结"));
        QCOMPARE(exp.forms[0].rows[8].first, QStringLiteral("开始时间 2024-03-01"));
        QCOMPARE(exp.forms[0].rows[8].second, QString());
        QCOMPARE(exp.forms[0].rows[11].second, QStringLiteral("质量 质量待定"));
        // An upload running stops the action button.
        att.busy = true;
        w->OKClick();
        QVERIFY(org.of(skUpdatePlan).isEmpty());
        QCOMPARE(org.messages.last(), QStringLiteral("正在上传中，请稍后..."));
        // The window was created with new, so the test deletes it itself.
        delete w;
    }

    // A logout closes every plan window, also from inside the event loop of a
    // dialog that the window itself runs: the window goes at once, and what
    // ran the dialog touches nothing of it afterwards.
    void logoutWhileItsDialogRuns_data()
    {
        // realBox true shows a real QMessageBox; otherwise the message handler stands in for the
        // dialog and logs out from inside it.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("realBox");
        QTest::newRow("删除, the box itself") << QStringLiteral("delete") << true;
        QTest::newRow("删除") << QStringLiteral("delete") << false;
        QTest::newRow("领导评分") << QStringLiteral("score") << false;
        QTest::newRow("附件") << QStringLiteral("upload") << false;
        QTest::newRow("附件名") << QStringLiteral("download") << false;
    }
    void logoutWhileItsDialogRuns()
    {
        QFETCH(QString, action);
        QFETCH(bool, realBox);
        Org org;
        org.dir.Me = org.dir.FindEmployeeByID(1);
        test::FakeAttachments att;
        test::FakeExporter exp;
        // Score is tested on a finished plan, where the issuer's score field is live; the other
        // actions use a new plan, where the issuer sees the delete button.
        TCBPlan p = plan(action == QLatin1String("score") ? 2 : 0, 0);
        p.TrueFileName = QStringLiteral("a.txt");
        p.FileName = QStringLiteral("p20240301");
        auto *w = new TFPlanSet(p, org.dir, att, exp, org.hooks<TFPlanSet::Hooks>());
        // The QPointer turns null once the window is deleted, which is how the test proves the
        // window went away during the dialog.
        const QPointer<TFPlanSet> guard(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // What PlanController does on logout, carried out by the dialog's loop.
        auto logout = [&] {
            if (guard)
                guard->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        // When any message box is shown, queues then, so it runs inside that box's own event loop
        // and not before the box is up.
        struct CloseOnShow : QObject
        {
            std::function<void()> then;
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::Show && qobject_cast<QMessageBox *>(o))
                    QMetaObject::invokeMethod(this, then, Qt::QueuedConnection);
                // Returning false lets the Show event reach the box as usual.
                return false;
            }
        } closer;
        if (realBox) {
            // Without a handler the window raises a real QMessageBox, which the filter catches.
            setMessageHandler(nullptr);
            closer.then = [&] {
                if (guard)
                    guard->close(); // the box's own loop deletes it
            };
            qApp->installEventFilter(&closer);
        } else {
            // The handler logs out before returning Yes, so the window's code resumes after the
            // window is already gone.
            setMessageHandler([&](QWidget *, QMessageBox::Icon, const QString &, const QString &text,
                                  QMessageBox::StandardButtons) {
                org.messages << text;
                logout();
                return QMessageBox::Yes;
            });
        }
        // Gives the upload path a file to receive, and makes both attachment calls run the logout
        // while they are in progress.
        att.nextUpload = Attachment{QStringLiteral("b.txt"), QStringLiteral("p20240302"), 3};
        att.meanwhile = logout;

        if (action == QLatin1String("delete")) {
            w->DelClick();
        } else if (action == QLatin1String("score")) {
            w->score->setText(QStringLiteral("abc"));
            // The FocusOut event is sent directly, so the score check runs without real focus.
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QCoreApplication::sendEvent(w->score, &out);
            QCOMPARE(org.messages, QStringList{QStringLiteral("请输入数字")});
        } else if (action == QLatin1String("upload")) {
            w->btAttach->click();
            QCOMPARE(att.uploads.size(), 1);
        } else {
            QTest::mouseClick(w->attachmentLabel, Qt::LeftButton);
            QCOMPARE(att.downloaded.size(), 1);
        }
        qApp->removeEventFilter(&closer);
        // In every row the window is gone and no delete record was sent, even where the question
        // was answered Yes.
        QVERIFY(guard.isNull());
        QVERIFY(org.of(skDelPlan).isEmpty());
    }

    // The plan list keeps one window per plan id, and the text dispatcher hands each long text to
    // the window of its PID, picking the memo by Seq.
    void longTextsReachTheirWindow()
    {
        test::PlanClient c;
        Employee me;
        me.ID = 2;
        me.Name = QStringLiteral("赵磊");
        c.dir.Me = c.dir.addEmployee(me);
        TFPlanSet *a = c.plans.ProcessInfoCBPlan(plan(0, 0));
        TCBPlan other = plan(0, 0);
        other.id = 43;
        TFPlanSet *b = c.plans.ProcessInfoCBPlan(other);
        // Asking again for plan 42, even with another status, returns the existing window rather
        // than a second one.
        QCOMPARE(c.plans.ProcessInfoCBPlan(plan(1, 0)), a); // one window per plan
        QCOMPARE(c.plans.FormList().size(), 2);
        auto text = [](qint32 pid, qint32 seq, const QString &s) {
            TCBText t;
            t.TypeID = 1;
            t.PID = pid;
            t.Seq = seq;
            // The content is GBK-encoded, and Length is its byte count, not its character count.
            t.Content = gbk::encode(s);
            t.Length = qint32(t.Content.size());
            return t;
        };
        // Seq 1 reaches PlanText, Seq 5 ReText and Seq 4 ActionText; Seq 6 and PID 99 change no
        // window.
        c.texts.dispatch(text(42, 1, QStringLiteral("计划")));
        c.texts.dispatch(text(42, 5, QStringLiteral("意见")));
        c.texts.dispatch(text(43, 4, QStringLiteral("处理")));
        c.texts.dispatch(text(42, 6, QStringLiteral("丢弃")));
        c.texts.dispatch(text(99, 1, QStringLiteral("无窗口")));
        QCOMPARE(a->PlanText->text(), QStringLiteral("计划"));
        QCOMPARE(a->ReText->text(), QStringLiteral("意见"));
        QCOMPARE(b->ActionText->text(), QStringLiteral("处理"));
        // Plan 43's stage memo stays empty: the text with Seq 1 was for plan 42.
        QVERIFY(b->PlanText->text().isEmpty());
        a->close();
        // QTRY waits because the closed window leaves the list only once it is deleted.
        QTRY_COMPARE(c.plans.FormList().size(), 1);
        c.texts.dispatch(text(42, 2, QStringLiteral("关闭后"))); // dropped
        b->close();
    }

    // The issuer assigns a plan. SendCount 2 caps how many recipients may be picked, and pick
    // offers three.
    void assignmentDialog()
    {
        Org org;
        org.dir.Me = org.dir.FindEmployeeByID(1);
        org.v.SendCount = 2;
        test::FakeAttachments att;
        auto h = org.hooks<TFPlanSave::Hooks>();
        QList<TFPlanSave::Recipient> offered{
            {2, QStringLiteral("赵磊")}, {10, QStringLiteral("其他0")}, {11, QStringLiteral("其他1")}};
        h.pick = [&](int) { return std::optional(offered); };
        TFPlanSave first(org.dir, org.v, att, h);
        // Each new dialog takes five negative text ids: the first gets -1 to -5 and the next
        // continues at -6 to -10.
        QCOMPARE(first.CBPlan.IDP, -1);
        QCOMPARE(first.CBPlan.IDL, -5);
        TFPlanSave d(org.dir, org.v, att, h);
        QCOMPARE(d.CBPlan.IDP, -6);
        QCOMPARE(d.CBPlan.IDL, -10);
        QCOMPARE(d.windowTitle(), QStringLiteral("工作分配"));

        // Due dates: every change of the day count or start date asks.
        d.prepare();
        QCOMPARE(org.of(skHoDay).size(), 1);
        QVERIFY(!d.OK->isEnabled());
        const struct
        {
            QString text;
            int sent;
            qint32 day;
        } days[] = {{QStringLiteral("12"), 2, 12}, {QString(), 3, 0}, {QStringLiteral("x"), 3, 0}};
        for (const auto &c : days) {
            d.theDay->setText(c.text);
            QCOMPARE(org.of(skHoDay).size(), c.sent);
            QCOMPARE(org.of(skHoDay).last().as<TCBHo>().TheDay, c.day);
            QVERIFY(!d.OK->isEnabled());
        }
        QVERIFY(org.messages.last().contains(QStringLiteral("x")));
        d.DayHours->setValue(8); // the hours alone ask nothing
        QCOMPARE(org.of(skHoDay).size(), 3);
        // A valid day count sends again, now with the hours set before and today as the begin
        // date.
        d.theDay->setText(QStringLiteral("3"));
        QCOMPARE(org.of(skHoDay).last().as<TCBHo>().DayHours, 8);
        QCOMPARE(org.of(skHoDay).last().as<TCBHo>().BeginDate, daynumber::fromDate(QDate::currentDate()));
        // Stands in for the server's answer: once a due date is set, OK is enabled.
        d.setDueDate(daynumber::fromDate(QDate::currentDate().addDays(3)));
        QVERIFY(d.OK->isEnabled());

        // Refusals leave everything as it was.
        d.OKClick();
        QCOMPARE(org.messages.last(), QStringLiteral("任务对像不能为空!!"));
        // Of the three offered, only the first two (2 and 10) are kept because of SendCount 2, and
        // the limit message is raised.
        d.bselectClick();
        QCOMPARE(d.RoomInfo, (QList<qint32>{2, 10}));
        QCOMPARE(d.toObj->text(), QStringLiteral("赵磊,其他0"));
        QCOMPARE(org.messages.last(), QStringLiteral("你的权限下人数最多不能超2人"));
        d.OKClick();
        QCOMPARE(org.messages.last(), QStringLiteral("请输入主题!!"));
        // Neither refusal sent a plan.
        QVERIFY(org.of(skSendPlan).isEmpty());

        // A memo left after a change sends its text once.
        d.Title->setText(QStringLiteral("周报"));
        // The memo is entered, changed and left, then entered and left again without a change, so
        // only the first pass sends its text.
        Q_EMIT d.PlanText->entered();
        d.PlanText->setText(QStringLiteral("第一步"));
        Q_EMIT d.PlanText->left();
        Q_EMIT d.PlanText->entered();
        Q_EMIT d.PlanText->left();
        QCOMPARE(org.of(skUpdateText).size(), 1);
        const TCBText t = org.of(skUpdateText).first().as<TCBText>();
        // The text carries the dialog's IDP (-6) and PID 0, because no plan exists yet.
        QCOMPARE(t.id, -6);
        QCOMPARE(t.Seq, 1);
        QCOMPARE(t.PID, 0);
        QCOMPARE(t.fromID, 1);
        QCOMPARE(textOf(t), QStringLiteral("第一步"));

        // OK sends one plan per recipient, and every copy carries the same text ids; IDA is the
        // fourth of -6 to -10, so -9.
        d.OKClick();
        const QList<Sent> plans = org.of(skSendPlan);
        QCOMPARE(plans.size(), 2);
        const TCBPlan p0 = plans[0].as<TCBPlan>(), p1 = plans[1].as<TCBPlan>();
        QCOMPARE(p0.ToID, 2);
        QCOMPARE(p0.ToName, QStringLiteral("赵磊"));
        QCOMPARE(p1.ToID, 10);
        for (const TCBPlan &p : {p0, p1}) {
            QCOMPARE(p.FromID, 1);
            QCOMPARE(p.Title, QStringLiteral("周报"));
            QCOMPARE(p.TheDay, 3u);
            QCOMPARE(p.DayHours, 8u);
            QCOMPARE(p.Process, 3);
            QCOMPARE(p.PID, 0);
            QCOMPARE(p.Status, 0);
            QCOMPARE(p.IDP, -6);
            QCOMPARE(p.IDA, -9);
            QCOMPARE(p.PlanText, QStringLiteral("第一步"));
        }
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    // "确定" with the connection gone keeps the dialog and all it holds; the
    // next try sends the plan with its texts.
    void assignmentWhileOffline_data()
    {
        QTest::addColumn<bool>("loggedOut");
        QTest::newRow("logged out") << true;
        QTest::newRow("send refused") << false;
    }
    // The send hook stores nothing and reports failure while offline; the logged-out row also has
    // no current user.
    void assignmentWhileOffline()
    {
        QFETCH(bool, loggedOut);
        Org org;
        org.dir.Me = loggedOut ? nullptr : org.dir.FindEmployeeByID(1);
        test::FakeAttachments att;
        bool online = false;
        TFPlanSave::Hooks h;
        h.send = [&](const QByteArray &p) {
            if (online)
                org.sent.append({quint8(p.at(0)), p.mid(1)});
            return online;
        };
        TFPlanSave d(org.dir, org.v, att, h);
        d.presetRecipient(*org.dir.FindEmployeeByID(2));
        d.Title->setText(QStringLiteral("周报"));
        d.PlanText->setText(QStringLiteral("第一步"));
        d.setDueDate(daynumber::fromDate(QDate::currentDate().addDays(3)));
        QVERIFY(d.OK->isEnabled());
        d.OKClick();
        // The failed OK leaves the dialog open, OK enabled and title and recipient as typed.
        QVERIFY(d.result() != QDialog::Accepted);
        QVERIFY(d.OK->isEnabled());
        QCOMPARE(d.Title->text(), QStringLiteral("周报"));
        QCOMPARE(d.toObj->text(), QStringLiteral("赵磊"));

        online = true;
        org.dir.Me = org.dir.FindEmployeeByID(1);
        // With the connection back, the same dialog sends the plan and the memo's text, even
        // though the memo was set without being entered or left.
        d.OKClick();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(org.of(skSendPlan).size(), 1);
        QCOMPARE(org.of(skUpdateText).size(), 1);
        QCOMPARE(textOf(org.of(skUpdateText).first().as<TCBText>()), QStringLiteral("第一步"));
    }

    // A stage memo holds what its long text holds: 1800 GBK bytes, typed,
    // pasted or preset; the record then carries all of it.
    void memoLimitIsGbkBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        // GBK uses 2 bytes per 汉, so 1000 of them (2000 bytes) are cut to 900 (1800 bytes) and
        // 1900 ASCII letters to 1800. With a leading "a", 1 + 2n ≤ 1800 allows n = 899, giving
        // 1799 bytes rather than a split character.
        QTest::newRow("1000 汉字") << QString(1000, u'汉') << 1800;
        QTest::newRow("ASCII past the limit") << QString(1900, u'a') << 1800;
        QTest::newRow("odd cut") << (QStringLiteral("a") + QString(1000, u'汉')) << 1799;
        QTest::newRow("within") << QString(900, u'汉') << 1800;
    }
    // Both input paths are checked, insertPlainText as typing and setText as a preset. Each time
    // the kept text must be a prefix of the input, and exactly one long text with the same bytes
    // goes out.
    void memoLimitIsGbkBytes()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        Org org;
        org.dir.Me = org.dir.FindEmployeeByID(1);
        test::FakeAttachments att;
        TFPlanSave d(org.dir, org.v, att, org.hooks<TFPlanSave::Hooks>());
        for (bool typed : {true, false}) {
            org.sent.clear();
            d.PlanText->clear();
            Q_EMIT d.PlanText->entered();
            if (typed)
                d.PlanText->insertPlainText(text);
            else
                d.PlanText->setText(text);
            Q_EMIT d.PlanText->left();
            QCOMPARE(gbk::byteLength(d.PlanText->text()), bytes);
            QVERIFY(text.startsWith(d.PlanText->text()));
            QCOMPARE(org.of(skUpdateText).size(), 1);
            const TCBText t = org.of(skUpdateText).first().as<TCBText>();
            QCOMPARE(textOf(t), d.PlanText->text());
            QCOMPARE(t.Length, bytes);
        }
    }

    // A full stage memo refuses what does not fit: typing at its start cuts
    // the keys, never the end of what the user wrote, and undo goes back to it.
    void fullMemoKeepsItsEnd()
    {
        Org org;
        org.dir.Me = org.dir.FindEmployeeByID(1);
        test::FakeAttachments att;
        TFPlanSave d(org.dir, org.v, att, org.hooks<TFPlanSave::Hooks>());
        // 899 汉 plus 末 are 900 two-byte characters, exactly the 1800-byte limit.
        const QString full = QString(899, u'汉') + QStringLiteral("末");
        d.PlanText->setText(full);
        QCOMPARE(gbk::byteLength(d.PlanText->text()), PlanMemo::MaxBytes);
        d.PlanText->moveCursor(QTextCursor::Start);
        // Keys typed at the start of the full memo are refused whole: the text is unchanged and
        // the cursor stays at 0.
        QTest::keyClicks(d.PlanText, QStringLiteral("ab"));
        QCOMPARE(d.PlanText->text(), full);
        QCOMPARE(d.PlanText->textCursor().position(), 0);
        d.PlanText->insertPlainText(QStringLiteral("新的"));
        QCOMPARE(d.PlanText->text(), full);
    }

    // The attachment label is plain "无" with nothing to open; once a file is
    // attached (uploaded, or taken over from a copied plan) it is a link that
    // Tab reaches and a click, Enter or a screen reader's press downloads.
    void assignmentAttachment_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::newRow("uploaded") << false;
        QTest::newRow("copied plan's") << true;
    }
    void assignmentAttachment()
    {
        QFETCH(bool, copy);
        // Needed so that queryAccessibleInterface returns the application's own interfaces for the
        // label.
        installAccessibility();
        Org org;
        org.dir.Me = org.dir.FindEmployeeByID(1);
        test::FakeAttachments att;
        const Attachment file{QStringLiteral("a.txt"), QStringLiteral("p20240301"), 12};
        TFPlanSave d(org.dir, org.v, att, org.hooks<TFPlanSave::Hooks>());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QLabel *label = d.attachmentLabel;
        QCOMPARE(label->text(), QStringLiteral("无"));
        // With no file attached, the label cannot take Tab focus, reads as static text and offers
        // no press action, and a click downloads nothing.
        QVERIFY(!(label->focusPolicy() & Qt::TabFocus));
        QAccessibleInterface *plain = QAccessible::queryAccessibleInterface(label);
        QCOMPARE(plain->role(), QAccessible::StaticText);
        QVERIFY(!plain->actionInterface() ||
                !plain->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QTest::mouseClick(label, Qt::LeftButton);
        QVERIFY(att.downloaded.isEmpty());

        if (copy) {
            TCBPlan p = plan(1, 0);
            p.TrueFileName = file.TrueFileName;
            p.FileName = file.FileName;
            p.FileSize = file.FileSize;
            d.presetCopy(p, {});
        } else {
            att.nextUpload.reset(); // a cancelled upload leaves it plain
            d.btAttach->click();
            QCOMPARE(label->text(), QStringLiteral("无"));
            att.nextUpload = file;
            d.btAttach->click();
        }
        // Both paths end at the same state: the file name as plain text and a focusable link named
        // by its accessible label.
        QCOMPARE(label->text(), file.TrueFileName);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->focusPolicy() & Qt::TabFocus);
        QAccessibleInterface *link = QAccessible::queryAccessibleInterface(label);
        QCOMPARE(link->role(), QAccessible::Link);
        QCOMPARE(link->text(QAccessible::Name), QStringLiteral("附件名"));
        QTest::mouseClick(label, Qt::LeftButton);
        link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        label->setFocus();
        QTest::keyClick(label, Qt::Key_Return);
        // Three downloads: the click, the screen reader press and Return, each with the same file.
        QCOMPARE(att.downloaded.size(), 3);
        for (const Attachment &a : std::as_const(att.downloaded)) {
            QCOMPARE(a.TrueFileName, file.TrueFileName);
            QCOMPARE(a.FileName, file.FileName);
            QCOMPARE(a.FileSize, file.FileSize);
        }
        QVERIFY(org.of(skSendPlan).isEmpty()); // opening it sends nothing
    }

    // An attachment whose upload failed is dropped: the assignment dialog
    // goes back to none, the detail window to the plan's own; a whole
    // upload is kept.
    void failedUploadIsDropped()
    {
        Org org;
        org.dir.Me = org.dir.FindEmployeeByID(2);
        test::FakeAttachments att;
        const Attachment file{QStringLiteral("新.doc"), QStringLiteral("p20240302"), 12};
        // Simulates one upload: busy while the button runs, then the finish signal for that file
        // name with the given outcome.
        auto upload = [&](QPushButton *button, bool ok) {
            att.nextUpload = file;
            att.setBusy(true);
            button->click();
            Q_EMIT att.uploadFinished(file.FileName, ok);
            att.setBusy(false);
        };

        TFPlanSave d(org.dir, org.v, att, org.hooks<TFPlanSave::Hooks>());
        // A failed upload in the assignment dialog leaves no name, no stored file name and size 0.
        upload(d.btAttach, false);
        QCOMPARE(d.attachmentLabel->text(), QStringLiteral("无"));
        QVERIFY((Attachment{d.TrueFileName, d.FileName, d.FileSize}.isEmpty()));
        QCOMPARE(d.FileSize, 0);

        TCBPlan p = plan(0, 0);
        p.TrueFileName = QStringLiteral("旧.doc");
        p.FileName = QStringLiteral("p20240301");
        p.FileSize = 10;
        test::FakeExporter exp;
        TFPlanSet w(p, org.dir, att, exp, org.hooks<TFPlanSet::Hooks>());
        QVERIFY(w.btAttach->isEnabled());
        // Failure first restores the plan's own file; success then replaces it in both the label
        // and CBPlan.
        for (const bool ok : {false, true}) {
            upload(w.btAttach, ok);
            const Attachment now = ok ? file : Attachment{p.TrueFileName, p.FileName, p.FileSize};
            QCOMPARE(w.attachmentLabel->text(), now.TrueFileName);
            QCOMPARE(w.CBPlan.TrueFileName, now.TrueFileName);
            QCOMPARE(w.CBPlan.FileName, now.FileName);
            QCOMPARE(w.CBPlan.FileSize, now.FileSize);
        }
    }

    // A sub-cycle keeps the recipient, sets PID to the parent's 42 and sends two texts. A copy
    // clears the recipient, keeps the check memo, uses PID 0 and sends all four texts.
    void subCycleAndCopy()
    {
        Org org;
        org.dir.Me = org.dir.FindEmployeeByID(1);
        test::FakeAttachments att;
        TCBPlan parent = plan(1, 0);
        parent.ToName = QStringLiteral("赵磊");
        parent.TrueFileName = QStringLiteral("a.txt");
        parent.FileName = QStringLiteral("p20240301");
        for (bool copy : {false, true}) {
            org.sent.clear();
            TFPlanSave d(org.dir, org.v, att, org.hooks<TFPlanSave::Hooks>());
            if (copy)
                d.presetCopy(parent, {QStringLiteral("P"), QStringLiteral("D"), QStringLiteral("C"),
                                      QStringLiteral("A")});
            else
                d.presetSubCycle(parent, QStringLiteral("P"), QStringLiteral("D"));
            // prepare sends one due-date request using the parent's day count of 4.
            d.prepare();
            QCOMPARE(d.Title->text(), parent.Title);
            QCOMPARE(d.theDay->text(), QStringLiteral("4"));
            QCOMPARE(org.of(skHoDay).size(), 1);
            QCOMPARE(d.toObj->text(), copy ? QString() : QStringLiteral("赵磊"));
            QCOMPARE(d.CheckText->text(), copy ? QStringLiteral("C") : QString());
            if (copy)
                d.presetRecipient(*org.dir.FindEmployeeByID(2));
            // Passing through a memo without a change loses no preset text.
            QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason), out(QEvent::FocusOut, Qt::TabFocusReason);
            QCoreApplication::sendEvent(d.PlanText, &in);
            QCoreApplication::sendEvent(d.PlanText, &out);
            d.setDueDate(parent.PlanDate);
            d.OKClick();
            // The plan record is sent last, after all its texts.
            QCOMPARE(org.sent.last().kind, quint8(skSendPlan));
            const TCBPlan p = org.of(skSendPlan).first().as<TCBPlan>();
            QCOMPARE(p.PID, copy ? 0 : 42);
            QCOMPARE(p.ToID, 2);
            const QList<Sent> texts = org.of(skUpdateText);
            const QStringList expected = copy ? QStringList{QStringLiteral("P"), QStringLiteral("D"),
                                                            QStringLiteral("C"), QStringLiteral("A")}
                                              : QStringList{QStringLiteral("P"), QStringLiteral("D")};
            QCOMPARE(texts.size(), expected.size());
            // Texts go out in IDP, IDD, IDC, IDA order, matching Seq 1 to 4.
            const qint32 ids[] = {d.CBPlan.IDP, d.CBPlan.IDD, d.CBPlan.IDC, d.CBPlan.IDA};
            for (int i = 0; i < expected.size(); ++i) {
                const TCBText t = texts[i].as<TCBText>();
                QCOMPARE(t.Seq, i + 1);
                QCOMPARE(t.id, ids[i]);
                QCOMPARE(textOf(t), expected[i]);
            }
        }
    }

    void handover()
    {
        Org org;
        // A level 2 user hands over their own work: the from field shows their own name and cannot
        // be changed.
        org.dir.Me = org.dir.FindEmployeeByID(12); // level 2
        auto h = org.hooks<TFMove::Hooks>();
        h.pick = [](int) { return std::optional(TFMove::Pick{2, QStringLiteral("赵磊")}); };
        TFMove d(org.dir, h);
        QCOMPARE(d.toFrom->text(), QStringLiteral("其他2"));
        QVERIFY(!d.bselect->isEnabled());
        QVERIFY(d.unfinished->isChecked());
        d.OKClick();
        // OK with no target chosen is refused and sends nothing.
        QCOMPARE(org.messages.last(), QStringLiteral("请选择！！"));
        QVERIFY(org.sent.isEmpty());
        d.pickTo();
        d.OKClick();
        // Once a target is picked, OK asks for confirmation naming both people.
        QCOMPARE(org.messages.last(), QStringLiteral("你真的要把其他2的工作移交给赵磊吗?"));
        d.all->setChecked(true);
        d.OKClick();
        // After "all" is chosen there are two move records in all, from 12 to 2, the first with
        // TypeID 1 and the second with TypeID 0.
        QCOMPARE(org.sent.size(), 2);
        const TCBMove m1 = org.sent[0].as<TCBMove>(), m2 = org.sent[1].as<TCBMove>();
        QCOMPARE(m1.FromID, 12);
        QCOMPARE(m1.ToID, 2);
        QCOMPARE(m1.TypeID, 1);
        QCOMPARE(m2.TypeID, 0);
    }
};

// Creates the application object the widgets need and runs every slot with its data rows.
QTEST_MAIN(TestPlanWindows)
#include "tst_planwindows.moc"
