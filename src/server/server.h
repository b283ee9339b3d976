// The server: listens for clients (TCP) and discovery probes (UDP on the same
// port), owns the sessions, the in-memory directory and the storage, and
// knows who is online.
#pragma once

#include "config.h"
#include "directory.h"
#include "looppacer.h"
#include "net/journal.h"
#include "registry.h"
#include "storage/storage.h"
#include "verifiedlogins.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

#include <functional>

class QUdpSocket;
class QTimer;

namespace tavik::server {

class Session;
class Listener;
class PasswordChecks;
namespace net {
class Poller;
}

class Server : public QObject
{
    Q_OBJECT

public:
    // The storage must be open.
    Server(const ServerConfig &config, Storage &storage, QObject *parent = nullptr);
    ~Server() override;

    // Loads the directory and starts listening; returns an error text.
    QString start();
    quint16 port() const;

    const ServerConfig &config() const { return config_; }
    Storage &storage() { return storage_; }
    Directory &directory() { return directory_; }
    const Registry &registry() const { return registry_; }
    // Milliseconds on the server's clock: since the start, or what a clock
    // set with setClock() says. The time limits of connections and the end
    // of a shutdown are measured on it.
    qint64 nowMs() const { return clock_ ? clock_() : started_.elapsed(); }
    void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }
    // Closes connections past their time limits and ends a shutdown whose
    // grace period is over. A timer runs it; tests with a clock of their own
    // call it after moving their clock.
    void sweep();

    // Logged-in users.
    Session *sessionOf(qint32 userId) const { return online_.value(userId); }
    const QHash<qint32, Session *> &online() const { return online_; }
    int connectionCount() const { return int(sessions_.size()); }
    // Posts packets to every logged-in user but one (0: to all) through the
    // news journal: written once, read by each session in a turn of its own
    // behind messages and answers (see Poller::flushLater), and then many
    // changes in one write.
    void broadcast(const QByteArray &packets, qint32 exceptUserId = 0);
    const net::Journal &news() const { return news_; }
    // Runs fn after each turn's input, before that turn's output goes (see
    // Poller::afterInput). Once started.
    void afterInput(std::function<void()> fn);
    // Posts to one user; false when the user is not online.
    bool sendTo(qint32 userId, const QByteArray &packets);

    bool stopping() const { return stopping_; }
    // Refuses new logins with "server stopped", closes every connection and
    // emits stopped() after the grace period.
    void beginShutdown();

    // Queues a check of a password against a hash (first come, first
    // served, off the event loop), then calls done on this thread with the
    // session and the result. Nothing is called, and a check not started
    // yet is skipped, when the session ends meanwhile.
    void verifyPassword(Session &session, const QString &password, const QString &hash,
                        std::function<void(Session &, bool)> done);
    // A hash of no password, checked when an account name is unknown so the
    // answer takes as long as for a known one.
    const QString &decoyHash() const { return decoyHash_; }
    PasswordChecks &passwordChecks() { return *checks_; }
    // Passwords that verified since the start; empty when the setting
    // remember_verified_logins is off.
    VerifiedLogins &verifiedLogins() { return verified_; }

    // Login bookkeeping, used by the login handler and the session.
    void goOnline(Session &session, qint32 userId, const LiveInfo &live);
    void sessionEnded(Session *session);

    // Re-reads departments and accounts from the database.
    bool reloadDirectory();

Q_SIGNALS:
    void stopped();

private:
    friend class Listener;
    void onNewConnection(int fd);
    void onDatagram();
    void pollDirectory();
    void finishShutdown();

    ServerConfig config_;
    Storage &storage_;
    Registry registry_;
    Directory directory_;
    QElapsedTimer started_;
    std::function<qint64()> clock_;
    Listener *tcp_ = nullptr;
    net::Poller *poller_ = nullptr;
    QUdpSocket *udp_ = nullptr;
    QTimer *sweepTimer_ = nullptr;
    QTimer *pollTimer_ = nullptr;
    PasswordChecks *checks_ = nullptr;
    // Gives the password checks their share of the loop's core when they
    // have no other.
    bool checksBusy() const;
    LoopPacer pacer_;
    VerifiedLogins verified_;
    QHash<quint64, Session *> sessions_;
    QHash<qint32, Session *> online_;
    net::Journal news_;
    quint64 nextSerial_ = 1;
    qint64 directoryVersion_ = -1;
    bool stopping_ = false;
    bool stopped_ = false;
    qint64 stoppingSinceMs_ = 0;
    QString decoyHash_;
};

} // namespace tavik::server
