// One client with its main window and the shell's context (fakes for the
// alert, attachments and export services) logged in to the scripted server,
// for the tests of the report, diary and bulletin windows. Message boxes are
// recorded instead of shown.
#pragma once

#include "directory/directory.h"
#include "directory/varnix.h"
#include "session/session.h"
#include "settings/messages.h"
#include "settings/settingsstore.h"
#include "shell/fmain.h"
#include "shell/maincontroller.h"
#include "shell/shellcontext.h"
#include "support/fakeserver.h"
#include "support/fakeservices.h"
#include "texts/textrouter.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tavik::test {

struct ShellClient
{
    QTemporaryDir tmp;
    SettingsStore store{tmp.path()};
    Varnix v;
    Directory dir;
    Session session{v, dir};
    ui::TFMain window;
    ui::MainController controller{v, dir, session, store, window};
    TextRouter texts{session};
    FakeAlert alert;
    FakeAttachments attachments;
    FakeExporter exporter;
    ui::ShellContext ctx{v, dir, session, store, window, controller, alert, attachments, exporter, texts};
    QStringList messages; // "caption: text" of every message box

    ShellClient()
    {
        v.HostName = QStringLiteral("127.0.0.1");
        v.HostIP = QStringLiteral("127.0.0.1");
        v.LoginName = QStringLiteral("zhang");
        v.Password = QStringLiteral("pw");
        v.DontAutoConnect = true;
        ui::setMessageHandler([this](QWidget *, QMessageBox::Icon, const QString &caption,
                                     const QString &text, QMessageBox::StandardButtons) {
            messages << caption + QStringLiteral(": ") + text;
            return QMessageBox::Ok;
        });
    }
    ~ShellClient() { ui::setMessageHandler(nullptr); }

    // The people of the scripted organisation: me (7, "zhang") at level,
    // a colleague (5, "li") and a leader (9, "wang", level 3).
    static QList<Employee> people(int myLevel, int myBoard = 0)
    {
        auto me = employee(7, 2, QStringLiteral("zhang"), QStringLiteral("张三"), myLevel);
        me.BoardID = myBoard;
        me.SendID = 1;
        return {employee(5, 2, QStringLiteral("li"), QStringLiteral("李四")), me,
                employee(9, 1, QStringLiteral("wang"), QStringLiteral("王五"), 3)};
    }

    bool logIn(FakeServer &server, int myLevel = 0, int myBoard = 0)
    {
        v.ServerPort = server.port();
        session.SendIdentity();
        if (!server.waitForPacket(skLogin))
            return false;
        server.send(skLoginResult, acceptedLogin());
        server.sendRaw(
            directoryPackets({branch(1, 0, QStringLiteral("总部")), branch(2, 1, QStringLiteral("销售部"))},
                             people(myLevel, myBoard)));
        QSignalSpy spy(&session, &Session::loggedInChanged);
        return session.loggedIn() || spy.wait(10000);
    }
};

// The fixture of the report, diary and bulletin window tests, made anew for
// every test function: the scripted server listening, one client and the
// subsystem's controller over the client's shell. A test class derives from
// it beside QObject and calls start() in init() and stop() in cleanup().
template <class Controller>
class ItemWindowsFixture
{
protected:
    bool start()
    {
        m_server = std::make_unique<FakeServer>();
        if (!m_server->listen())
            return false;
        m_client = std::make_unique<ShellClient>();
        m_items = std::make_unique<Controller>(m_client->ctx);
        return true;
    }
    // The controller goes first: its windows hang on the client's shell.
    void stop()
    {
        m_items.reset();
        m_client.reset();
        m_server.reset();
    }

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<ShellClient> m_client;
    std::unique_ptr<Controller> m_items;
};

// Decodes the record of the next packet of kind the client sent.
template <codec::RecordType R>
std::optional<R> nextSent(FakeServer &server, quint8 kind, int ms = 5000)
{
    const auto p = server.waitForPacket(kind, ms);
    if (!p)
        return std::nullopt;
    return decode<R>(p->record.constData());
}

} // namespace tavik::test
