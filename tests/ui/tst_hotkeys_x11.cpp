// Global hot keys on a real X server: the test starts its own Xvfb, grabs
// keys through the xcb platform and presses them with xdotool. Xvfb and
// xdotool are test peers: without them the test fails (see support/peers.h).
#include "directory/directory.h"
#include "directory/varnix.h"
#include "messaging/messagingcontroller.h"
#include "messaging/tfsysinfo.h"
#include "platform/hotkeys.h"
#include "session/session.h"
#include "settings/settingsstore.h"
#include "shell/fmain.h"
#include "shell/maincontroller.h"
#include "shell/shellcontext.h"
#include "support/fakeservices.h"
#include "support/peers.h"
#include "texts/textrouter.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tavik;
using namespace tavik::platform;

namespace {

bool press(const QString &keys)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    return p.waitForFinished(5000) && p.exitCode() == 0;
}

QString g_skipReason;

// X delivers the key events of one client in the order the server got them:
// once the press of a grabbed marker key has arrived, any activation by the
// keys pressed before it has arrived too. Returns the entries activated
// before the marker's, or {-1} when the marker never came.
QList<int> activationsUpTo(QSignalSpy &activated, int markerEntry)
{
    QList<int> before;
    for (;;) {
        if (activated.isEmpty() && !activated.wait(10000))
            return {-1};
        const int entry = activated.takeFirst().first().toInt();
        if (entry == markerEntry)
            return before;
        before.append(entry);
    }
}

} // namespace

class TestHotKeysX11 : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TAVIK_REQUIRE_PEER(g_skipReason.isEmpty(), g_skipReason);
        QVERIFY(GlobalHotKeys::platformSupported());
    }

    void pressedCombinationsActivateTheirEntry()
    {
        GlobalHotKeys keys;
        QSignalSpy activated(&keys, &GlobalHotKeys::activated);
        QVERIFY(keys.apply(0, HotKeyCombo{true, false, false, 36})); // Ctrl+Z
        QVERIFY(keys.isGrabbed(0));
        QVERIFY(keys.apply(1, HotKeyCombo{false, true, true, 41})); // Shift+Alt+F5
        QVERIFY(press(QStringLiteral("ctrl+z")));
        QVERIFY(activated.wait(10000));
        QCOMPARE(activated.takeFirst().first().toInt(), 0);
        QVERIFY(press(QStringLiteral("shift+alt+F5")));
        QVERIFY(activated.wait(10000));
        QCOMPARE(activated.takeFirst().first().toInt(), 1);

        // Without its modifier the key is not ours; a disabled entry is silent.
        keys.disable(0);
        QVERIFY(press(QStringLiteral("ctrl+z")));
        QVERIFY(press(QStringLiteral("z")));
        QVERIFY(press(QStringLiteral("shift+alt+F5"))); // the marker
        QCOMPARE(activationsUpTo(activated, 1), QList<int>());
    }

    void keyWithoutModifierStaysDisabled()
    {
        GlobalHotKeys keys;
        QSignalSpy activated(&keys, &GlobalHotKeys::activated);
        QVERIFY(!keys.apply(0, HotKeyCombo{false, false, false, 37})); // F1 alone
        QVERIFY(!keys.isGrabbed(0));
        QVERIFY(!keys.apply(1, HotKeyCombo{true, false, false, 0})); // Ctrl and no key
        QVERIFY(!keys.isGrabbed(1));
        QVERIFY(keys.apply(1, HotKeyCombo{true, false, false, 36})); // Ctrl+Z, the marker
        QVERIFY(press(QStringLiteral("F1")));
        QVERIFY(press(QStringLiteral("ctrl+z")));
        QCOMPARE(activationsUpTo(activated, 1), QList<int>());
    }

    void storedHotKeyBringsTheWindowBack()
    {
        QTemporaryDir tmp;
        SettingsStore store(tmp.path());
        Varnix v;
        RegWrite(store, QStringLiteral("Ctrl"), QStringLiteral("1"), v.AppKey);
        RegWrite(store, QStringLiteral("Key"), QStringLiteral("36"), v.AppKey);
        Directory dir;
        Session session(v, dir);
        ui::TFMain window;
        ui::MainController controller(v, dir, session, store, window);
        controller.applyHotKeys();
        QVERIFY(controller.hotKeys()->isGrabbed(0));
        QVERIFY(!controller.hotKeys()->isEnabled(1));
        window.setHidesToTray(true); // as on a desktop with a tray
        window.show();
        window.hideToTray();
        QVERIFY(window.isHidden());
        QVERIFY(press(QStringLiteral("ctrl+z")));
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 10000);
        QVERIFY(!window.commands().MOpen->isVisible());
    }

    // The first hot key is the tray's double click: with a message unread it
    // opens the reader (the main window stays in the tray); with none, it
    // brings the main window back.
    void firstHotKeyOpensTheReader()
    {
        QTemporaryDir tmp;
        SettingsStore store(tmp.path());
        Varnix v;
        v.HintCount = false; // the reader opens by the key only, never by its timer
        v.DontPlaySound = true;
        RegWrite(store, QStringLiteral("Ctrl"), QStringLiteral("1"), v.AppKey);
        RegWrite(store, QStringLiteral("Key"), QStringLiteral("36"), v.AppKey);
        Directory dir;
        Session session(v, dir);
        ui::TFMain window;
        ui::MainController controller(v, dir, session, store, window);
        test::FakeAlert alert;
        test::FakeAttachments attachments;
        test::FakeExporter exporter;
        TextRouter texts(session);
        ui::ShellContext ctx{v, dir, session, store, window, controller, alert, attachments, exporter, texts};
        ui::MessagingController messaging(ctx);
        controller.applyHotKeys();
        QVERIFY(controller.hotKeys()->isGrabbed(0));
        window.setHidesToTray(true);
        window.show();
        window.hideToTray();

        TCBMsg m;
        m.TypeID = 1;
        m.FromObj = QStringLiteral("liuyang");
        m.Title = QStringLiteral("周会");
        m.Content = QStringLiteral("下午三点开会");
        messaging.inbox().ProcessCBMsg(m);
        QVERIFY(!messaging.reader()->isVisible());
        QVERIFY(press(QStringLiteral("ctrl+z")));
        QTRY_VERIFY_WITH_TIMEOUT(messaging.reader()->isVisible(), 10000);
        QCOMPARE(messaging.inbox().shown()->Title, QStringLiteral("周会"));
        QVERIFY(window.isHidden());

        // Read and closed: the key now brings the main window back.
        messaging.reader()->close();
        QVERIFY(messaging.inbox().unread().isEmpty());
        QVERIFY(press(QStringLiteral("ctrl+z")));
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 10000);
        QVERIFY(!messaging.reader()->isVisible());
    }
};

int main(int argc, char **argv)
{
    // A private X server; its display number comes back on stdout when ready.
    QProcess xvfb;
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        g_skipReason = QStringLiteral("Xvfb or xdotool is not installed");
    } else {
        xvfb.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp")});
        QByteArray display;
        while (xvfb.waitForReadyRead(10000)) {
            display += xvfb.readAllStandardOutput();
            if (display.contains('\n'))
                break;
        }
        if (display.trimmed().isEmpty()) {
            g_skipReason = QStringLiteral("Xvfb did not start");
        } else {
            qputenv("DISPLAY", ":" + display.trimmed());
            qputenv("QT_QPA_PLATFORM", "xcb");
        }
    }
    int rc = 0;
    {
        if (!g_skipReason.isEmpty())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        TestHotKeysX11 test;
        rc = QTest::qExec(&test, argc, argv);
    }
    if (xvfb.state() != QProcess::NotRunning) {
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }
    return rc;
}

#include "tst_hotkeys_x11.moc"
