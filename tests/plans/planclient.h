// A whole client in the test process: session, main window and its
// controller, the plan controller with stand-ins for the services, and a
// dialog runner that lets a test fill a modal dialog instead of blocking.
#pragma once

#include "directory/directory.h"
#include "directory/varnix.h"
#include "plans/plancontroller.h"
#include "session/session.h"
#include "settings/settingsstore.h"
#include "shell/fmain.h"
#include "shell/maincontroller.h"
#include "shell/shellcontext.h"
#include "support/fakeservices.h"
#include "texts/textrouter.h"

#include <QDialog>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

namespace tavik::test {

struct PlanClient
{
    QTemporaryDir tmp;
    SettingsStore store{tmp.path()};
    Varnix v;
    Directory dir;
    Session session{v, dir};
    ui::TFMain window;
    ui::MainController main{v, dir, session, store, window};
    FakeAlert alert;
    FakeAttachments attachments;
    FakeExporter exporter;
    TextRouter texts{session};
    ui::ShellContext ctx{v, dir, session, store, window, main, alert, attachments, exporter, texts};
    ui::PlanController plans{ctx};
    // What the next modal dialog does instead of exec().
    std::function<void(QDialog *)> onDialog;

    PlanClient()
    {
        plans.setDialogRunner([this](QDialog *d) {
            if (onDialog)
                onDialog(d);
        });
    }

    // Logged out first: nothing reaches the handlers while the parts go.
    ~PlanClient() { session.ClientLogout(); }

    bool logIn(quint16 port, const QString &login, const QString &password)
    {
        v.HostName = QStringLiteral("127.0.0.1");
        v.HostIP = QStringLiteral("127.0.0.1");
        v.ServerPort = port;
        v.LoginName = login;
        v.Password = password;
        v.DontAutoConnect = true;
        QSignalSpy done(&session, &Session::loginCompleted);
        session.SendIdentity();
        return done.wait(20000);
    }
};

} // namespace tavik::test
