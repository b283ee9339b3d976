// The login reply, the directory download and the completion of the login.
#include "clienthandlethread.h"
#include "connection.h"
#include "directory/directory.h"
#include "directory/presence.h"
#include "directory/varnix.h"
#include "session.h"

#include <algorithm>
#include <limits>

namespace tavik {

// A refused reply logs out first and then shows the server's Result text for 15 seconds. An
// accepted reply opens the directory download, stores the reply's flags, shows the web tab for a
// nonblank URL, and touches the FTP settings only when ClientFtp is set.
void Session::ProcessCBLoginResult(const TCBLoginResult &r)
{
    if (!r.IsLogin) {
        ClientLogout();
        Q_EMIT balloon(ClientText::LoginFailedTitle, r.Result, BalloonIcon::Error, 15);
        // Only a stopped server is worth trying again; a refusal stays a refusal.
        if (!m_vars.DontAutoConnect && r.Result == ServerStopped)
            startReconnectTimer();
        else
            m_reconnect.stop();
        return;
    }
    // Branch and employee records are ignored until this is set. ClientLogin and ClientLogout
    // clear it.
    m_receivingDirectory = true;
    m_vars.isOnlyUp = r.isOnlyUp;
    m_vars.IsLevel = r.IsLevel;
    const QString url = r.URL.trimmed();
    if (!url.isEmpty()) {
        m_webUrl = url;
        // The web tab is only added here. ClientLogin later masks out only the two work tabs, so
        // it stays.
        setTabs(m_tabs | quint32(Tab::Web));
        Q_EMIT webPageRequested(url);
    }
    m_vars.ftpPath = r.ftpPath;
    m_vars.ClientFtp = r.ClientFtp;
    m_vars.Modify = r.Modify;
    if (!r.ClientFtp)
        return;
    // While the link is still open, only a quit is requested and m_ftp keeps its previous
    // settings.
    if (m_ftpLinkOpen) {
        Q_EMIT ftpQuitRequested();
        return;
    }
    const QString serverHost = chooseServerHost(m_vars);
    FtpSettings f;
    f.available = true;
    f.passive = m_vars.PSV;
    f.port = r.fptPort;
    f.user = r.UserName;
    f.password = r.Password;
    // ServerFtp picks the server host. Otherwise a nonempty ftpIP is used, and an empty one falls
    // back to the server host.
    f.host = r.ServerFtp ? serverHost : (!r.ftpIP.isEmpty() ? r.ftpIP : serverHost);
    m_ftp = f;
    Q_EMIT ftpConfigured(m_ftp);
}

void Session::ProcessCBSendBranch(const TCBSendBranch &r)
{
    // Directory records belong to a login download; at any other time they
    // would pull the blocks out from under the trees.
    if (!m_receivingDirectory)
        return;
    // Current 0 marks the first record of a directory series, unlike query series, which start
    // from 1.
    if (r.Current == 0)
        m_dir.clearBranchs();
    m_dir.addBranch(r.BranchData);
    // Each record restarts the watchdog, so a slow but steady download is not timed out.
    restartWatchdog();
    setView(&m_loginLabel, ClientText::LoadingBranchs);
    setView(&m_stateLabel, ClientText::Connecting);
    setProgress(r.Count, r.Current);
}

void Session::ProcessCBSendEmployee(const TCBSendEmployee &r)
{
    if (!m_receivingDirectory)
        return;
    if (r.Current == 0)
        m_dir.clearEmployees();
    Employee *e = m_dir.addEmployee(r.EmployeeData);
    // Me becomes the record whose LoginName matches the account.
    if (e && e->LoginName == m_vars.LoginName)
        m_dir.Me = e;
    // The record with Current equal to Count completes the login. The watchdog is not restarted,
    // because ClientLogin stops it.
    if (r.Current == r.Count) {
        ClientLogin();
        return;
    }
    restartWatchdog();
    setView(&m_loginLabel, ClientText::LoadingEmployees);
    setView(&m_stateLabel, ClientText::LoadingEmployees);
    setProgress(r.Count, r.Current);
}

// The base command set is added to the current mask, not put in its place. Rights that depend on
// Me are applied only when the account matched an employee.
void Session::ClientLogin()
{
    m_receivingDirectory = false;
    quint32 c = m_commands;
    for (Command k :
         {Command::SystemSettings, Command::Logout, Command::ChangePassword, Command::WorkPlan,
          Command::MessageSend, Command::PlanQuery, Command::StatusStatistics, Command::QualityStatistics,
          Command::ReportEntry, Command::ReportQuery, Command::DiaryEntry, Command::DiaryQuery,
          Command::WorkHandover, Command::UserDetails, Command::ReceivedMessages, Command::SentMessages})
        c |= quint32(k);
    setCommands(c);

    m_reconnect.stop();
    m_watchdog.stop();
    setLoginPanel(false);
    setLoggedIn(true);
    Q_EMIT treesCleared();
    enable(Command::Connect, false);
    setView(&m_connectCaption, ClientText::ConnectCaption);
    m_heartbeat.start();
    // The heartbeat's silence is measured from here. A stale tick could make the first
    // HartTimerTimer log out at once.
    m_lastReturnHartTick.store(m_tick());
    Q_EMIT treeRequested(TreeKind::ReportRoots);
    Q_EMIT treeRequested(TreeKind::MyWork);

    const Employee *me = m_dir.Me;
    if (!me)
        return; // the account matches no employee: no greeting, no rights
    // When isOnlyUp is set, only an employee with OutDept 1 may publish.
    const bool staffMayPublish = !m_vars.isOnlyUp || me->OutDept == 1;
    if (me->LevelID > 0) {
        Q_EMIT treeRequested(TreeKind::MyPublishedWork);
        Q_EMIT treeRequested(TreeKind::DepartmentWork);
    } else if (staffMayPublish) {
        Q_EMIT treeRequested(TreeKind::MyPublishedWork);
    }
    m_presence->UpdateMyState();
    Q_EMIT balloon(ClientText::LoginOkTitle,
                   QStringLiteral("您好：") + me->Name + QLatin1Char('\r') + QStringLiteral("您已登录至 ") +
                       m_vars.Title + QStringLiteral(" 服务器！"),
                   BalloonIcon::Info, 10);
    enable(Command::MessageSend, me->SendID > 0);
    enable(Command::BulletinPublish, me->BoardID > 0);
    enable(Command::BulletinQuery, me->BoardID > 0);
    // LevelID comes from the server: the limit is computed wide and kept in range.
    const qint64 limit = me->LevelID == 3 ? 99 : qint64(me->LevelID) * 15 + 15;
    m_vars.SendCount = int(std::clamp<qint64>(limit, 0, std::numeric_limits<int>::max()));

    // Both work tabs are cleared and then granted again by level, so a previous account's tabs do
    // not carry over.
    quint32 tabs = m_tabs & ~(quint32(Tab::MyPublishedWork) | quint32(Tab::DepartmentWork));
    if (me->LevelID <= 0) {
        if (staffMayPublish)
            tabs |= quint32(Tab::MyPublishedWork);
    } else {
        enable(Command::WorkPlan, true);
        tabs |= quint32(Tab::MyPublishedWork) | quint32(Tab::DepartmentWork);
    }
    setTabs(tabs);
    Q_EMIT loginCompleted();
}

// The count lets tests see each restart. start begins the full interval again from now.
void Session::restartWatchdog()
{
    ++m_watchdogStarts;
    m_watchdog.start(m_timings.watchdogMs);
}

// The watchdog repeats, so it stops itself first. After a completed login a late timeout is
// ignored; otherwise the attempt fails with a logout and a connect-failed balloon.
void Session::TimerLogingTimer()
{
    m_watchdog.stop();
    if (m_loggedIn)
        return;
    failConnection();
}

} // namespace tavik
