// The maintenance commands of the shell: "查找服务器" with the search at
// start-up when no server is stored, "在线升级" (hands over to the updater
// beside the program), "使用帮助", and the about box ("关于", "关于我们").
#pragma once

#include "discovery/serverdiscovery.h"

#include <QObject>
#include <QString>

#include <functional>

namespace tavik {
class Session;
class SettingsStore;
struct Varnix;
} // namespace tavik

namespace tavik::ui {

class MainController;
class TFMain;

class MaintenanceController : public QObject
{
    Q_OBJECT
public:
    // The updater's file name in the program's folder.
    static inline const QString UpdaterName = QStringLiteral("update.exe");
    static inline const QString HelpFileName = QStringLiteral("任务管理.chm");

    MaintenanceController(Varnix &v, Session &session, SettingsStore &store, TFMain &window,
                          MainController &main, const QString &applicationPath, QObject *parent = nullptr);

    ServerDiscovery &discovery() { return m_discovery; }

    // "查找服务器": probe; an answer runs the login command.
    void MFindServerClick();
    // "在线升级": starts the updater when it exists, then exits in every case.
    void MUpdateClick();
    // "使用帮助": opens the help file when it exists.
    void MHelpClick();
    // "关于", "关于我们": the modal about box.
    void MAboutClick();
    // Tests replace the modal box.
    void setAboutBox(std::function<void()> show) { m_aboutBox = std::move(show); }

private:
    void onServerFound();
    void onSearchFinished(bool found);

    Session &m_session;
    TFMain &m_w;
    MainController &m_main;
    QString m_applicationPath;
    ServerDiscovery m_discovery;
    std::function<void(bool)> m_startupDone; // set while the start-up search runs
    std::function<void()> m_aboutBox;
};

} // namespace tavik::ui
