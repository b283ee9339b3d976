// The main window's frame, tray and skin, offscreen.
#include "shell/fmain.h"
#include "shell/skin.h"
#include "shell/tray.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace tavik::ui;

class TestShell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fileMenuOrder()
    {
        TFMain w;
        QStringList texts;
        for (QAction *a : w.fileMenu()->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        const QStringList expected = {QStringLiteral("打开主窗口(&O)"),
                                      QStringLiteral("登录(&I)"),
                                      QStringLiteral("系统设置(&C)..."),
                                      QStringLiteral("注销(N)"),
                                      QStringLiteral("查找服务器"),
                                      QStringLiteral("更改密码"),
                                      QStringLiteral("查看详细资料(&C)"),
                                      QStringLiteral("消息提示"),
                                      QStringLiteral("ftp被动模式"),
                                      QStringLiteral("-"),
                                      QStringLiteral("公告发送"),
                                      QStringLiteral("公告查询"),
                                      QStringLiteral("消息发送"),
                                      QStringLiteral("接收信息记录(&B)..."),
                                      QStringLiteral("发送信息记录"),
                                      QStringLiteral("-"),
                                      QStringLiteral("工作安排"),
                                      QStringLiteral("工作查询"),
                                      QStringLiteral("工作状态统计"),
                                      QStringLiteral("工作质量统计"),
                                      QStringLiteral("工作移交"),
                                      QStringLiteral("-"),
                                      QStringLiteral("工作报告录入"),
                                      QStringLiteral("工作报告查询"),
                                      QStringLiteral("工作日记录入"),
                                      QStringLiteral("工作日记查询"),
                                      QStringLiteral("-"),
                                      QStringLiteral("关于"),
                                      QStringLiteral("退出(&X)")};
        QCOMPARE(texts, expected);
        QCOMPARE(w.fileMenu()->defaultAction(), w.commands().MOpen);
        QVERIFY(!w.commands().MOpen->isVisible());
        QVERIFY(!w.commands().MAbout->isVisible());
        QVERIFY(!w.commands().MDisconnect->isEnabled());
        QVERIFY(w.commands().MHint->isCheckable());
    }

    void tabsInOrderWebHidden()
    {
        TFMain w;
        QStringList titles;
        for (int i = 0; i < w.pages()->count(); ++i)
            titles << w.pages()->tabText(i);
        QCOMPARE(titles, (QStringList{QStringLiteral("我的工作"), QStringLiteral("我发布的工作"),
                                      QStringLiteral("部门工作"), QStringLiteral("工作报告"),
                                      QStringLiteral("工作日记"), QStringLiteral("网签")}));
        QVERIFY(!w.isPageVisible(TFMain::PageWeb));
        QVERIFY(!w.pages()->isTabVisible(TFMain::PageWeb));
        QVERIFY(w.isPageVisible(TFMain::PageMyWork));
    }

    void closingHidesIntoTrayUnlessTerminating()
    {
        TFMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        bool terminate = false;
        connect(&w, &TFMain::closeRequested, this, [&terminate](bool *t) { *t = terminate; });
        w.close();
        QVERIFY(w.isHidden());
        QVERIFY(w.commands().MOpen->isVisible());

        w.commands().MOpen->trigger();
        QVERIFY(w.isVisible());
        QVERIFY(!w.commands().MOpen->isVisible());

        terminate = true;
        w.close();
        QVERIFY(!w.commands().MOpen->isVisible()); // not hidden into the tray
    }

    void balloonsReachTheUserWithoutATray()
    {
        Tray tray;
        QVERIFY(!tray.hasSystemTray()); // offscreen has none
        QSignalSpy shown(&tray, &Tray::balloonShown);
        tray.showBalloon(QStringLiteral("连接失败"), QStringLiteral("未能连接至服务器，请检查网络设置！"),
                         BalloonIcon::Error, 1);
        QCOMPARE(shown.count(), 1);
        QWidget *window = tray.balloonWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->findChild<QLabel *>(QStringLiteral("BalloonTitle"))->text(),
                 QStringLiteral("连接失败"));
        QCOMPARE(tray.lastBalloon().icon, BalloonIcon::Error);
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 3000); // the time-out closes it
    }

    void iconCycling()
    {
        Tray tray(nullptr, 20);
        tray.setIconIndex(3);
        QCOMPARE(tray.shownIconIndex(), 3);
        tray.setFlashing(true);
        QTRY_COMPARE(tray.shownIconIndex(), 5);
        QTRY_COMPARE(tray.shownIconIndex(), 3);
        tray.setIconIndex(1); // kept for the end of the cycling
        tray.setFlashing(false);
        QCOMPARE(tray.shownIconIndex(), 1);
        tray.setIconIndex(9); // out of range: the logged-out icon
        QCOMPARE(tray.iconIndex(), 0);
    }

    void skins()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/MySkins/蓝天");
        QVERIFY(QDir().mkpath(folder));
        auto write = [](const QString &path, const QByteArray &data) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(data);
        };
        write(folder + QStringLiteral("/skin.ini"), "[Skin]\nStyleSheet=a.qss\n");
        write(folder + QStringLiteral("/a.qss"), "QLabel { color: red; }");
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        QVERIFY(applySkin(*app, folder + QStringLiteral("/skin.ini")));
        QCOMPARE(app->styleSheet(), QStringLiteral("QLabel { color: red; }"));

        // Missing skin, or a sheet outside the skin's folder: the look stays.
        QVERIFY(!applySkin(*app, dir.path() + QStringLiteral("/MySkins/none/skin.ini")));
        write(folder + QStringLiteral("/skin.ini"), "[Skin]\nStyleSheet=../../outside.qss\n");
        write(dir.path() + QStringLiteral("/outside.qss"), "QLabel { color: blue; }");
        QVERIFY(!applySkin(*app, folder + QStringLiteral("/skin.ini")));
        QCOMPARE(app->styleSheet(), QStringLiteral("QLabel { color: red; }"));
        app->setStyleSheet(QString());
    }

    void shippedDefaultSkinLoads()
    {
        const QString ini = QStringLiteral(TAVIK_SOURCE_DIR "/src/client/app/MySkins/蓝天/skin.ini");
        QVERIFY(!readSkinStyleSheet(ini).isEmpty());
    }
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
