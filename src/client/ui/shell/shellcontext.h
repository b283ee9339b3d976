// What the shell hands every subsystem's controller: the session, the
// directory and settings, the main window with its menu actions and pages,
// and the services (alert pop-up, attachments, export, long-text routing).
// A controller registers its packet handlers, adopts its commands
// (MainController::adopt) and opens its own windows.
#pragma once

namespace tavik {
class AlertSink;
class Directory;
class Session;
class SettingsStore;
class TextRouter;
struct Varnix;
} // namespace tavik

namespace tavik::ui {

class Attachments;
class Exporter;
class MainController;
class TFMain;

struct ShellContext
{
    Varnix &vars;
    Directory &dir;
    Session &session;
    SettingsStore &store;
    TFMain &window;
    MainController &main;
    AlertSink &alert;
    Attachments &attachments;
    Exporter &exporter;
    TextRouter &texts;
};

} // namespace tavik::ui
