/*
 * Ties the main window to the session, the directory, the shared settings values and the settings
 * store. The constructor places the five tree views in the window's pages and wires session,
 * presence and menu signals. It then calls syncCommands, syncTabs and syncView once, so the
 * widgets match the session before any signal arrives. After that the session drives the UI only
 * through those signals, and start() then loads the stored settings, shows the window and chooses
 * how to log in. A file-menu command is enabled only when the session enables it and the command
 * is either one of the core five or has been adopted by a subsystem.
 */
#include "maincontroller.h"

#include "activitygauge.h"
#include "directory/contacttreeview.h"
#include "directory/directory.h"
#include "directory/hostaddress.h"
#include "directory/presence.h"
#include "directory/tfuserdetail.h"
#include "directory/trees/listviewdata.h"
#include "directory/tseluserform.h"
#include "directory/varnix.h"
#include "fmain.h"
#include "platform/hotkeys.h"
#include "platform/keytable.h"
#include "session/queryresults.h"
#include "settings/messages.h"
#include "settings/settingsstore.h"
#include "settings/settingswarning.h"
#include "settings/startup.h"
#include "settings/tchangenameandpasswordform.h"
#include "settings/tloginform.h"
#include "settings/tsystemsetform.h"
#include "skin.h"
#include "tray.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tavik::ui {

namespace {

// Session balloon kinds are mapped onto the tray's own enum. None and any value not listed end as
// BalloonIcon::None.
BalloonIcon balloonIcon(tavik::BalloonIcon icon)
{
    switch (icon) {
    case tavik::BalloonIcon::Info:
        return BalloonIcon::Information;
    case tavik::BalloonIcon::Warning:
        return BalloonIcon::Warning;
    case tavik::BalloonIcon::Error:
        return BalloonIcon::Error;
    case tavik::BalloonIcon::None:
        break;
    }
    return BalloonIcon::None;
}

// syncCommands walks only this list, so a command left out here is never enabled or disabled by
// it.
constexpr Command kAllCommands[] = {
    Command::Connect,           Command::SystemSettings,  Command::Logout,       Command::ChangePassword,
    Command::WorkPlan,          Command::MessageSend,     Command::PlanQuery,    Command::StatusStatistics,
    Command::QualityStatistics, Command::ReportEntry,     Command::ReportQuery,  Command::DiaryEntry,
    Command::DiaryQuery,        Command::WorkHandover,    Command::UserDetails,  Command::ReceivedMessages,
    Command::SentMessages,      Command::BulletinPublish, Command::BulletinQuery};

// Escape in the work trees (and the window) stops the plan reminders for
// this run without writing the setting.
class EscapeFilter : public QObject
{
public:
    EscapeFilter(QAction *hint, QObject *parent) : QObject(parent), m_hint(hint) {}

protected:
    // The filter returns false, so Escape still reaches the widget it was meant for. setChecked
    // emits toggled but not triggered, so only the in-memory handler runs and the stored Hint is
    // left alone.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            m_hint->setChecked(false);
        return false;
    }

private:
    QAction *m_hint;
};

// The page must already have a layout, because the view is appended to page->layout() without a
// check.
ContactTreeView *addTreeView(QWidget *page, TreeModel *model, QObject *escape, const QString &name)
{
    auto *view = new ContactTreeView(page);
    view->setAccessibleName(name);
    view->setTreeModel(model);
    view->installEventFilter(escape);
    page->layout()->addWidget(view);
    return view;
}

} // namespace

MainController::MainController(Varnix &v, Directory &dir, Session &session, SettingsStore &store,
                               TFMain &window, QObject *parent)
    : QObject(parent), m_v(v), m_dir(dir), m_session(session), m_store(store), m_w(window),
      m_myWork(new TreeModel(TreePalette::MainTree, this)),
      m_mySent(new TreeModel(TreePalette::MainTree, this)),
      m_dept(new TreeModel(TreePalette::MainTree, this)), m_log(new TreeModel(TreePalette::MainTree, this)),
      m_diary(new TreeModel(TreePalette::MainTree, this)), m_hotKeys(new platform::GlobalHotKeys(this))
{
    warnWhenSettingsCannotBeSaved(m_store, &m_w);
    // A single filter instance, owned by the controller, serves the window and the three work
    // trees.
    auto *escape = new EscapeFilter(m_w.commands().MHint, this);
    m_w.installEventFilter(escape);
    m_myWorkView = addTreeView(m_w.page(TFMain::PageMyWork), m_myWork, escape, QStringLiteral("我的工作树"));
    m_myWorkView->setObjectName(QStringLiteral("TrevUserList"));
    m_mySentView =
        addTreeView(m_w.page(TFMain::PageMySend), m_mySent, escape, QStringLiteral("我发布的工作树"));
    m_mySentView->setObjectName(QStringLiteral("trOver"));
    m_deptView = addTreeView(m_w.page(TFMain::PageDept), m_dept, escape, QStringLiteral("部门工作树"));
    m_deptView->setObjectName(QStringLiteral("MMySendTV"));
    // The report and diary trees get the controller itself as filter. The controller keeps
    // QObject's default eventFilter, which passes every event on, so Escape there leaves the
    // reminder as it is.
    m_logView = addTreeView(m_w.page(TFMain::PageLog), m_log, this, QStringLiteral("工作报告树"));
    m_logView->setObjectName(QStringLiteral("TrevLog"));
    m_diaryView = addTreeView(m_w.page(TFMain::PageDiary), m_diary, this, QStringLiteral("工作日记树"));
    m_diaryView->setObjectName(QStringLiteral("TrevWork"));

    // The department tree's pop-up menu.
    auto *popup = new QMenu(m_deptView);
    popup->setWindowTitle(QStringLiteral("部门工作")); // the menu's name for screen readers
    m_deptMessage = popup->addAction(QStringLiteral("消息发送"));
    m_deptMessage->setEnabled(false);
    m_deptPlan = popup->addAction(QStringLiteral("工作安排"));
    m_deptPlan->setEnabled(false);
    m_deptRefresh = popup->addAction(QStringLiteral("刷新部门工作"));
    connect(m_deptRefresh, &QAction::triggered, this, [this] { buildTree(TreeKind::DepartmentWork); });
    m_deptView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The requested point is in viewport coordinates, so it is mapped through the viewport, not
    // the view, before the menu pops up.
    connect(m_deptView, &QWidget::customContextMenuRequested, popup,
            [this, popup](const QPoint &p) { popup->popup(m_deptView->viewport()->mapToGlobal(p)); });
    // deptNodeChanged keeps "user details" in step with whichever department node is current.
    connect(m_deptView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &MainController::deptNodeChanged);

    // Entry 1 is the tray's double click, entry 2 brings the window back.
    connect(m_hotKeys, &platform::GlobalHotKeys::activated, this, [this](int entry) {
        // Entry 0 goes through trayAction, so a custom tray action also applies to the hot key.
        // Every other entry brings the window back directly.
        if (entry == 0)
            trayAction();
        else
            m_w.activateFromTray();
    });
    // The window's own handlers are cut first. Without this a double click or MOpen would run both
    // the window's default and the controller's trayAction.
    disconnect(m_w.tray(), &Tray::doubleClicked, &m_w, nullptr);
    disconnect(m_w.commands().MOpen, &QAction::triggered, &m_w, nullptr);
    connect(m_w.tray(), &Tray::doubleClicked, this, &MainController::trayAction);
    connect(m_w.commands().MOpen, &QAction::triggered, this, &MainController::trayAction);

    m_session.on<TCBNameAndPasswordChanged>(skNameAndPasswordChanged,
                                            [this](const TCBNameAndPasswordChanged &r) { nameChanged(r); });
    // The presence asks whether a state text would overflow the state label, measured with the
    // label's current font and width.
    m_session.presence().setLabelTooWide([this](const QString &text) {
        QLabel *l = m_w.stateLabel();
        return l->fontMetrics().horizontalAdvance(text) > l->width();
    });
    // Any input ends an automatic "离开"; the presence reads the button and
    // the time stamp of an input through this.
    m_session.presence().setInputOf([](const QEvent *e) {
        Presence::InputInfo info;
        // Only mouse events carry a button and only input events carry a time stamp; any other
        // event returns a default InputInfo.
        if (const auto *m = dynamic_cast<const QMouseEvent *>(e))
            info.button = m->button();
        if (const auto *i = dynamic_cast<const QInputEvent *>(e))
            info.timestamp = i->timestamp();
        return info;
    });
    // Installed on the whole application so the presence sees input from every window. The
    // destructor removes it again.
    qApp->installEventFilter(&m_session.presence());

    wireSession();
    wireMenu();
    syncCommands();
    syncTabs();
    syncView();
}

MainController::~MainController()
{
    qApp->removeEventFilter(&m_session.presence());
}

// Each Command value is used as a bit mask in m_adopted, so adoption only works while the values
// are distinct bits. The quint32 result converts to bool, so any set bit counts.
bool MainController::isBuilt(Command c) const
{
    switch (c) {
    case Command::Connect:
    case Command::SystemSettings:
    case Command::Logout:
    case Command::ChangePassword:
    case Command::UserDetails:
        return true;
    default:
        return m_adopted & quint32(c);
    }
}

// Resyncing at once means an adopted command is enabled straight away if the session already
// enables it.
void MainController::adopt(Command c)
{
    m_adopted |= quint32(c);
    syncCommands();
}

void MainController::setTrayAction(std::function<void()> action)
{
    m_trayAction = std::move(action);
}

void MainController::trayAction()
{
    if (m_trayAction)
        m_trayAction();
    else
        m_w.activateFromTray();
}

// Every listed command maps to one action of the window; any other value gives nullptr, which
// syncCommands skips.
QAction *MainController::actionFor(Command c) const
{
    const TFMain::Commands &m = m_w.commands();
    switch (c) {
    case Command::Connect:
        return m.MConnect;
    case Command::SystemSettings:
        return m.MSystemSet;
    case Command::Logout:
        return m.MDisconnect;
    case Command::ChangePassword:
        return m.MChangePass;
    case Command::WorkPlan:
        return m.MPlanSend;
    case Command::MessageSend:
        return m.MMsgSend;
    case Command::PlanQuery:
        return m.MPlanQuery;
    case Command::StatusStatistics:
        return m.MPlanStatus;
    case Command::QualityStatistics:
        return m.MPlanQuality;
    case Command::ReportEntry:
        return m.MLogSend;
    case Command::ReportQuery:
        return m.MLogQuery;
    case Command::DiaryEntry:
        return m.MWorkSend;
    case Command::DiaryQuery:
        return m.MWorkQuery;
    case Command::WorkHandover:
        return m.MPlanMove;
    case Command::UserDetails:
        return m.MUserDetail;
    case Command::ReceivedMessages:
        return m.MRecvHistory;
    case Command::SentMessages:
        return m.MSendHistory;
    case Command::BulletinPublish:
        return m.MBoardSend;
    case Command::BulletinQuery:
        return m.MBoardQuery;
    }
    return nullptr;
}

void MainController::syncCommands()
{
    for (Command c : kAllCommands)
        if (QAction *a = actionFor(c))
            a->setEnabled(isBuilt(c) && m_session.isEnabled(c));
}

// Only these three pages follow the session; the other pages are never hidden here.
void MainController::syncTabs()
{
    m_w.setPageVisible(TFMain::PageMySend, m_session.isVisible(Tab::MyPublishedWork));
    m_w.setPageVisible(TFMain::PageDept, m_session.isVisible(Tab::DepartmentWork));
    m_w.setPageVisible(TFMain::PageWeb, m_session.isVisible(Tab::Web));
}

void MainController::syncView()
{
    m_w.commands().MConnect->setText(m_session.connectCaption());
    m_w.loginLabel()->setText(m_session.loginLabel());
    m_w.stateLabel()->setText(m_session.stateLabel());
    m_w.loginPanel()->setVisible(m_session.loginPanelVisible());
    // A negative maximum is clamped to 0, and the value is clamped into [0, max]. With max -1 and
    // progress 5, both become 0.
    m_w.loginGauge()->setMaximum(qMax(0, m_session.loginProgressMax()));
    m_w.loginGauge()->setValue(qBound(0, m_session.loginProgress(), qMax(0, m_session.loginProgressMax())));
    // The page tabs show only while logged in.
    m_w.pages()->setVisible(m_session.loggedIn());
}

void MainController::wireSession()
{
    connect(&m_session, &Session::viewChanged, this, &MainController::syncView);
    connect(&m_session, &Session::commandsChanged, this, &MainController::syncCommands);
    connect(&m_session, &Session::tabsChanged, this, &MainController::syncTabs);
    connect(&m_session, &Session::loggedInChanged, this, &MainController::syncView);
    connect(&m_session, &Session::balloon, this,
            [this](const QString &title, const QString &text, tavik::BalloonIcon icon, int seconds) {
                m_w.tray()->showBalloon(title, text, balloonIcon(icon), seconds);
            });
    connect(&m_session, &Session::loginRequested, this, &MainController::Login);
    connect(&m_session, &Session::webPageRequested, this, &MainController::showWebPage);
    connect(&m_session, &Session::treesCleared, this, &MainController::clearTrees);
    // Unlike treesCleared, which leaves the department tree, clearing the directory also empties
    // that tree.
    connect(&m_session, &Session::directoryCleared, this, [this] {
        clearTrees();
        m_dept->clear();
    });
    connect(&m_session, &Session::treeRequested, this, &MainController::buildTree);
    connect(&m_session, &Session::loggingOut, this, [this] { m_w.tray()->setFlashing(false); });
    QueryResults &queries = m_session.queries();
    connect(&queries, &QueryResults::gaugeChanged, this, [this, &queries] {
        if (queries.gaugeVisible())
            m_w.activity()->show(ActivityGauge::Activity::Query, queries.gaugePosition(), queries.gaugeMax());
        else
            m_w.activity()->hide(ActivityGauge::Activity::Query);
    });
    Presence &presence = m_session.presence();
    connect(&presence, &Presence::personStateChanged, this, &MainController::personStateChanged);
    // Shown once the failed send has been dealt with (the logout runs first).
    connect(
        &presence, &Presence::errorMessage, this,
        [this](const QString &caption, const QString &text) {
            showMessage(&m_w, QMessageBox::Critical, caption, text);
        },
        Qt::QueuedConnection);
    connect(&presence, &Presence::myDisplayChanged, this, [this] {
        m_w.tray()->setIconIndex(m_session.presence().trayIcon());
        m_w.tray()->setHint(m_session.presence().trayHint());
    });
    // The state label's width feeds the too-wide check set up in the constructor, so a resize
    // recomputes the shown state.
    connect(&m_w, &TFMain::resized, this, [this] {
        if (m_session.loggedIn())
            m_session.presence().UpdateMyState();
    });
}

void MainController::wireMenu()
{
    const TFMain::Commands &m = m_w.commands();
    connect(m.MConnect, &QAction::triggered, &m_session, &Session::MConnectClick);
    // Cancelling a running login sends the same click as the connect command, so the session
    // decides what it means in its current state.
    connect(m_w.cancelLoginButton(), &QPushButton::clicked, &m_session, &Session::MConnectClick);
    connect(m.MDisconnect, &QAction::triggered, &m_session, &Session::ClientLogout);
    connect(m.MSystemSet, &QAction::triggered, this, &MainController::openSettings);
    connect(m.MChangePass, &QAction::triggered, this, &MainController::openChangePassword);
    connect(m.MUserDetail, &QAction::triggered, this, &MainController::C1Click);
    // triggered comes only from the user, so only it writes Hint under AppKey\Login as "1" or "0".
    // The toggled handler below also catches setChecked from start() and the Escape filter. If the
    // key cannot be opened, only the in-memory value changes.
    connect(m.MHint, &QAction::triggered, this, [this](bool on) {
        m_v.Hint = on;
        if (auto key = m_store.openKey(RegistryRoot::CurrentUser, m_v.AppKey + QStringLiteral("\\Login")))
            key->writeString(QStringLiteral("Hint"), on ? QStringLiteral("1") : QStringLiteral("0"));
    });
    connect(m.MHint, &QAction::toggled, this, [this](bool on) { m_v.Hint = on; });
    connect(m.MPSV, &QAction::triggered, this, [this](bool on) {
        m_v.PSV = on;
        if (auto key = m_store.openKey(RegistryRoot::CurrentUser, m_v.AppKey + QStringLiteral("\\Login")))
            key->writeString(QStringLiteral("PSV"), on ? QStringLiteral("1") : QStringLiteral("0"));
    });
    // Every existing receiver of exitRequested is dropped, so exitClick alone handles exit.
    disconnect(&m_w, &TFMain::exitRequested, nullptr, nullptr);
    connect(&m_w, &TFMain::exitRequested, this, &MainController::exitClick);
    // terminate becomes true only when the stored "CLose" value is exactly "1". A missing key or
    // any other value leaves it false.
    connect(&m_w, &TFMain::closeRequested, this, [this](bool *terminate) {
        auto key = m_store.openKey(RegistryRoot::CurrentUser, m_v.AppKey, false);
        *terminate = key && key->readString(QStringLiteral("CLose")) == QStringLiteral("1");
        if (*terminate)
            Q_EMIT quitRequested();
    });
}

void MainController::start(const QStringList &arguments, const QString &applicationPath)
{
    m_applicationPath = applicationPath;
    StartupInput in;
    in.setIni = readSetIni(applicationPath + QStringLiteral("/set.ini"));
    in.arguments = arguments;
    in.applicationPath = applicationPath;
    // Without a primary screen the work area keeps its default.
    if (QScreen *s = QGuiApplication::primaryScreen())
        in.workArea = {s->availableGeometry().width(), s->availableGeometry().height()};
    in.windowHeight = m_w.height();
    in.resolve = [](const QString &name) -> std::optional<QString> {
        QString ip;
        return HostToIP(name, ip) ? std::optional<QString>(ip) : std::nullopt;
    };
    in.machineId = GetNetBIOSAddress;
    const StartupPlan plan = loadStartup(m_store, in, m_v);

    m_w.setWindowTitle(plan.title);
    m_w.tray()->setHint(plan.trayHint);
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        applySkin(*app, plan.skinFile);
    // The plan sets left, top and width; the window keeps its current height.
    m_w.setGeometry(plan.geometry.left, plan.geometry.top, plan.geometry.width, m_w.height());
    m_w.commands().MHint->setChecked(m_v.Hint);
    m_w.commands().MPSV->setChecked(m_v.PSV);
    setTabPosition(m_v.iPosition);
    // The Web page starts hidden whatever the session says, until syncTabs runs again.
    m_w.setPageVisible(TFMain::PageWeb, false);
    m_w.show();

    // No server known: search the local network first, then log in to what
    // answered, or let the login dialog ask for the address.
    if (plan.startServerSearch && m_serverSearch) {
        const bool atOnce = plan.loginAtOnceWhenFound;
        // A found server with loginAtOnceWhenFound logs in directly; anything else, including no
        // answer, goes to Login().
        m_serverSearch([this, atOnce](bool found) {
            if (found && atOnce) {
                GetInit(m_store, m_v.LoginName, m_v.AppKey);
                m_session.SendIdentity();
            } else {
                Login();
            }
        });
    } else if (plan.showLoginDialog) {
        Login();
    } else if (plan.loginAtOnce) {
        GetInit(m_store, m_v.LoginName, m_v.AppKey);
        m_session.SendIdentity();
    }
    // Hot keys are applied last, after the window is shown and the login is started.
    applyHotKeys();
}

void MainController::applyHotKeys()
{
    // Row 0 holds the value names for the first hot key and row 1, with the "1" suffix, those for
    // the second. A modifier is on only when its stored value is exactly "1".
    static const char *names[2][4] = {{"Ctrl", "Shift", "Alt", "Key"}, {"Ctrl1", "Shift1", "Alt1", "Key1"}};
    for (int entry = 0; entry < 2; ++entry) {
        auto read = [&](int i) { return RegRead(m_store, QString::fromLatin1(names[entry][i]), m_v.AppKey); };
        platform::HotKeyCombo combo;
        combo.ctrl = read(0) == QStringLiteral("1");
        combo.shift = read(1) == QStringLiteral("1");
        combo.alt = read(2) == QStringLiteral("1");
        combo.keyIndex = platform::keyIndexFromStored(read(3));
        m_hotKeys->apply(entry, combo);
    }
}

// When the Login key cannot be opened, the dialog is skipped and the identity is sent with the
// values already loaded.
void MainController::Login()
{
    auto key = m_store.openKey(RegistryRoot::CurrentUser, m_v.AppKey + QStringLiteral("\\Login"));
    if (!key) {
        GetInit(m_store, m_v.LoginName, m_v.AppKey);
        m_session.SendIdentity();
        return;
    }
    std::optional<LoginEntry> entry;
    if (m_loginDialog) {
        entry = m_loginDialog();
    } else {
        TLoginForm::Hooks hooks;
        hooks.silentSettingsConfirm = [this] {
            TSystemSetForm::Hooks h;
            h.resolve = [](const QString &name) -> std::optional<QString> {
                QString ip;
                return HostToIP(name, ip) ? std::optional<QString>(ip) : std::nullopt;
            };
            h.programPath = QCoreApplication::applicationFilePath();
            return TSystemSetForm(m_v, m_store, h, &m_w).silentConfirm();
        };
        hooks.openSettings = [this] { return runSettingsDialog(); };
        hooks.terminate = [this] { Q_EMIT quitRequested(); };
        TLoginForm form(m_v, m_store, hooks, &m_w);
        // A login name already in memory wins over the stored UserName.
        form.EDUserName->setText(m_v.LoginName.isEmpty() ? key->readString(QStringLiteral("UserName"))
                                                         : m_v.LoginName);
        form.EDPassword->setText(m_v.Password);
        if (form.exec() == QDialog::Accepted)
            entry = form.entry();
    }
    // A cancelled dialog, or a test hook that returns nothing, ends the method without logging in.
    if (!entry)
        return;
    // The window comes forward, the accepted entry is stored, the init values are reloaded, and
    // only then is the identity sent.
    m_w.activateFromTray();
    storeLoginValues(m_store, *entry, m_v);
    GetInit(m_store, m_v.LoginName, m_v.AppKey);
    m_session.SendIdentity();
}

void MainController::exitClick()
{
    if (m_session.isEnabled(Command::Logout))
        m_session.ClientLogout();
    // repaint paints at once, so the window shows the logout before the delay, which is 500 ms
    // unless setExitDelay changed it.
    m_w.repaint();
    QTimer::singleShot(m_exitDelayMs, this, [this] { Q_EMIT quitRequested(); });
}

void MainController::storeGeometry()
{
    const QRect g = m_w.geometry();
    // All four values are saved, but start() restores only left, top and width.
    saveGeometry(m_store, m_v.AppKey, WindowGeometry{g.left(), g.top(), g.width(), g.height()});
}

void MainController::clearTrees()
{
    m_myWork->clear();
    m_mySent->clear();
    m_log->clear();
    m_diary->clear();
}

void MainController::buildTree(TreeKind kind)
{
    switch (kind) {
    case TreeKind::MyWork:
        GetListViewData(*m_myWork, tsMyWork, m_dir, m_v);
        break;
    case TreeKind::MyPublishedWork:
        GetListViewData(*m_mySent, tsMySentWork, m_dir, m_v);
        break;
    case TreeKind::DepartmentWork: {
        GetListViewData(*m_dept, tsDepartments, m_dir, m_v);
        // Scroll the user's own node into view.
        if (m_dir.Me) {
            const QList<TreeNode *> mine = m_dept->personNodes(m_dir.Me->ID);
            if (!mine.isEmpty())
                m_deptView->scrollTo(m_dept->indexOf(mine.first()));
        }
        m_deptView->clearSelection();
        break;
    }
    // The report tree is replaced with a fresh root that holds two expanded heading nodes.
    case TreeKind::ReportRoots: {
        auto root = std::make_unique<TreeNode>();
        for (const QString &title : {QStringLiteral("提交上去的报告"), QStringLiteral("提交上来的报告")}) {
            auto n = std::make_unique<TreeNode>();
            n->kind = nkHeading;
            n->text = title;
            n->expanded = true;
            root->addChild(std::move(n));
        }
        m_log->resetTo(std::move(root));
        break;
    }
    }
}

void MainController::personStateChanged(Employee *e)
{
    if (!e)
        return;
    // Nodes with the same ID are refreshed only when they point at this very employee object.
    for (TreeNode *n : m_dept->personNodes(e->ID))
        if (n->employee == e)
            m_dept->updatePersonNode(n);
    if (TSelUserForm *picker = TSelUserForm::current())
        picker->personStateChanged(e->ID, e->State);
}

// An unknown ID is ignored. Here every node with the ID is refreshed, and a change to the user's
// own name also refreshes the own state display.
void MainController::nameChanged(const TCBNameAndPasswordChanged &r)
{
    Employee *e = m_dir.FindEmployeeByID(r.ID);
    if (!e)
        return;
    e->Name = r.Name;
    for (TreeNode *n : m_dept->personNodes(e->ID))
        m_dept->updatePersonNode(n);
    if (TSelUserForm *picker = TSelUserForm::current())
        picker->personNameChanged(e->ID, r.Name);
    if (e == m_dir.Me)
        m_session.presence().UpdateMyState();
}

void MainController::deptNodeChanged()
{
    // A null node, or any kind other than a person, disables "user details".
    const TreeNode *n = m_dept->nodeOf(m_deptView->currentIndex());
    m_w.commands().MUserDetail->setEnabled(m_session.isEnabled(Command::UserDetails) && n &&
                                           n->kind == nkPerson);
}

void MainController::C1Click()
{
    const Employee *e = m_deptView->currentPerson();
    if (!e)
        return;
    // The signal goes out before the modal details window opens.
    Q_EMIT detailRequested(e->ID);
    TFUserDetail detail(*e, m_dir, &m_w);
    detail.exec();
}

bool MainController::runSettingsDialog()
{
    // This guard stops a second settings dialog while one is open; the caller then gets false as
    // if it was cancelled.
    if (m_settingsOpen)
        return false;
    m_settingsOpen = true;
    TSystemSetForm::Hooks h;
    h.applyHotKeys = [this] { applyHotKeys(); };
    h.loggedIn = [this] { return m_session.isEnabled(Command::Logout); };
    h.logout = [this] { m_session.ClientLogout(); };
    h.relogin = [this] { m_session.LoginAgain(); };
    h.resolve = [](const QString &name) -> std::optional<QString> {
        QString ip;
        return HostToIP(name, ip) ? std::optional<QString>(ip) : std::nullopt;
    };
    h.setTabPosition = [this](int p) { setTabPosition(p); };
    h.programPath = QCoreApplication::applicationFilePath();
    TSystemSetForm form(m_v, m_store, h, &m_w);
    const bool ok = form.exec() == QDialog::Accepted;
    m_settingsOpen = false;
    return ok;
}

void MainController::setTabPosition(int stored)
{
    static const QTabWidget::TabPosition positions[] = {QTabWidget::West, QTabWidget::North, QTabWidget::East,
                                                        QTabWidget::South};
    // Whatever tabPosition returns indexes this four-entry table, so it must be 0 to 3.
    m_w.pages()->setTabPosition(positions[tabPosition(stored)]);
}

void MainController::openSettings()
{
    runSettingsDialog();
}

void MainController::openChangePassword()
{
    // Only one change-password form at a time, and none before the user's own record is known. The
    // form is modeless and owned by the window.
    if (TChangeNameAndPasswordForm::current() || !m_dir.Me)
        return;
    TChangeNameAndPasswordForm::Hooks h;
    h.me = [this] { return m_dir.Me; };
    h.send = [this](const TCBChangeNameAndPassword &r) { return m_session.send(skChangeNameAndPassword, r); };
    auto *form = new TChangeNameAndPasswordForm(m_v, h, &m_w);
    form->show();
}

void MainController::showWebPage(const QString &url)
{
    QWidget *page = m_w.page(TFMain::PageWeb);
    // The link label is created once, found again by its object name, and reused. The page must
    // already have a layout.
    auto *label = page->findChild<QLabel *>(QStringLiteral("WebLink"));
    if (!label) {
        label = new QLabel(page);
        label->setObjectName(QStringLiteral("WebLink"));
        label->setOpenExternalLinks(true); // shown by the system browser, never inside the client
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        page->layout()->addWidget(label);
    }
    // The URL is HTML-escaped before it is put into both the href and the visible text.
    label->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped()));
}

} // namespace tavik::ui
