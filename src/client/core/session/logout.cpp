// Heartbeat, reconnect and the one logout procedure.
#include "clienthandlethread.h"
#include "connection.h"
#include "directory/directory.h"
#include "directory/presence.h"
#include "directory/varnix.h"
#include "session.h"

namespace tavik {

void Session::HartTimerTimer()
{
    if (!connected())
        return;
    const Employee *me = m_dir.Me;
    TCBOnLineCheck check;
    check.Seq = me ? me->seq : 0;
    if (!me || !send(skOnlineCheck, check)) {
        ClientLogout();
        return;
    }
    // Unsigned 32-bit arithmetic: the tick count wrapping around is no silence.
    const quint32 silence = m_tick() - m_lastReturnHartTick.load();
    if (silence > 5u * quint32(m_heartbeat.interval()))
        ClientLogout();
}

void Session::TimerAutoConnectTimer()
{
    // A login under way (still connecting, or connected and waiting for the
    // directory) is left alone: a second TCBLogin on its connection ends it.
    // If it fails, its logout closes the connection and the timer tries again.
    if (m_loggedIn || connecting() || connected() || m_vars.DontAutoConnect || m_vars.HostName.isEmpty() ||
        m_vars.ServerPort <= 0 || m_vars.LoginName.isEmpty() || m_vars.Password.isEmpty())
        return;
    SendIdentity();
}

void Session::startReconnectTimer()
{
    const int ms =
        m_timings.reconnectMs >= 0 ? m_timings.reconnectMs : qMax(1, m_vars.AutoConnectInterval) * 1000;
    m_reconnect.start(ms);
}

void Session::ClientLogout()
{
    // 1. Close the connection; its reader is told first so the close does
    //    not come back as a lost connection. A connect under way is abandoned.
    if (m_attempt) {
        m_attempt->cancel.store(true);
        m_attempt.reset();
    }
    stopThread();
    if (m_conn) {
        m_conn->shutdown();
        m_conn.reset();
    }
    m_receivingDirectory = false;

    // 2. Timers and the login panel.
    m_reconnect.stop();
    m_watchdog.stop();
    setLoginPanel(false);
    setLoggedIn(false);

    // 3. Commands.
    setView(&m_connectCaption, ClientText::ConnectCaption);
    setCommands(quint32(Command::Connect) | quint32(Command::SystemSettings) |
                quint32(Command::ChangePassword));
    m_heartbeat.stop();

    // 4. Windows that show work items close; the tray stops flashing.
    Q_EMIT loggingOut();

    // 5. to 9. Everybody is disconnected; the trees and windows let go of
    //    the directory's blocks before they are freed.
    for (const auto &e : m_dir.Employees()) {
        e->State = QStringLiteral("断开");
        Q_EMIT m_presence->personStateChanged(e.get());
    }
    Q_EMIT treesCleared();
    Q_EMIT directoryCleared();
    m_dir.reset();
    m_presence->UpdateMyState();
    setView(&m_stateLabel, ClientText::NotLoggedIn);

    // 10.
    if (!m_vars.DontAutoConnect)
        startReconnectTimer();
}

} // namespace tavik
