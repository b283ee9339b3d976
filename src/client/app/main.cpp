// tavik-client: the main window and the session, then the event loop until
// exit. Two arguments (account, password) log in at once; -platform offscreen
// and TAVIK_CONFIG_DIR allow a headless run.
#include "attachments/attachmentscontroller.h"
#include "attachments/ftpattachments.h"
#include "directory/directory.h"
#include "directory/varnix.h"
#include "export/xlsxexporter.h"
#include "session/session.h"
#include "settings/settingsstore.h"
#include "shell/fmain.h"
#include "shell/maincontroller.h"
#include "shell/skin.h"
#include "texts/textrouter.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tavik"));
    app.setQuitOnLastWindowClosed(false);
    tavik::ui::applyChineseFont(app);

    tavik::SettingsStore store;
    tavik::Varnix vars;
    tavik::Directory directory;
    tavik::Session session(vars, directory);
    tavik::ui::TFMain window;
    tavik::ui::MainController controller(vars, directory, session, store, window);
    tavik::TextRouter texts(session);
    // --- Services for the subsystems' controllers (ShellContext) ---
    // Spreadsheet export: ShellContext::exporter.
    tavik::ui::XlsxExporter exporter;
    // Attachments over FTP: ShellContext::attachments. Its controller takes
    // the FTP account from each login reply and shows transfers in Gauge1.
    tavik::ui::FtpAttachments attachments(vars);
    tavik::ui::AttachmentsController attachmentsController(attachments, session, window);
    // --- end of services ---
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
