// The client's session with the central server: connecting, the login and
// the directory download, the dispatch of every packet to its handler, the
// heartbeat, the reconnect timer and the one logout procedure.
//
// Lives on the UI thread. Everything a window shows about the session
// (captions, labels, progress, enabled commands, balloons) is state here with
// change signals, so the windows only display it.
#pragma once

#include "protocol/protocol.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace tavik {

class Connection;
struct ConnectAttempt;
class Directory;
class Presence;
class QueryResults;
class TClientHandleThread;
struct Varnix;

enum class BalloonIcon { None, Info, Warning, Error };

// Commands of the main menu and the tray menu whose availability follows the session.
enum class Command : quint32 {
    Connect = 1u << 0, // "登录(&I)" / "取消登录(&I)"
    SystemSettings = 1u << 1,
    Logout = 1u << 2,
    ChangePassword = 1u << 3,
    WorkPlan = 1u << 4,
    MessageSend = 1u << 5,
    PlanQuery = 1u << 6,
    StatusStatistics = 1u << 7,
    QualityStatistics = 1u << 8,
    ReportEntry = 1u << 9,
    ReportQuery = 1u << 10,
    DiaryEntry = 1u << 11,
    DiaryQuery = 1u << 12,
    WorkHandover = 1u << 13,
    UserDetails = 1u << 14,
    ReceivedMessages = 1u << 15,
    SentMessages = 1u << 16,
    BulletinPublish = 1u << 17,
    BulletinQuery = 1u << 18,
};

// Tabs of the main page control that the session shows or hides.
enum class Tab : quint32 {
    MyPublishedWork = 1u << 0, // "我发布的工作"
    DepartmentWork = 1u << 1,  // "部门工作"
    Web = 1u << 2,             // "网签"
};

// Trees the login completion asks the tree models to build.
enum class TreeKind { MyWork, MyPublishedWork, DepartmentWork, ReportRoots };

// How the FTP client of attachments is to be set up after a login reply.
struct FtpSettings
{
    bool available = false; // ClientFtp of the reply
    bool passive = true;
    int port = 0;
    QString user;
    QString password;
    QString host;
};

struct SessionTimings
{
    int heartbeatMs = 40000;
    int watchdogMs = 15000;
    int connectTimeoutMs = 8000;
    int connectTries = 3;
    // -1: AutoConnectInterval seconds.
    int reconnectMs = -1;
};

// Milliseconds since some fixed point, wrapping at 2^32 like the system tick
// count. Called on the UI thread and on the receive thread.
using TickSource = std::function<quint32()>;
quint32 systemTick();

namespace ClientText {
inline const QString Connecting = QStringLiteral("正在连接...");
inline const QString LoggingIn = QStringLiteral("正在登录...");
inline const QString LoadingBranchs = QStringLiteral("正在下载部门列表...");
inline const QString LoadingEmployees = QStringLiteral("正在下载帐号列表...");
inline const QString NotLoggedIn = QStringLiteral("未登录");
inline const QString ConnectCaption = QStringLiteral("登录(&I)");
inline const QString CancelCaption = QStringLiteral("取消登录(&I)");
inline const QString ConnectFailedTitle = QStringLiteral("连接失败");
inline const QString ConnectFailedText = QStringLiteral("未能连接至服务器，请检查网络设置！");
inline const QString LoginFailedTitle = QStringLiteral("登录失败");
inline const QString LoginOkTitle = QStringLiteral("登录成功");
} // namespace ClientText

class Session : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString connectCaption READ connectCaption NOTIFY viewChanged)
    Q_PROPERTY(QString loginLabel READ loginLabel NOTIFY viewChanged)
    Q_PROPERTY(QString stateLabel READ stateLabel NOTIFY viewChanged)
    Q_PROPERTY(bool loginPanelVisible READ loginPanelVisible NOTIFY viewChanged)
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY viewChanged)

public:
    Session(Varnix &vars, Directory &directory, QObject *parent = nullptr);
    ~Session() override;

    Varnix &vars() { return m_vars; }
    Directory &directory() { return m_dir; }
    Presence &presence() { return *m_presence; }
    QueryResults &queries() { return *m_queries; }

    // ---- settings for tests and the shell
    void setTimings(const SessionTimings &t);
    const SessionTimings &timings() const { return m_timings; }
    void setTickSource(TickSource tick);
    quint32 tick() const { return m_tick(); }

    // ---- dispatch: one handler per kind the server sends
    using Handler = std::function<void(const char *record)>;
    // Replaces the handler of kind; an empty function removes it.
    void setHandler(quint8 kind, Handler handler);
    template <codec::RecordType R>
    void on(quint8 kind, std::function<void(const R &)> fn)
    {
        Q_ASSERT(recordSize(Direction::FromServer, kind) == RecordTraits<R>::Size);
        setHandler(kind, [fn = std::move(fn)](const char *rec) { fn(decode<R>(rec)); });
    }
    // Runs the handler of a record read from the server (UI thread). A record
    // of the wrong size or with no handler is dropped; a handler that throws
    // abandons its packet.
    void dispatch(quint8 kind, const char *record, int size);

    // ---- sending (UI thread): one write per packet; false when not connected
    // or the write failed.
    bool send(const QByteArray &packet);
    template <codec::RecordType R>
    bool send(quint8 kind, const R &r)
    {
        return send(packet(kind, r));
    }
    bool connected() const;
    // The socket of the connection, -1 when there is none (diagnostics and tests).
    int socketDescriptor() const;
    bool connecting() const { return bool(m_attempt); }

    // ---- commands
    // The connect menu item and the cancel link: cancels a login in
    // progress, else stops the reconnect timer and asks for the login dialog.
    void MConnectClick();
    // Connects when not connected (in the background), then sends TCBLogin.
    void SendIdentity();
    // Logs in again with the current account after the server was changed:
    // the reconnect timer stops and the login command is disabled meanwhile.
    void LoginAgain();
    // The one logout procedure.
    void ClientLogout();

    // ---- handlers of the login (UI thread)
    void ProcessCBLoginResult(const TCBLoginResult &r);
    void ProcessCBSendBranch(const TCBSendBranch &r);
    void ProcessCBSendEmployee(const TCBSendEmployee &r);
    void ClientLogin();

    // ---- timers
    void TimerLogingTimer();
    void HartTimerTimer();
    void TimerAutoConnectTimer();
    bool watchdogActive() const { return m_watchdog.isActive(); }
    // How often the login watchdog was started or restarted (tests see a
    // record restart it without waiting for it to fire).
    int watchdogStarts() const { return m_watchdogStarts; }
    bool heartbeatActive() const { return m_heartbeat.isActive(); }
    bool reconnectActive() const { return m_reconnect.isActive(); }
    quint32 lastReturnHartTick() const { return m_lastReturnHartTick.load(); }
    void setLastReturnHartTick(quint32 t) { m_lastReturnHartTick.store(t); }

    // ---- called by the receive thread
    void storeHeartbeatAnswer() { m_lastReturnHartTick.store(m_tick()); }
    void ClientTCPDisconnected(const void *thread);

    // ---- the view
    QString connectCaption() const { return m_connectCaption; }
    QString loginLabel() const { return m_loginLabel; }
    QString stateLabel() const { return m_stateLabel; }
    void setStateLabel(const QString &text);
    bool loginPanelVisible() const { return m_loginPanelVisible; }
    int loginProgress() const { return m_progress; }
    int loginProgressMax() const { return m_progressMax; }
    bool loggedIn() const { return m_loggedIn; } // the main tree is visible
    bool isEnabled(Command c) const { return m_commands & quint32(c); }
    bool isVisible(Tab t) const { return m_tabs & quint32(t); }
    QString webUrl() const { return m_webUrl; }
    const FtpSettings &ftp() const { return m_ftp; }
    // The attachments subsystem says whether its FTP link is open.
    void setFtpLinkOpen(bool open) { m_ftpLinkOpen = open; }

Q_SIGNALS:
    void viewChanged();
    void commandsChanged();
    void tabsChanged();
    void balloon(const QString &title, const QString &text, tavik::BalloonIcon icon, int seconds);
    // The login dialog should be shown (the shell calls SendIdentity on OK).
    void loginRequested();
    void webPageRequested(const QString &url);
    void ftpConfigured(const tavik::FtpSettings &ftp);
    // A login reply with attachments came while the FTP link was open: abort and quit it.
    void ftpQuitRequested();
    void treesCleared();
    void treeRequested(tavik::TreeKind tree);
    void loggedInChanged(bool loggedIn);
    // The login completed for a known user: the reminders start.
    void loginCompleted();
    // Logout, before the directory goes: open plan windows close, the tray stops flashing.
    void loggingOut();
    // Every Branch and Employee block is about to be freed: drop every pointer to them now.
    void directoryCleared();
    // The attempt to connect ended (connected or not); for tests and logs.
    void connectFinished(bool ok);

private:
    void connectFinishedInternal(std::shared_ptr<ConnectAttempt> attempt);
    void sendLogin();
    void failConnection();
    void restartWatchdog();
    void startReconnectTimer();
    void setView(QString *field, const QString &value);
    void setLoginPanel(bool visible);
    void setProgress(int max, int value);
    void setCommands(quint32 mask);
    void enable(Command c, bool on);
    void setTabs(quint32 mask);
    void setLoggedIn(bool on);
    void stopThread();

    Varnix &m_vars;
    Directory &m_dir;
    Presence *m_presence = nullptr;
    QueryResults *m_queries = nullptr;
    SessionTimings m_timings;
    TickSource m_tick;
    std::array<Handler, 256> m_handlers;

    std::shared_ptr<Connection> m_conn;
    TClientHandleThread *m_thread = nullptr;
    QList<TClientHandleThread *> m_threads; // alive, the current one included
    bool m_destroying = false;
    std::shared_ptr<ConnectAttempt> m_attempt;
    QList<QPointer<QThread>> m_workers; // connect workers still running
    bool m_receivingDirectory = false;  // an accepted login reply came on this connection
    std::atomic<quint32> m_lastReturnHartTick{0};

    QTimer m_watchdog;
    int m_watchdogStarts = 0;
    QTimer m_heartbeat;
    QTimer m_reconnect;

    QString m_connectCaption;
    QString m_loginLabel;
    QString m_stateLabel;
    bool m_loginPanelVisible = false;
    int m_progress = 0;
    int m_progressMax = 0;
    bool m_loggedIn = false;
    quint32 m_commands = 0;
    quint32 m_tabs = 0;
    QString m_webUrl;
    FtpSettings m_ftp;
    bool m_ftpLinkOpen = false;
};

} // namespace tavik
