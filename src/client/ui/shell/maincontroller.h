// Joins the main window to the session and the settings: start-up, the login
// dialog, menus and tabs that follow the session's state, the trees built at
// login, presence in the trees and the tray, the dialogs of the file menu,
// hot keys, closing into the tray and exit.
#pragma once

#include "directory/trees/treemodel.h"
#include "session/session.h"

#include <QObject>
#include <QPointer>

class QAction;

#include <functional>
#include <optional>

namespace tavik {
class Directory;
class SettingsStore;
struct LoginEntry;
struct Varnix;
namespace platform {
class GlobalHotKeys;
}
} // namespace tavik

namespace tavik::ui {

class ContactTreeView;
class TFMain;

class MainController : public QObject
{
    Q_OBJECT
public:
    MainController(Varnix &v, Directory &dir, Session &session, SettingsStore &store, TFMain &window,
                   QObject *parent = nullptr);
    ~MainController() override;

    // The start-up sequence: settings, caption, skin, geometry, hot keys,
    // then the login dialog or the login at once.
    void start(const QStringList &arguments, const QString &applicationPath);

    // Whether a command of the file menu is backed by a working subsystem;
    // the others stay disabled whatever the session says.
    bool isBuilt(Command c) const;
    QAction *actionFor(Command c) const;
    // A subsystem takes a command over: from now on it follows the session
    // (enabled while the session enables it) and the subsystem handles it.
    void adopt(Command c);
    // The search for a server at start-up when none is stored: it calls
    // done(true) once a server was found (HostName is set), done(false) when
    // none answered. Unset, the login dialog asks for the address.
    using ServerSearchFn = std::function<void(std::function<void(bool found)> done)>;
    void setServerSearch(ServerSearchFn search) { m_serverSearch = std::move(search); }
    // What the tray's double click, "打开主窗口(&O)" and the first hot key do;
    // by default they bring the main window back.
    void setTrayAction(std::function<void()> action);
    void trayAction();

    TreeModel *myWorkTree() const { return m_myWork; } // "我的工作"
    TreeModel *mySentTree() const { return m_mySent; } // "我发布的工作"
    TreeModel *deptTree() const { return m_dept; }     // "部门工作"
    TreeModel *logTree() const { return m_log; }       // "工作报告"
    TreeModel *diaryTree() const { return m_diary; }   // "工作日记"
    ContactTreeView *myWorkView() const { return m_myWorkView; }
    ContactTreeView *mySentView() const { return m_mySentView; }
    ContactTreeView *deptView() const { return m_deptView; }
    ContactTreeView *logView() const { return m_logView; }
    ContactTreeView *diaryView() const { return m_diaryView; }
    // The department tree's pop-up items "消息发送" and "工作安排": disabled
    // until the subsystems that own them enable them for a highlighted person.
    QAction *deptMessageAction() const { return m_deptMessage; }
    QAction *deptPlanAction() const { return m_deptPlan; }
    // "刷新部门工作": the tree is rebuilt first, then its subsystem asks for the plans.
    QAction *deptRefreshAction() const { return m_deptRefresh; }
    platform::GlobalHotKeys *hotKeys() const { return m_hotKeys; }

    // Reads the machine-wide hot-key values and applies them.
    void applyHotKeys();
    // The login dialog, then the login. Tests replace the dialog.
    void Login();
    using LoginDialogFn = std::function<std::optional<LoginEntry>()>;
    void setLoginDialog(LoginDialogFn fn) { m_loginDialog = std::move(fn); }
    // "退出(&X)": logs out when logged in, then ends after exitDelayMs.
    void exitClick();
    void setExitDelay(int ms) { m_exitDelayMs = ms; }
    // The details window of the person highlighted in the department tree,
    // when there is one.
    void C1Click();

    // Window geometry under FormStore (program end).
    void storeGeometry();

Q_SIGNALS:
    void quitRequested();
    void detailRequested(qint32 personID);

private:
    void wireSession();
    void wireMenu();
    void syncCommands();
    void syncTabs();
    void syncView();
    void buildTree(TreeKind kind);
    void clearTrees();
    void personStateChanged(Employee *e);
    void nameChanged(const TCBNameAndPasswordChanged &r);
    void openSettings();
    // Where the page tabs go, from the stored position.
    void setTabPosition(int stored);
    bool runSettingsDialog();
    void openChangePassword();
    void showWebPage(const QString &url);
    void deptNodeChanged();

    Varnix &m_v;
    Directory &m_dir;
    Session &m_session;
    SettingsStore &m_store;
    TFMain &m_w;

    TreeModel *m_myWork;
    TreeModel *m_mySent;
    TreeModel *m_dept;
    TreeModel *m_log;
    TreeModel *m_diary;
    ContactTreeView *m_myWorkView = nullptr;
    ContactTreeView *m_mySentView = nullptr;
    ContactTreeView *m_deptView = nullptr;
    ContactTreeView *m_logView = nullptr;
    ContactTreeView *m_diaryView = nullptr;
    QAction *m_deptMessage = nullptr;
    QAction *m_deptPlan = nullptr;
    QAction *m_deptRefresh = nullptr;
    quint32 m_adopted = 0;
    std::function<void()> m_trayAction;
    platform::GlobalHotKeys *m_hotKeys;
    LoginDialogFn m_loginDialog;
    ServerSearchFn m_serverSearch;
    bool m_settingsOpen = false;
    int m_exitDelayMs = 500;
    QString m_applicationPath;
};

} // namespace tavik::ui
