#include "session.h"

#include "clienthandlethread.h"
#include "connection.h"
#include "directory/directory.h"
#include "directory/presence.h"
#include "directory/varnix.h"
#include "queryresults.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

#include <chrono>
#include <utility>

Q_LOGGING_CATEGORY(lcSession, "tavik.session")

namespace tavik {

quint32 systemTick()
{
    using namespace std::chrono;
    return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

Session::Session(Varnix &vars, Directory &directory, QObject *parent)
    : QObject(parent), m_vars(vars), m_dir(directory), m_tick(systemTick)
{
    m_watchdog.setSingleShot(false);
    connect(&m_watchdog, &QTimer::timeout, this, &Session::TimerLogingTimer);
    connect(&m_heartbeat, &QTimer::timeout, this, &Session::HartTimerTimer);
    connect(&m_reconnect, &QTimer::timeout, this, &Session::TimerAutoConnectTimer);
    setTimings(SessionTimings{});

    on<TCBLoginResult>(skLoginResult, [this](const TCBLoginResult &r) { ProcessCBLoginResult(r); });
    on<TCBSendBranch>(skSendBranch, [this](const TCBSendBranch &r) { ProcessCBSendBranch(r); });
    on<TCBSendEmployee>(skSendEmployee, [this](const TCBSendEmployee &r) { ProcessCBSendEmployee(r); });
    m_presence = new Presence(*this, m_dir, m_vars, this);
    m_queries = new QueryResults(*this, this);

    // The state of a client that never logged in is that of a logout.
    m_connectCaption = ClientText::ConnectCaption;
    m_stateLabel = ClientText::NotLoggedIn;
    m_commands =
        quint32(Command::Connect) | quint32(Command::SystemSettings) | quint32(Command::ChangePassword);
}

Session::~Session()
{
    // No handler may run on a half-destroyed session: stop every receive
    // thread, and serve the synchronous calls they may be blocked in while
    // waiting (those return at once because the thread is stopped).
    m_reconnect.stop();
    m_heartbeat.stop();
    m_watchdog.stop();
    if (m_attempt)
        m_attempt->cancel.store(true);
    if (m_conn)
        m_conn->shutdown();
    // The "finished" handlers served below must not touch the list or free
    // a thread: from here on this destructor owns every thread.
    m_destroying = true;
    m_thread = nullptr;
    const QList<TClientHandleThread *> threads = std::exchange(m_threads, {});
    for (TClientHandleThread *t : threads)
        t->stop();
    for (TClientHandleThread *t : threads) {
        while (!t->wait(10))
            QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    qDeleteAll(threads);
    // Connect workers post back to this object: let them end first.
    for (const QPointer<QThread> &w : std::as_const(m_workers)) {
        if (w)
            w->wait();
    }
}

void Session::setTimings(const SessionTimings &t)
{
    m_timings = t;
    m_watchdog.setInterval(t.watchdogMs);
    m_heartbeat.setInterval(t.heartbeatMs);
}

void Session::setTickSource(TickSource tick)
{
    m_tick = tick ? std::move(tick) : TickSource(systemTick);
}

void Session::setHandler(quint8 kind, Handler handler)
{
    m_handlers[kind] = std::move(handler);
}

void Session::dispatch(quint8 kind, const char *record, int size)
{
    if (size != recordSize(Direction::FromServer, kind) || !m_handlers[kind])
        return;
    // A failure inside a handler abandons that packet only.
    try {
        m_handlers[kind](record);
    } catch (const std::exception &e) {
        qCWarning(lcSession) << "handler of kind" << kind << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcSession) << "handler of kind" << kind << "failed";
    }
}

bool Session::connected() const
{
    return m_conn && m_conn->isOpen();
}

int Session::socketDescriptor() const
{
    return m_conn ? m_conn->socket() : -1;
}

bool Session::send(const QByteArray &packet)
{
    if (!connected())
        return false;
    return m_conn->sendAll(packet.constData(), packet.size());
}

// ---- connecting

void Session::SendIdentity()
{
    if (connected()) {
        sendLogin();
        return;
    }
    // One attempt at a time: a reconnect firing while a connect is still
    // under way leaves it alone.
    if (m_attempt)
        return;

    setView(&m_connectCaption, ClientText::CancelCaption);
    enable(Command::Connect, true);
    setProgress(m_progressMax, 0);
    setLoginPanel(true);
    setView(&m_loginLabel, ClientText::Connecting);
    setView(&m_stateLabel, ClientText::Connecting);

    auto attempt = std::make_shared<ConnectAttempt>();
    attempt->target = connectTargetFor(m_vars);
    attempt->target.connectTimeoutMs = m_timings.connectTimeoutMs;
    attempt->target.tries = m_timings.connectTries;
    m_attempt = attempt;
    // A tunnel through an HTTP proxy waits for the proxy's answer: the login
    // watchdog bounds that wait as it bounds the rest of the login.
    if (attempt->target.proxy == pcHTTP)
        restartWatchdog();

    QThread *worker = QThread::create([this, attempt] {
        QString why;
        attempt->result = Connection::open(attempt->target, &attempt->cancel, &why);
        QMetaObject::invokeMethod(
            this, [this, attempt] { connectFinishedInternal(attempt); }, Qt::QueuedConnection);
    });
    m_workers.removeAll(nullptr);
    m_workers.append(worker);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void Session::connectFinishedInternal(std::shared_ptr<ConnectAttempt> attempt)
{
    if (attempt != m_attempt)
        return; // cancelled by a logout; its connection closes with it
    m_attempt.reset();
    if (!attempt->result) {
        Q_EMIT connectFinished(false);
        failConnection();
        return;
    }
    m_conn = std::shared_ptr<Connection>(std::move(attempt->result));
    m_receivingDirectory = false;
    m_thread = new TClientHandleThread(m_conn, this);
    m_threads.append(m_thread);
    connect(m_thread, &QThread::finished, this, [this, t = m_thread] {
        if (m_destroying)
            return;
        // A stopped thread frees itself; the current one too once it ended.
        m_threads.removeOne(t);
        if (m_thread == t)
            m_thread = nullptr;
        t->deleteLater();
    });
    m_thread->start();
    restartWatchdog();
    Q_EMIT connectFinished(true);
    sendLogin();
}

void Session::sendLogin()
{
    TCBLogin login;
    login.LoginName = m_vars.LoginName;
    login.Password = m_vars.Password;
    login.State = m_vars.LoginState;
    login.LocalIP = m_conn ? m_conn->localAddress() : QString();
    login.LocalPort = m_conn ? m_conn->localPort() : 0;
    login.MACNO = m_vars.MACNO;
    login.Version = Ver;
    // A failed write is not reported here: the login watchdog ends the attempt.
    send(skLogin, login);
    setView(&m_stateLabel, ClientText::LoggingIn);
}

void Session::failConnection()
{
    ClientLogout();
    Q_EMIT balloon(ClientText::ConnectFailedTitle, ClientText::ConnectFailedText, BalloonIcon::Error, 10);
}

void Session::ClientTCPDisconnected(const void *thread)
{
    if (!m_thread || thread != m_thread)
        return; // a connection we closed ourselves
    ClientLogout();
}

void Session::stopThread()
{
    if (m_thread) {
        m_thread->stop();
        m_thread = nullptr;
    }
}

void Session::LoginAgain()
{
    m_reconnect.stop();
    SendIdentity();
    enable(Command::Connect, false);
}

void Session::MConnectClick()
{
    if (m_connectCaption == ClientText::CancelCaption) {
        ClientLogout();
        return;
    }
    m_reconnect.stop();
    Q_EMIT loginRequested();
}

// ---- the view

void Session::setView(QString *field, const QString &value)
{
    if (*field == value)
        return;
    *field = value;
    Q_EMIT viewChanged();
}

void Session::setStateLabel(const QString &text)
{
    setView(&m_stateLabel, text);
}

void Session::setLoginPanel(bool visible)
{
    if (m_loginPanelVisible == visible)
        return;
    m_loginPanelVisible = visible;
    Q_EMIT viewChanged();
}

void Session::setProgress(int max, int value)
{
    // The numbers come from the server: keep them displayable.
    max = qMax(0, max);
    value = qBound(0, value, max);
    if (m_progressMax == max && m_progress == value)
        return;
    m_progressMax = max;
    m_progress = value;
    Q_EMIT viewChanged();
}

void Session::setCommands(quint32 mask)
{
    if (m_commands == mask)
        return;
    m_commands = mask;
    Q_EMIT commandsChanged();
}

void Session::enable(Command c, bool on)
{
    setCommands(on ? (m_commands | quint32(c)) : (m_commands & ~quint32(c)));
}

void Session::setTabs(quint32 mask)
{
    if (m_tabs == mask)
        return;
    m_tabs = mask;
    Q_EMIT tabsChanged();
}

void Session::setLoggedIn(bool on)
{
    if (m_loggedIn == on)
        return;
    m_loggedIn = on;
    Q_EMIT viewChanged();
    Q_EMIT loggedInChanged(on);
}

} // namespace tavik
