// tavik-client: the main window, then the event loop until exit.
#include "shell/fmain.h"
#include "shell/skin.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tavik"));
    app.setQuitOnLastWindowClosed(false);
    tavik::ui::applyChineseFont(app);
    tavik::ui::applySkin(app,
                         QCoreApplication::applicationDirPath() + QStringLiteral("/MySkins/蓝天/skin.ini"));

    tavik::ui::TFMain main;
    QObject::connect(&main, &tavik::ui::TFMain::exitRequested, &app, &QCoreApplication::quit);
    main.show();
    return app.exec();
}
