// The main window's frame, tray and skin, offscreen.
#include "shell/fmain.h"
#include "shell/skin.h"
#include "shell/tray.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace tavik::ui;

class TestShell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Separators are recorded as "-" so that the grouping of the menu is compared as well as the
    // texts.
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
        // A freshly built, logged-out window makes MOpen the menu's default action, hides it and
        // MAbout, and leaves MDisconnect disabled.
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
        // The hidden 网签 page is no tab at all (a hidden tab could still be
        // pressed by a screen reader).
        QCOMPARE(titles, (QStringList{QStringLiteral("我的工作"), QStringLiteral("我发布的工作"),
                                      QStringLiteral("部门工作"), QStringLiteral("工作报告"),
                                      QStringLiteral("工作日记")}));
        // The web page widget still exists, since page() returns it, but it was never added to the
        // tab widget, so indexOf gives -1.
        QVERIFY(!w.isPageVisible(TFMain::PageWeb));
        QCOMPARE(w.pages()->indexOf(w.page(TFMain::PageWeb)), -1);
        QVERIFY(w.isPageVisible(TFMain::PageMyWork));
    }

    void closingHidesIntoTrayUnlessTerminating()
    {
        TFMain w;
        // The offscreen platform has no tray, so hiding into the tray has to be switched on by
        // hand here.
        w.setHidesToTray(true); // as on a desktop with a tray
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        bool terminate = false;
        // The handler answers through the pointer and captures the flag by reference, so setting
        // it at 178 changes the answer for the next close.
        connect(&w, &TFMain::closeRequested, this, [&terminate](bool *t) { *t = terminate; });
        // With the answer false, closing hides the window and shows MOpen, so the user can bring
        // the window back; triggering MOpen reverses both.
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

    // Without a tray (offscreen has none) closing minimises: the window stays
    // reachable from the taskbar.
    void closingWithoutATrayMinimises()
    {
        // Here hidesToTray() stays false because no tray was found, so close() keeps the window
        // visible but minimised and MOpen stays hidden.
        TFMain w;
        QVERIFY(!w.tray()->hasSystemTray());
        QVERIFY(!w.hidesToTray());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.close();
        QVERIFY(w.isVisible());
        QVERIFY(w.isMinimized());
        QVERIFY(!w.commands().MOpen->isVisible());
    }

    // The sound the settings name by default is shipped beside the program:
    // a PCM wave that is not silence.
    void arrivalSoundIsShipped()
    {
        // TAVIK_BIN_DIR is a compile-time path string glued to the literal, so the file is looked
        // up in the build's program folder.
        QFile f(QStringLiteral(TAVIK_BIN_DIR "/Sound/Type.wav"));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        const QByteArray wav = f.readAll();
        // The checks assume the plain 44-byte header: 12 bytes of RIFF descriptor, 24 of "fmt "
        // chunk and 8 of "data" chunk header. A file this short holds no samples.
        QVERIFY(wav.size() > 44);
        // WAV fields are little-endian, so u16 puts the second byte high, and u32 joins two such
        // halves, lower first.
        auto u16 = [&wav](int at) { return quint16(quint8(wav[at]) | quint8(wav[at + 1]) << 8); };
        auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
        // Offset 20 is the sample format, where 1 means PCM. Offset 34 is bits per sample, and
        // offset 36 must begin the data chunk directly.
        QCOMPARE(u16(20), quint16(1)); // PCM
        QCOMPARE(u16(34), quint16(16));
        QCOMPARE(wav.mid(36, 4), QByteArray("data"));
        const quint32 bytes = u32(40);
        // The data size at offset 40 plus the 44 header bytes must equal the file size, so no
        // chunks follow the samples.
        QCOMPARE(qsizetype(bytes) + 44, wav.size());
        // Offset 28 holds bytes per second. For example, 16-bit mono at 44100 Hz is 88200 bytes/s,
        // so 44100 data bytes last 0.5 s, which is inside the allowed range.
        const double seconds = double(bytes) / u32(28);
        QVERIFY2(seconds > 0.2 && seconds < 2.0, qPrintable(QString::number(seconds)));
        int peak = 0;
        // Each step reads one signed 16-bit sample. A peak above 3000 out of 32767 shows the sound
        // is audible and not near-silence.
        for (qsizetype i = 44; i + 1 < wav.size(); i += 2)
            peak = qMax(peak, qAbs(int(qint16(u16(int(i))))));
        QVERIFY(peak > 3000);
    }

    // Standard buttons read in Chinese once Qt's translations are loaded.
    void qtTextsInChinese()
    {
        // The buttons are built after the translations are installed, so they pick up the Chinese
        // texts.
        QVERIFY(installQtTranslations(*qApp));
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    }

    // Nobody logged in: the header keeps its own height under a tall window,
    // "文件" and the state label one under the other.
    void loggedOutHeaderStaysCompact()
    {
        TFMain w;
        // A narrow, tall window leaves spare height that a stretching header would take; the
        // header must stay at its size hint and at the top.
        w.resize(220, 640);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *panel = w.findChild<QFrame *>(QStringLiteral("TopPanel"));
        QVERIFY(panel);
        QCOMPARE(panel->height(), panel->sizeHint().height());
        QVERIFY(panel->height() < 80);
        QCOMPARE(panel->y(), 0);
        auto *file = w.findChild<QToolButton *>(QStringLiteral("LblFile"));
        QVERIFY(file);
        // The gap is the space from the bottom of the "文件" button to the top of the state label. A
        // value from 0 to 11 pixels means they sit stacked, close together.
        const int gap = w.stateLabel()->y() - (file->y() + file->height());
        QVERIFY2(gap >= 0 && gap < 12, qPrintable(QString::number(gap)));
        QCOMPARE(w.stateLabel()->textFormat(), Qt::PlainText); // names from the directory, never markup
    }

    void balloonsReachTheUserWithoutATray()
    {
        // Without a system tray, the Tray falls back to its own balloon window; the test checks
        // its title, its plain-text labels and that it closes by itself.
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
        // The server's refusal text and names are shown as written, never as markup.
        for (const auto *name : {"BalloonTitle", "BalloonText"})
            QCOMPARE(window->findChild<QLabel *>(QLatin1StringView(name))->textFormat(), Qt::PlainText);
        QCOMPARE(tray.lastBalloon().icon, BalloonIcon::Error);
        // The time-out closes the balloon; QTRY polls and keeps processing events for up to 15 s
        // until the window is hidden.
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 15000); // the time-out closes it
    }

    void iconCycling()
    {
        Tray tray(nullptr, 20);
        // Icon index 3 is shown directly until flashing starts.
        tray.setIconIndex(3);
        QCOMPARE(tray.shownIconIndex(), 3);
        tray.setFlashing(true);
        // While flashing, the shown index alternates between 5 and 3. QTRY_COMPARE keeps
        // processing events until each value appears.
        QTRY_COMPARE(tray.shownIconIndex(), 5);
        QTRY_COMPARE(tray.shownIconIndex(), 3);
        // An index set during flashing does not show at once; it is stored and shown when flashing
        // stops.
        tray.setIconIndex(1); // kept for the end of the cycling
        tray.setFlashing(false);
        QCOMPARE(tray.shownIconIndex(), 1);
        // Index 9 is out of range, so the stored index falls back to 0.
        tray.setIconIndex(9); // out of range: the logged-out icon
        QCOMPARE(tray.iconIndex(), 0);
    }

    // skin.ini names its style sheet relative to the skin's own folder. applySkin loads that sheet
    // into the application and returns false when it refuses.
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
        // From MySkins/蓝天, "../../outside.qss" leads to the temporary directory's root, where a
        // real sheet is written, so the refusal is not due to a missing file.
        write(folder + QStringLiteral("/skin.ini"), "[Skin]\nStyleSheet=../../outside.qss\n");
        write(dir.path() + QStringLiteral("/outside.qss"), "QLabel { color: blue; }");
        QVERIFY(!applySkin(*app, folder + QStringLiteral("/skin.ini")));
        QCOMPARE(app->styleSheet(), QStringLiteral("QLabel { color: red; }"));
        // The QApplication is shared by every test function in this run, so the sheet is cleared
        // to keep it from styling later tests.
        app->setStyleSheet(QString());
    }

    void shippedDefaultSkinLoads()
    {
        // The default skin is read from the source tree, so the shipped skin.ini and the sheet it
        // names are checked as committed.
        const QString ini = QStringLiteral(TAVIK_SOURCE_DIR "/src/client/app/MySkins/蓝天/skin.ini");
        QVERIFY(!readSkinStyleSheet(ini).isEmpty());
    }
};

// QTEST_MAIN builds a QApplication, which the widgets need; the platform test only needs
// QTEST_GUILESS_MAIN.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
