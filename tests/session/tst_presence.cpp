// Presence: how states are shown, the server's changes, the own-state
// display, and the automatic return from "离开" on the user's activity.
#include "sessionfixture.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QtTest>

#include <sys/socket.h>

using namespace tavik;
using namespace tavik::test;

namespace {

// Tests the presence rules in two ways: table functions that map a state string to a node image,
// tree text, tray icon and offline flag, and a session fixture with a scripted server that pushes
// state-change packets and records what the client sends. The helpers build a sample employee,
// encode server state packets, make mouse presses and read the button and time stamp the presence
// filter needs. The event-filter tests first put the own user, id 7, into automatic 离开. They then
// hand events straight to eventFilter and count the state packets that go out. countUpToMarker
// makes that count reliable by sending a known state last and waiting for it.
Employee person(const QString &state)
{
    Employee e;
    e.ID = 1;
    e.Name = QStringLiteral("李四");
    e.ToolTips = QStringLiteral("会计");
    e.State = state;
    return e;
}

// Encodes one server state-change record as a whole packet, so several can be joined into one
// sendRaw call to check that the client splits them.
QByteArray stateChange(qint32 id, const QString &state, bool isAuto)
{
    TCBStateChanged r;
    r.ID = id;
    r.State = state;
    r.IsAutoState = isAuto;
    return packet(skStateChanged, r);
}

// Sets both the changed button and the held buttons to b, at the same fixed local and global
// position.
QMouseEvent press(Qt::MouseButton b)
{
    return QMouseEvent(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), b, b, Qt::NoModifier);
}

// What the shell reads off an input event.
Presence::InputInfo inputOf(const QEvent *e)
{
    // Each field is filled only when the event has that type: a key press yields no button, and a
    // plain QEvent such as a bare MouseMove leaves both fields at their defaults.
    Presence::InputInfo info;
    if (const auto *m = dynamic_cast<const QMouseEvent *>(e))
        info.button = m->button();
    if (const auto *i = dynamic_cast<const QInputEvent *>(e))
        info.timestamp = i->timestamp();
    return info;
}

// Sends a state that is not automatic and waits for it: everything the
// filter sent before it has arrived by then.
int countUpToMarker(SessionFixture &f)
{
    // Returns -1 if the marker cannot be sent or no further packet arrives; the count is only
    // right if the filter itself never asks for 忙碌.
    if (!f.session->presence().ChangeMyState(QStringLiteral("忙碌"), false))
        return -1;
    for (;;) {
        auto sent = f.server.waitForPacket(skStateChanged);
        if (!sent)
            return -1;
        // Reads the state text as a length byte at offset 4 followed by that many GBK bytes from
        // offset 5; once the marker shows up, the total count minus the marker is the number the
        // filter sent.
        if (gbk::decode(sent->record.constData() + 5, quint8(sent->record.at(4))) == QStringLiteral("忙碌"))
            return f.server.count(skStateChanged) - 1;
    }
}

} // namespace

class TestPresence : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stateTable_data();
    void stateTable();
    void ownDisplay();
    void shortenedLabel_data();
    void shortenedLabel();
    void serverStateChanges();
    void automaticReturn();
    void oneInputAsksOnce();
    void manualAwayStaysAway();
    void failedStateChangeLogsOut();
};

// For 联机, 显示为脱机 and 断开 the expected text shows the tool tip (会计) instead of the state. Any state
// the table does not know, Chinese or Latin, is expected to behave like 离开: image 8, tray 2, the
// state in brackets, and not offline.
void TestPresence::stateTable_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("image");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tray");
    QTest::addColumn<bool>("offline");
    QTest::newRow("联机") << QStringLiteral("联机") << 7 << QStringLiteral("李四(会计)") << 1 << false;
    QTest::newRow("忙碌") << QStringLiteral("忙碌") << 9 << QStringLiteral("李四(忙碌)") << 3 << false;
    QTest::newRow("马上回来") << QStringLiteral("马上回来") << 8 << QStringLiteral("李四(马上回来)") << 2
                              << false;
    QTest::newRow("离开") << QStringLiteral("离开") << 8 << QStringLiteral("李四(离开)") << 2 << false;
    QTest::newRow("接听电话") << QStringLiteral("接听电话") << 9 << QStringLiteral("李四(接听电话)") << 3
                              << false;
    QTest::newRow("外出就餐") << QStringLiteral("外出就餐") << 8 << QStringLiteral("李四(外出就餐)") << 2
                              << false;
    QTest::newRow("参加会议") << QStringLiteral("参加会议") << 9 << QStringLiteral("李四(参加会议)") << 3
                              << false;
    QTest::newRow("显示为脱机") << QStringLiteral("显示为脱机") << 6 << QStringLiteral("李四(会计)") << 4
                                << true;
    QTest::newRow("断开") << QStringLiteral("断开") << 6 << QStringLiteral("李四(会计)") << 0 << true;
    QTest::newRow("other") << QStringLiteral("度假") << 8 << QStringLiteral("李四(度假)") << 2 << false;
    QTest::newRow("other, latin") << QStringLiteral("Away") << 8 << QStringLiteral("李四(Away)") << 2
                                  << false;
}

void TestPresence::stateTable()
{
    QFETCH(QString, state);
    QFETCH(int, image);
    QFETCH(QString, text);
    QFETCH(int, tray);
    QFETCH(bool, offline);
    const Employee e = person(state);
    QCOMPARE(presence::nodeImageIndex(state), image);
    QCOMPARE(presence::personNodeText(e), text);
    QCOMPARE(presence::trayIconIndex(&e), tray);
    QCOMPARE(presence::isOffline(state), offline);
}

void TestPresence::ownDisplay()
{
    // The own label keeps the tool tip while the tray hint shows the state after " -- "; with no
    // own employee both fall back to 未登录 and the tray icon to 0.
    const Employee me = person(QStringLiteral("忙碌"));
    QCOMPARE(presence::stateLabelText(&me), QStringLiteral("李四(会计)"));
    QCOMPARE(presence::trayHintText(QStringLiteral("任务"), &me), QStringLiteral("任务 -- 李四(忙碌)"));
    QCOMPARE(presence::stateLabelText(nullptr), QStringLiteral("未登录"));
    QCOMPARE(presence::trayHintText(QStringLiteral("任务"), nullptr), QStringLiteral("任务 -- 未登录"));
    QCOMPARE(presence::trayIconIndex(nullptr), 0);
}

// Worked case, counting two GBK bytes for each Chinese character: 欧阳 (4) + " ..." (4) + (忙碌) (6)
// is exactly 14, while keeping 修 as well would make 16; for Ab欧 it is 2 + 2 + 4 + 6. A label that
// fits keeps the tool tip, and a shortened one ends with the state.
void TestPresence::shortenedLabel_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("label");
    QTest::newRow("fits") << QStringLiteral("李四") << 40 << QStringLiteral("李四(会计)");
    QTest::newRow("double-byte name")
        << QStringLiteral("欧阳修远文") << 14 << QStringLiteral("欧阳 ...(忙碌)");
    QTest::newRow("mixed name") << QStringLiteral("Ab欧阳修c") << 14 << QStringLiteral("Ab欧 ...(忙碌)");
    QTest::newRow("trail bytes below 128")
        << QStringLiteral("丂丂丂丂丂") << 14 << QStringLiteral("丂丂 ...(忙碌)");
}

void TestPresence::shortenedLabel()
{
    QFETCH(QString, name);
    QFETCH(int, maxBytes);
    QFETCH(QString, label);
    Employee me = person(QStringLiteral("忙碌"));
    me.Name = name;
    // Width measured in GBK bytes for the test.
    auto tooWide = [maxBytes](const QString &t) { return gbk::byteLength(t) > maxBytes; };
    const QString fitted = presence::fitStateLabel(me, tooWide);
    QCOMPARE(fitted, label);
    // Guards the row with trail bytes below 128: cutting inside a two-byte character would leave a
    // U+FFFD replacement character.
    QVERIFY(!fitted.contains(QChar(0xFFFD)));
}

void TestPresence::serverStateChanges()
{
    // In the fixture directory id 5 is 李四 and id 7 is the own user 张三.
    SessionFixture f;
    QVERIFY(f.startServer());
    QVERIFY(f.logIn());
    Presence &p = f.session->presence();
    QSignalSpy changed(&p, &Presence::personStateChanged);
    // Three records arrive in one write: the client must split them, drop the unknown id 12345
    // without a signal and apply the other two.
    f.server.sendRaw(stateChange(5, QStringLiteral("忙碌"), false) +
                     stateChange(12345, QStringLiteral("忙碌"), false) +
                     stateChange(7, QStringLiteral("参加会议"), true));
    QTRY_COMPARE(changed.size(), 2); // the unknown id is ignored
    const Employee *li = f.dir.FindEmployeeByID(5);
    QCOMPARE(li->State, QStringLiteral("忙碌"));
    QCOMPARE(presence::personNodeText(*li), QStringLiteral("李四(忙碌)"));
    QCOMPARE(presence::nodeImageIndex(li->State), 9);
    // Me: the tray follows, the auto flag is taken over.
    QCOMPARE(f.dir.Me->State, QStringLiteral("参加会议"));
    QVERIFY(f.vars.IsAutoState);
    // The tray icon and hint follow the own state, while stateLabel keeps the name and title, as
    // in ownDisplay.
    QCOMPARE(p.trayIcon(), 3);
    QCOMPARE(p.trayHint(), QStringLiteral("Tavik工作安排 -- 张三(参加会议)"));
    QCOMPARE(f.session->stateLabel(), QStringLiteral("张三(经理)"));

    // A colleague who goes away keeps the addresses; one who disconnects has none.
    QCOMPARE(li->IP, QStringLiteral("203.0.113.5"));
    // Going to 断开 clears both address pairs of that colleague.
    f.server.sendRaw(stateChange(5, QStringLiteral("断开"), false));
    QTRY_COMPARE(li->State, QStringLiteral("断开"));
    QCOMPARE(li->LocalIP, QString());
    QCOMPARE(li->LocalPort, 0);
    QCOMPARE(li->IP, QString());
    QCOMPARE(li->Port, 0);

    // Logging out resets the tray icon to 0 and both texts to 未登录 right away, with no wait for the
    // server.
    f.session->ClientLogout();
    QCOMPARE(p.trayIcon(), 0);
    QCOMPARE(p.trayHint(), QStringLiteral("Tavik工作安排 -- 未登录"));
    QCOMPARE(f.session->stateLabel(), QStringLiteral("未登录"));
}

void TestPresence::automaticReturn()
{
    SessionFixture f;
    QVERIFY(f.startServer());
    QVERIFY(f.logIn());
    Presence &p = f.session->presence();
    // Installs inputOf so the filter can read the button and time stamp of each event.
    p.setInputOf(inputOf);
    QObject target;
    // The server marks the own user as automatically away, which arms the filter.
    f.server.sendRaw(stateChange(7, QStringLiteral("离开"), true));
    QTRY_VERIFY(f.vars.IsAutoState);

    // A bare mouse move is enough to ask to come back: the request is a 28-byte record with id 7,
    // the state 联机 of length 4, and byte 25 zero.
    QEvent move(QEvent::MouseMove);
    p.eventFilter(&target, &move);
    auto sent = f.server.waitForPacket(skStateChanged);
    QVERIFY(sent);
    QCOMPARE(sent->record.size(), 28);
    QCOMPARE(codec::load<qint32>(sent->record.constData()), 7);
    QCOMPARE(quint8(sent->record.at(4)), quint8(4));
    QCOMPARE(gbk::decode(sent->record.constData() + 5, 4), QStringLiteral("联机"));
    QCOMPARE(sent->record.at(25), char(0));

    // A left click does not count; a key, the right and the middle button do,
    // again and again until the server confirms.
    QMouseEvent left = press(Qt::LeftButton);
    p.eventFilter(&target, &left);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    p.eventFilter(&target, &key);
    QMouseEvent right = press(Qt::RightButton);
    p.eventFilter(&target, &right);
    QMouseEvent middle = press(Qt::MiddleButton);
    p.eventFilter(&target, &middle);
    // One packet for the move plus three for the key, right and middle presses.
    QTRY_COMPARE(f.server.count(skStateChanged), 4);

    // Once the server confirms a state that is not automatic, the filter stops asking: neither a
    // move nor a key adds a packet, so the count before the marker stays 4.
    f.server.sendRaw(stateChange(7, QStringLiteral("联机"), false));
    QTRY_VERIFY(!f.vars.IsAutoState);
    QTRY_COMPARE(f.dir.Me->State, QStringLiteral("联机"));
    QCOMPARE(p.trayIcon(), 1);
    QMouseEvent move2(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    p.eventFilter(&target, &move2);
    QKeyEvent key2(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier);
    p.eventFilter(&target, &key2);
    QCOMPARE(countUpToMarker(f), 4);
}

// One key press or mouse move reaches the filter once for every object it
// passes through (and as separate copies with one time stamp): it asks to
// come back once. A new input asks again until the server answers.
void TestPresence::oneInputAsksOnce()
{
    SessionFixture f;
    QVERIFY(f.startServer());
    QVERIFY(f.logIn());
    Presence &p = f.session->presence();
    p.setInputOf(inputOf);
    f.server.sendRaw(stateChange(7, QStringLiteral("离开"), true));
    QTRY_VERIFY(f.vars.IsAutoState);
    QObject window, widget, child;

    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    // Equal time stamps mark copies of one input, so the four deliveries of this press, to three
    // objects and as one clone, ask only once.
    key.setTimestamp(1000);
    for (QObject *o : {&child, &widget, &window})
        p.eventFilter(o, &key);
    std::unique_ptr<QEvent> copy(key.clone()); // the same press, delivered again
    p.eventFilter(&window, copy.get());
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    for (QObject *o : {&child, &widget, &window})
        p.eventFilter(o, &move); // no time stamp: the same event object
    // A new time stamp counts as new input and asks again, even though it reaches two objects: one
    // request for the key, one for the move and one for this key gives 3.
    QKeyEvent later(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier);
    later.setTimestamp(1001);
    p.eventFilter(&widget, &later);
    p.eventFilter(&window, &later);
    QCOMPARE(countUpToMarker(f), 3);
}

void TestPresence::manualAwayStaysAway()
{
    SessionFixture f;
    QVERIFY(f.startServer());
    QVERIFY(f.logIn());
    Presence &p = f.session->presence();
    // An automatic 离开 followed directly by a manual one leaves the user away without the auto
    // flag, so the filter must not bring them back.
    f.server.sendRaw(stateChange(7, QStringLiteral("离开"), true) +
                     stateChange(7, QStringLiteral("离开"), false));
    QTRY_VERIFY(!f.vars.IsAutoState);
    QTRY_COMPARE(f.dir.Me->State, QStringLiteral("离开"));
    QObject target;
    QEvent move(QEvent::MouseMove);
    p.eventFilter(&target, &move);
    QVERIFY(p.ChangeMyState(QStringLiteral("忙碌"), false)); // something that is sent, to sync on
    auto sent = f.server.waitForPacket(skStateChanged);
    QVERIFY(sent);
    QCOMPARE(gbk::decode(sent->record.constData() + 5, quint8(sent->record.at(4))), QStringLiteral("忙碌"));
    // Only the marker was sent: the mouse move asked for nothing.
    QCOMPARE(f.server.count(skStateChanged), 1);
}

void TestPresence::failedStateChangeLogsOut()
{
    SessionFixture f;
    QVERIFY(f.startServer());
    QVERIFY(f.logIn());
    Presence &p = f.session->presence();
    QSignalSpy error(&p, &Presence::errorMessage);
    // Closing the write side of the client socket makes the next send fail.
    QCOMPARE(::shutdown(f.session->socketDescriptor(), SHUT_WR), 0);
    QVERIFY(!p.ChangeMyState(QStringLiteral("忙碌"), false));
    // A failed change reports one error with a title and a text, and drops both the login and the
    // connection.
    QCOMPARE(error.size(), 1);
    QCOMPARE(error.at(0).at(0).toString(), QStringLiteral("错误"));
    QCOMPARE(error.at(0).at(1).toString(), QStringLiteral("更改状态失败！"));
    QVERIFY(!f.session->loggedIn());
    QVERIFY(!f.session->connected());
}

QTEST_MAIN(TestPresence)
#include "tst_presence.moc"
