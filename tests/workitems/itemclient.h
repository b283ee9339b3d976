// A whole client in the test process: main window, session, shell context
// with fake services, and the report, diary and bulletin controllers,
// logging in to a real tavik-server on loopback.
#pragma once

#include "bulletins/bulletinscontroller.h"
#include "diary/diarycontroller.h"
#include "directory/directory.h"
#include "directory/trees/treemodel.h"
#include "directory/varnix.h"
#include "reports/reportscontroller.h"
#include "session/session.h"
#include "settings/settingsstore.h"
#include "shell/fmain.h"
#include "shell/maincontroller.h"
#include "shell/shellcontext.h"
#include "support/fakeservices.h"
#include "texts/textrouter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

namespace tavik::test {

struct ItemClient
{
    explicit ItemClient(const QString &config) : store(config) {}
    SettingsStore store;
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
    ui::ReportsController reports{ctx};
    ui::DiaryController diary{ctx};
    ui::BulletinsController bulletins{ctx};

    qint32 id() const { return dir.Me ? dir.Me->ID : 0; }
    qint32 branchNamed(const QString &name) const
    {
        for (const auto &b : dir.Branchs())
            if (b->Name == name)
                return b->ID;
        return 0;
    }
    // The titles of the diary tree's nodes.
    QStringList diaryTitles() const
    {
        QStringList out;
        for (const auto &n : controller.diaryTree()->root()->children)
            out << n->text.section(QLatin1Char(' '), 0, 0);
        return out;
    }

    // Writes the server's address into config and logs in; null when the
    // login did not complete in time.
    static std::unique_ptr<ItemClient> logIn(const QString &config, quint16 port, const QString &login,
                                             const QString &password)
    {
        QDir().mkpath(config);
        QFile f(config + QStringLiteral("/user.ini"));
        if (!f.open(QIODevice::WriteOnly))
            return nullptr;
        f.write(QStringLiteral("[Software]\ntavik\\Login\\HostName=127.0.0.1\ntavik\\Login\\ServerPort=%1\n")
                    .arg(port)
                    .toUtf8());
        f.close();
        auto c = std::make_unique<ItemClient>(config);
        c->controller.start({login, password}, QCoreApplication::applicationDirPath());
        QDeadlineTimer until(15000);
        while (!(c->session.loggedIn() && c->dir.Me) && !until.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return c->session.loggedIn() && c->dir.Me ? std::move(c) : nullptr;
    }
};

} // namespace tavik::test
