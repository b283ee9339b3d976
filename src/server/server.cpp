#include "server.h"

#include "net/poller.h"
#include "password.h"
#include "passwordchecks.h"
#include "session.h"

#include "protocol/protocol.h"

#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/socket.h>

Q_LOGGING_CATEGORY(lcServer, "tavik.server")

namespace tavik::server {

namespace {

// True when this thread may run on one CPU only (the server was pinned to a
// core): its password checks then share the event loop's core.
bool onlyOneCpu()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) == 1;
}

// Connections taken from the backlog in one turn of the event loop. When
// thousands connect at once (every client after a network blip), accepting
// them all in one go held the loop for tens of milliseconds; in bites the
// logged-in clients are served in between.
constexpr int AcceptsPerTurn = 32;
// How long accepting rests when the process is out of descriptors or
// memory; the connections wait in the backlog meanwhile.
constexpr int AcceptRetryMs = 100;

} // namespace

// Accepts connections and hands each descriptor straight to a session:
// the sessions do their own reading and writing through the poller.
class Listener : public QTcpServer
{
public:
    explicit Listener(Server &server) : QTcpServer(&server), server_(server) {}

    // Once listening: connections are taken here, a few at a time, instead
    // of by QTcpServer, which takes every waiting one at once and stops for
    // good at the first failure (out of descriptors, a connection aborted).
    void takeOver()
    {
        pauseAccepting();
        notifier_ = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { acceptSome(); });
    }

    void stop()
    {
        delete notifier_;
        notifier_ = nullptr;
        close();
    }

protected:
    // Not reached while paused; should QTcpServer accept one all the same,
    // it is served like the others.
    void incomingConnection(qintptr fd) override { server_.onNewConnection(int(fd)); }

private:
    void acceptSome()
    {
        for (int n = 0; n < AcceptsPerTurn; ++n) {
            const int fd = ::accept4(int(socketDescriptor()), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                if (std::exchange(resting_, false))
                    qCInfo(lcServer) << "accepting connections again";
                server_.onNewConnection(fd);
                continue;
            }
            switch (errno) {
            case EAGAIN:
#if EAGAIN != EWOULDBLOCK
            case EWOULDBLOCK:
#endif
                return; // the backlog is empty
            case EINTR:
            case ECONNABORTED:
            // Errors of the network under a pending connection, which Linux
            // hands over at accept.
            case EPROTO:
            case ENOPROTOOPT:
            case ENETDOWN:
            case ENETUNREACH:
            case EHOSTDOWN:
            case EHOSTUNREACH:
            case ENONET:
                continue; // that one is gone; the next may be fine
            default:
                // Out of descriptors or memory. The notifier would fire at
                // once again: rest a moment instead of spinning.
                if (!resting_)
                    qCWarning(lcServer) << "cannot accept connections:" << std::strerror(errno)
                                        << "- trying again every" << AcceptRetryMs << "ms";
                resting_ = true;
                notifier_->setEnabled(false);
                QTimer::singleShot(AcceptRetryMs, notifier_, [n = notifier_] { n->setEnabled(true); });
                return;
            }
        }
    }

    Server &server_;
    QSocketNotifier *notifier_ = nullptr;
    bool resting_ = false;
};

Server::Server(const ServerConfig &config, Storage &storage, QObject *parent)
    : QObject(parent), config_(config), storage_(storage),
      pacer_(double(config.passwordSharePercent) / 100, [this] { return checksBusy(); })
{
    started_.start();
    checks_ = new PasswordChecks(config_.passwordWorkers, this);
    registerAll(registry_);
    decoyHash_ = password::hash(password::generate(16), config_.pbkdf2Iterations);
}

Server::~Server()
{
    // No answer of a password check may arrive from here on.
    delete checks_;
    checks_ = nullptr;
    // Sessions are children; they must not call back into a half-destroyed server.
    const auto sessions = sessions_;
    sessions_.clear();
    online_.clear();
    for (Session *s : sessions)
        delete s;
}

QString Server::start()
{
    if (!reloadDirectory())
        return QStringLiteral("cannot read the directory from the database");

    poller_ = new net::Poller(this);
    if (!poller_->isValid())
        return QStringLiteral("cannot create the connection poller");
    if (checks_->idlePolicy() && onlyOneCpu()) {
        // The checks can only run when the loop leaves them the core.
        poller_->afterTurn([this] { pacer_.afterTurn(); });
    }
    tcp_ = new Listener(*this);
    tcp_->setListenBacklogSize(1024); // a reconnect storm arrives at once
    if (!tcp_->listen(config_.listenAddress, config_.listenPort))
        return QStringLiteral("cannot listen on %1:%2: %3")
            .arg(config_.listenAddress.toString())
            .arg(config_.listenPort)
            .arg(tcp_->errorString());
    tcp_->takeOver();

    // Discovery probes arrive on the same port number, over UDP.
    udp_ = new QUdpSocket(this);
    if (!udp_->bind(config_.listenAddress, tcp_->serverPort()))
        return QStringLiteral("cannot bind the discovery port %1: %2")
            .arg(tcp_->serverPort())
            .arg(udp_->errorString());
    connect(udp_, &QUdpSocket::readyRead, this, &Server::onDatagram);

    sweepTimer_ = new QTimer(this);
    const int shortest = qMin(config_.loginTimeoutMs, config_.idleTimeoutMs);
    sweepTimer_->setInterval(qBound(20, shortest / 5, 5000));
    connect(sweepTimer_, &QTimer::timeout, this, &Server::sweep);
    sweepTimer_->start();

    if (config_.directoryPollMs > 0) {
        pollTimer_ = new QTimer(this);
        pollTimer_->setInterval(config_.directoryPollMs);
        connect(pollTimer_, &QTimer::timeout, this, &Server::pollDirectory);
        pollTimer_->start();
    }
    return {};
}

quint16 Server::port() const
{
    return tcp_ ? tcp_->serverPort() : 0;
}

bool Server::reloadDirectory()
{
    QList<DepartmentRow> departments;
    QList<AccountRow> accounts;
    const qint64 version = storage_.accounts().directoryVersion();
    if (!storage_.accounts().departments(&departments) || !storage_.accounts().accounts(&accounts))
        return false;
    directory_.load(departments, accounts);
    directoryVersion_ = version;
    verified_.prune(directory_);
    return true;
}

void Server::pollDirectory()
{
    const qint64 version = storage_.accounts().directoryVersion();
    if (version >= 0 && version != directoryVersion_) {
        qCInfo(lcServer) << "directory changed in the database; reloading";
        reloadDirectory();
    }
}

void Server::onNewConnection(int fd)
{
    const quint64 serial = nextSerial_++;
    auto *session = new Session(*this, *poller_, fd, serial);
    sessions_.insert(serial, session);
}

void Server::onDatagram()
{
    while (udp_->hasPendingDatagrams()) {
        const QNetworkDatagram d = udp_->receiveDatagram(2048);
        // The probe is the kind byte alone; the answer is no larger, so the
        // port cannot be used to amplify traffic towards a forged sender.
        if (d.data().size() == 1 && quint8(d.data().at(0)) == skServer && d.senderPort() > 0)
            udp_->writeDatagram(packet(skServer), d.senderAddress(), quint16(d.senderPort()));
    }
}

void Server::sweep()
{
    const qint64 now = nowMs();
    if (stopping_ && now - stoppingSinceMs_ >= config_.shutdownGraceMs)
        finishShutdown();
    QList<Session *> late;
    for (Session *s : std::as_const(sessions_)) {
        switch (s->phase()) {
        case Session::Phase::Connected:
            if (now - s->connectedAtMs() > config_.loginTimeoutMs)
                late << s;
            break;
        case Session::Phase::LoggingIn:
        case Session::Phase::Ready:
            if (now - s->lastActivityMs() > config_.idleTimeoutMs)
                late << s;
            break;
        case Session::Phase::Closing:
            // Closed after its last output; a peer that never closes its
            // end is not waited for long.
            if (s->closingSinceMs() > 0 && now - s->closingSinceMs() > config_.loginTimeoutMs)
                late << s;
            break;
        default:
            // Authenticating waits for our own password check, not the client.
            break;
        }
    }
    for (Session *s : late) {
        if (s->phase() == Session::Phase::Closing)
            s->abort();
        else
            s->drop(s->loggedIn() ? "silent for too long" : "no login in time");
    }
}

void Server::broadcast(const QByteArray &packets, qint32 exceptUserId)
{
    const qint64 from = news_.end();
    news_.append(packets);
    // Telling a session closes none, so the online list stays as it is.
    Session *except = exceptUserId != 0 ? online_.value(exceptUserId) : nullptr;
    for (Session *s : std::as_const(online_)) {
        if (s != except)
            s->newsArrived();
    }
    if (except)
        except->skipNewsFrom(from);
}

void Server::afterInput(std::function<void()> fn)
{
    if (poller_)
        poller_->afterInput(std::move(fn));
}

bool Server::sendTo(qint32 userId, const QByteArray &packets)
{
    Session *s = online_.value(userId);
    if (!s)
        return false;
    s->post(packets);
    return true;
}

void Server::beginShutdown()
{
    if (stopping_)
        return;
    stopping_ = true;
    stoppingSinceMs_ = nowMs();
    qCInfo(lcServer) << "shutting down";
    const auto sessions = sessions_;
    for (Session *s : sessions) {
        if (s->loggedIn())
            s->closeAfterFlush();
    }
    // Clients that connect meanwhile are told the server stopped, so they
    // retry later. The sweep ends the grace early when the clock says so.
    QTimer::singleShot(config_.shutdownGraceMs, Qt::PreciseTimer, this, &Server::finishShutdown);
}

void Server::finishShutdown()
{
    if (stopped_)
        return;
    stopped_ = true;
    if (tcp_)
        tcp_->stop();
    const auto rest = sessions_;
    for (Session *s : rest)
        s->closeAfterFlush();
    Q_EMIT stopped();
}

bool Server::checksBusy() const
{
    return checks_ && checks_->busy();
}

void Server::verifyPassword(Session &session, const QString &password, const QString &hash,
                            std::function<void(Session &, bool)> done)
{
    const quint64 serial = session.serial();
    session.setPendingCheck(checks_->check(password, hash, [this, serial, done = std::move(done)](bool ok) {
        // The session is looked up again: its connection may have ended.
        Session *s = sessions_.value(serial);
        if (s && s->phase() == Session::Phase::Authenticating)
            done(*s, ok);
    }));
}

void Server::goOnline(Session &session, qint32 userId, const LiveInfo &live)
{
    online_.insert(userId, &session);
    session.followNews(news_.here());
    directory_.setLive(userId, live);
}

void Server::sessionEnded(Session *session)
{
    if (!sessions_.remove(session->serial()))
        return;
    const qint32 id = session->userId();
    if (id == 0 || online_.value(id) != session)
        return;
    online_.remove(id);
    directory_.clearLive(id);
    TCBStateChanged gone;
    gone.ID = id;
    gone.State = OfflineState;
    broadcast(packet(skStateChanged, gone));
    for (const LogoutHook &hook : registry_.afterLogout)
        hook(id);
}

} // namespace tavik::server
