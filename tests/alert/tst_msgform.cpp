// The alert pop-up as a window: its size, place and look, the slide driven
// step by step, a second alert replacing the first, the focus staying where
// it was, and clicks: the text asks the server for the plan (the packet the
// scripted server receives), everything else parks the pop-up.
#include "../session/sessionfixture.h"

#include "alert/tmsgform.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <algorithm>

using namespace tavik;
using namespace tavik::ui;

namespace {

QRect workArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Steps the pop-up until its phase changes (at most a few hundred steps).
void stepUntilNot(TMsgForm &f, AlertPhase phase)
{
    for (int i = 0; i < 500 && f.cycle().phase() == phase; ++i)
        f.step();
}

} // namespace

class TestMsgForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_fx = std::make_unique<test::SessionFixture>();
        m_form = std::make_unique<TMsgForm>(m_fx->vars, *m_fx->session);
    }
    void cleanup()
    {
        m_form.reset();
        m_fx.reset();
    }

    void looksAndStartsParked()
    {
        TMsgForm &f = *m_form;
        QCOMPARE(f.size(), QSize(183, 125));
        QVERIFY(f.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(f.windowType(), Qt::Tool); // no taskbar button
        QVERIFY(f.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(f.windowFlags() & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(f.testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(f.palette().color(QPalette::Window), QColor(0xC1, 0xE0, 0xFF));
        QCOMPARE(f.lblTitle()->geometry(), QRect(48, 12, 121, 25));
        QVERIFY(f.lblTitle()->font().bold());
        QCOMPARE(f.lblMsg()->geometry(), QRect(10, 41, 164, 56));
        QVERIFY(f.lblMsg()->font().underline());
        QVERIFY(f.lblMsg()->wordWrap());
        QCOMPARE(f.findChild<QLabel *>(QStringLiteral("Image1"))->geometry(), QRect(8, 5, 32, 32));
        QCOMPARE(f.findChild<QLabel *>(QStringLiteral("Image2"))->size(), QSize(16, 15));
        QVERIFY(!f.isVisible());
        QCOMPARE(f.cycle().phase(), AlertPhase::Parked);
        QVERIFY(!f.timer().isActive());
    }

    void slidesUpHoldsAndParks()
    {
        TMsgForm &f = *m_form;
        m_fx->vars.MsgTime = 2;
        const QRect area = workArea();
        f.ShowAlert(QStringLiteral("周报"), QStringLiteral("请在今天下班前提交"), mkError, 0);
        QVERIFY(f.isVisible());
        QCOMPARE(f.lblTitle()->text(), QStringLiteral("周报"));
        QCOMPARE(f.lblMsg()->text(), QStringLiteral("请在今天下班前提交"));
        QCOMPARE(f.kind(), mkError);
        QCOMPARE(f.x(), area.right() + 1 - 183 - 3);
        QCOMPARE(f.y(), area.bottom() + 1 + 10);
        QVERIFY(f.timer().isActive());
        QCOMPARE(f.timer().interval(), 30);

        f.step();
        QCOMPARE(f.y(), area.bottom() + 1 + 10 - 15);
        stepUntilNot(f, AlertPhase::Rising);
        QCOMPARE(f.cycle().phase(), AlertPhase::Holding);
        QCOMPARE(f.y(), area.bottom() + 1 - 125);
        QCOMPARE(f.timer().interval(), 2000); // MsgTime seconds
        stepUntilNot(f, AlertPhase::Holding);
        stepUntilNot(f, AlertPhase::Falling);
        QCOMPARE(f.cycle().phase(), AlertPhase::Parked);
        QVERIFY(!f.isVisible());
        QVERIFY(!f.timer().isActive());
    }

    void theTimerDrivesTheCycle()
    {
        // MsgTime 1: the whole cycle is about 1.6 s of timer steps; the test
        // waits for the pop-up to park, an event that must come, and reads
        // the phases the timer's steps went through on the way.
        TMsgForm &f = *m_form;
        m_fx->vars.MsgTime = 1;
        QList<std::pair<AlertPhase, int>> steps; // phase and top after each step
        QObject probe;
        connect(&f.timer(), &QTimer::timeout, &probe, [&] {
            steps.append({f.cycle().phase(), f.y()});
        }); // after the form's own step
        f.ShowAlert(QStringLiteral("公告"), QStringLiteral("新的公告"), mkInfo, 0);
        QTRY_COMPARE_WITH_TIMEOUT(f.cycle().phase(), AlertPhase::Parked, 30000);
        QVERIFY(!f.isVisible());
        const auto holding = std::find_if(steps.begin(), steps.end(),
                                          [](const auto &s) { return s.first == AlertPhase::Holding; });
        QVERIFY(holding != steps.end());
        QCOMPARE(holding->second, workArea().bottom() + 1 - 125);
        QCOMPARE(steps.first().first, AlertPhase::Rising);
        QCOMPARE(steps.last().first, AlertPhase::Parked);
    }

    void aSecondAlertReplacesTheFirst()
    {
        TMsgForm &f = *m_form;
        f.ShowAlert(QStringLiteral("第一"), QStringLiteral("一"), mkError, 3);
        for (int i = 0; i < 4; ++i)
            f.step();
        const int y = f.y();
        f.ShowAlert(QStringLiteral("第二"), QStringLiteral("二"), mkInfo, 0);
        QCOMPARE(f.y(), y); // restarts from where it is
        QCOMPARE(f.cycle().phase(), AlertPhase::Rising);
        QCOMPARE(f.lblTitle()->text(), QStringLiteral("第二"));
        QCOMPARE(f.lblMsg()->text(), QStringLiteral("二"));
        QCOMPARE(f.kind(), mkInfo);
        QCOMPARE(f.Planid(), 0);
        const QWidgetList tops = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(tops.begin(), tops.end(),
                               [](QWidget *w) { return qobject_cast<TMsgForm *>(w) != nullptr; }),
                 1);
    }

    void neverTakesTheFocus()
    {
        QWidget main;
        main.setWindowTitle(QStringLiteral("main"));
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        m_form->ShowAlert(QStringLiteral("提醒"), QStringLiteral("文字"), mkInfo, 5);
        QVERIFY(m_form->isVisible());
        QCOMPARE(QApplication::activeWindow(), &main);
        m_form->step();
        QCOMPARE(QApplication::activeWindow(), &main);
    }

    void clicks_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("parks");
        QTest::newRow("text") << QStringLiteral("lblMsg") << false;
        QTest::newRow("title") << QStringLiteral("lblTitle") << true;
        QTest::newRow("icon") << QStringLiteral("Image1") << true;
        QTest::newRow("close glyph") << QStringLiteral("Image2") << true;
        QTest::newRow("pop-up") << QStringLiteral("MsgForm") << true;
    }
    void clicks()
    {
        QFETCH(QString, target);
        QFETCH(bool, parks);
        TMsgForm &f = *m_form;
        f.ShowAlert(QStringLiteral("提醒"), QStringLiteral("文字"), mkInfo, 0);
        stepUntilNot(f, AlertPhase::Rising);
        QWidget *w = target == f.objectName() ? &f : f.findChild<QWidget *>(target);
        QVERIFY(w);
        const QPoint at = w == &f ? QPoint(100, 110) : w->rect().center();
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
        QCOMPARE(f.cycle().phase(), parks ? AlertPhase::Parked : AlertPhase::Holding);
        QCOMPARE(f.isVisible(), !parks);
        QCOMPARE(f.timer().isActive(), !parks);
    }

    // Plan and bulletin titles come from other users: shown as written, never
    // laid out as markup (which could load a local file).
    void alertTextIsPlainText()
    {
        TMsgForm &f = *m_form;
        const QString title = QStringLiteral("<h1>季度计划</h1>");
        const QString info = QStringLiteral("<img src=\"missing.png\">还有1天");
        f.ShowAlert(title, info, mkInfo, 0);
        QCOMPARE(f.lblTitle()->textFormat(), Qt::PlainText);
        QCOMPARE(f.lblMsg()->textFormat(), Qt::PlainText);
        QCOMPARE(f.lblTitle()->text(), title);
        QCOMPARE(f.lblMsg()->text(), info);
    }

    void clickingTheTextAsksForThePlan()
    {
        QVERIFY(m_fx->startServer());
        QVERIFY(m_fx->logIn());
        TMsgForm &f = *m_form;
        QSignalSpy requested(&f, &TMsgForm::planRequested);

        // A bulletin's alert (no plan): the click sends nothing.
        f.ShowAlert(QStringLiteral("公告"), QStringLiteral("放假通知"), mkInfo, 0);
        QTest::mouseClick(f.lblMsg(), Qt::LeftButton, {}, f.lblMsg()->rect().center());
        QCOMPARE(requested.count(), 0);

        // A plan's reminder: skPlanInfo with a TCBPlan carrying only the id.
        f.ShowAlert(QStringLiteral("季度计划"), QStringLiteral("还有1天到期"), mkInfo, 4711);
        QTest::mouseClick(f.lblMsg(), Qt::LeftButton, {}, f.lblMsg()->rect().center());
        auto p = m_fx->server.waitForPacket(skPlanInfo);
        QVERIFY(p);
        TCBPlan expected;
        expected.id = 4711;
        QCOMPARE(p->record, packet(skPlanInfo, expected).mid(1));
        QCOMPARE(p->record.size(), 1656);
        QCOMPARE(requested.count(), 1);
        // The bulletin's click came first and sent nothing: this is the only one.
        QCOMPARE(m_fx->server.count(skPlanInfo), 1);
        QVERIFY(f.cycle().running()); // the pop-up stays
    }

private:
    std::unique_ptr<test::SessionFixture> m_fx;
    std::unique_ptr<TMsgForm> m_form;
};

QTEST_MAIN(TestMsgForm)
#include "tst_msgform.moc"
