// tavik-client: the main window and the session, then the event loop until
// exit. Two arguments (account, password) log in at once; -platform offscreen
// and TAVIK_CONFIG_DIR allow a headless run.
#include "accessibility/accessibility.h"
#include "alert/tmsgform.h"
#include "attachments/attachmentscontroller.h"
#include "attachments/ftpattachments.h"
#include "bulletins/bulletinscontroller.h"
#include "diary/diarycontroller.h"
#include "directory/directory.h"
#include "directory/varnix.h"
#include "export/xlsxexporter.h"
#include "maintenance/maintenancecontroller.h"
#include "messaging/messagingcontroller.h"
#include "plans/plancontroller.h"
#include "plans/tfplansave.h"
#include "reports/reportscontroller.h"
#include "session/session.h"
#include "settings/settingsstore.h"
#include "shell/fmain.h"
#include "shell/maincontroller.h"
#include "shell/shellcontext.h"
#include "shell/skin.h"
#include "texts/textrouter.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tavik::ui::installAccessibility();
    app.setApplicationName(QStringLiteral("tavik"));
    app.setQuitOnLastWindowClosed(false);
    tavik::ui::applyChineseFont(app);
    tavik::ui::installQtTranslations(app);

    tavik::SettingsStore store;
    tavik::Varnix vars;
    tavik::Directory directory;
    tavik::Session session(vars, directory);
    tavik::ui::TFMain window;
    tavik::ui::MainController controller(vars, directory, session, store, window);
    tavik::TextRouter texts(session);

    // ---- The services every subsystem calls, and the context the shell
    // hands each subsystem's controller. Keep this one block: a subsystem
    // joins by constructing its controller from `shell` at its end.
    tavik::ui::TMsgForm alert(vars, session); // the one alert pop-up, after the main window
    tavik::ui::XlsxExporter exporter;         // spreadsheet export
    // Attachments over FTP: the controller takes the FTP account from each
    // login reply and shows transfers in Gauge1.
    tavik::ui::FtpAttachments attachments(vars);
    tavik::ui::AttachmentsController attachmentsController(attachments, session, window);
    tavik::ui::MaintenanceController maintenance(vars, session, store, window, controller,
                                                 QCoreApplication::applicationDirPath());
    tavik::ui::ShellContext shell{vars,       directory, session,     store,    window,
                                  controller, alert,     attachments, exporter, texts};
    // The subsystems, each wiring its own windows, commands and packets.
    tavik::ui::PlanController plans(shell);
    tavik::ui::ReportsController reports(shell);
    tavik::ui::DiaryController diary(shell);
    tavik::ui::BulletinsController bulletins(shell);
    tavik::ui::MessagingController messaging(shell);
    // ---- end of the services block
    QObject::connect(&controller, &tavik::ui::MainController::quitRequested, &app, &QCoreApplication::quit);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller,
                     &tavik::ui::MainController::storeGeometry);

    // For the start-up benchmark: say "ready" once the login is complete and
    // the trees are built and painted.
    if (qEnvironmentVariableIsSet("TAVIK_PRINT_READY")) {
        QObject::connect(&session, &tavik::Session::loginCompleted, &app, [] {
            QTimer::singleShot(0, [] {
                std::fputs("ready\n", stdout);
                std::fflush(stdout);
            });
        });
    }

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    QTimer::singleShot(0, &controller,
                       [&] { controller.start(arguments, QCoreApplication::applicationDirPath()); });
    const int rc = app.exec();
    return rc;
}
