/*
 * Connects the shell's maintenance actions. Actions that may not exist are looked up by object
 * name and connected only when they are found. For the start-up search, MainController is given a
 * callback that stores its completion function and probes. While that function is stored, a manual
 * search is ignored and a found server does not trigger login. searchFinished hands the result to
 * the stored function once.
 */
#include "maintenancecontroller.h"

#include "shell/fmain.h"
#include "shell/maincontroller.h"
#include "taboutform.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace tavik::ui {

MaintenanceController::MaintenanceController(Varnix &v, Session &session, SettingsStore &store,
                                             TFMain &window, MainController &main,
                                             const QString &applicationPath, QObject *parent)
    : QObject(parent), m_session(session), m_w(window), m_main(main), m_applicationPath(applicationPath),
      m_discovery(v, session, store)
{
    const TFMain::Commands &m = m_w.commands();
    m.MFindServer->setEnabled(true);
    connect(m.MFindServer, &QAction::triggered, this, &MaintenanceController::MFindServerClick);
    m.MAbout->setEnabled(true);
    connect(m.MAbout, &QAction::triggered, this, &MaintenanceController::MAboutClick);
    // findChild returns null when the window has no action by that name, and then nothing is
    // connected.
    if (auto *a = m_w.findChild<QAction *>(QStringLiteral("MHelp")))
        connect(a, &QAction::triggered, this, &MaintenanceController::MHelpClick);
    if (auto *a = m_w.findChild<QAction *>(QStringLiteral("MUpdate")))
        connect(a, &QAction::triggered, this, &MaintenanceController::MUpdateClick);
    if (auto *a = m_w.findChild<QAction *>(QStringLiteral("MAboutUs")))
        connect(a, &QAction::triggered, this, &MaintenanceController::MAboutClick);

    connect(&m_discovery, &ServerDiscovery::serverFound, this, &MaintenanceController::onServerFound);
    connect(&m_discovery, &ServerDiscovery::searchFinished, this, &MaintenanceController::onSearchFinished);
    m_main.setServerSearch([this](std::function<void(bool)> done) {
        m_startupDone = std::move(done);
        m_discovery.probe();
    });
}

void MaintenanceController::MFindServerClick()
{
    // A second probe is not started while the start-up search is waiting.
    if (m_startupDone) // the start-up search is still waiting for its answer
        return;
    m_discovery.probe();
}

void MaintenanceController::onServerFound()
{
    if (m_startupDone)
        return; // the start-up sequence goes on when the search finishes
    // As if the user had chosen "登录(&I)".
    m_w.commands().MConnect->trigger();
}

void MaintenanceController::onSearchFinished(bool found)
{
    // std::exchange clears the stored function before calling it. This means a completion that
    // starts a new search, or a later finish, cannot call it twice. After a manual search nothing
    // is stored, and nothing is called.
    if (auto done = std::exchange(m_startupDone, nullptr))
        done(found);
}

void MaintenanceController::MUpdateClick()
{
    const QString updater = QDir(m_applicationPath).filePath(UpdaterName);
    // The updater is started detached, with the program folder as its working directory. When the
    // updater is missing, the client still exits below.
    if (QFileInfo(updater).isFile())
        QProcess::startDetached(updater, {}, m_applicationPath);
    // The updater replaces the client's files: the client goes in every case.
    m_main.exitClick();
}

void MaintenanceController::MHelpClick()
{
    const QString help = QDir(m_applicationPath).filePath(HelpFileName);
    // When the help file is missing, nothing happens and no message is shown.
    if (QFileInfo::exists(help))
        QDesktopServices::openUrl(QUrl::fromLocalFile(help));
}

void MaintenanceController::MAboutClick()
{
    // The hook set by setAboutBox runs instead of the modal dialog.
    if (m_aboutBox) {
        m_aboutBox();
        return;
    }
    TAboutForm about(&m_w);
    about.exec();
}

} // namespace tavik::ui
