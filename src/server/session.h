// One client connection: its socket, its read buffer, its login state and a
// bounded output queue. A client that stops reading is dropped once its
// unsent output passes the cap; long series (the directory at login, a large
// query answer) are produced piecewise as the client reads.
#pragma once

#include "directory.h"
#include "net/connection.h"
#include "net/journal.h"
#include "passwordchecks.h"

#include "protocol/packetreader.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tavik::server {

class Server;
class Session;

// Writes part of a long series with Session::stream() while the session has
// room (Session::hasRoom()); returns true when the series is complete.
using Producer = std::function<bool(Session &)>;

class Session : public QObject, private net::Connection::Events
{
    Q_OBJECT

public:
    enum class Phase {
        Connected,      // waiting for skLogin
        Authenticating, // password being checked
        LoggingIn,      // accepted; directory and own items on their way
        Ready,          // logged in, everything flows
        Closing,        // being closed; input is ignored
    };

    // Takes over fd, an accepted connection.
    Session(Server &server, net::Poller &poller, int fd, quint64 serial);
    ~Session() override;

    Server &server() const { return server_; }
    quint64 serial() const { return serial_; }
    Phase phase() const { return phase_; }
    bool loggedIn() const { return phase_ == Phase::LoggingIn || phase_ == Phase::Ready; }
    // The logged-in user; 0 before login.
    qint32 userId() const { return userId_; }
    // The account name as the client typed it at login.
    const QString &typedLoginName() const { return typedLogin_; }

    // The check every handler of a logged-in request starts with: when the
    // connection is not logged in, it is closed and false returned.
    bool requireLogin();

    // Sends one packet or several whole packets. Until the login's directory
    // and own items have gone out, packets are held back (in order) and sent
    // right after them: the client can only place them once it has its trees.
    void post(const QByteArray &packets);
    // News for everybody (the server's journal): the session reads it from
    // place on, in a turn of its own (so it waits behind messages and
    // answers), and before anything else it sends, so the stream keeps the
    // order things happened in.
    void followNews(net::Journal::Place place);
    // The journal has grown; never closes the session on the way.
    void newsArrived();
    // Reads the news up to the absolute offset from, and skips what the
    // journal holds after it: news about this session's own user.
    void skipNewsFrom(qint64 from);
    // Sends at once, whatever the phase: for login replies and producers.
    void stream(const QByteArray &packets);
    // Queues a long series; producers run in order as the client reads.
    void enqueue(Producer producer);
    // Sends whole packets as the client reads them. An answer to a request
    // of a logged-in client counts against the output cap as long as it
    // waits behind another: a client that asks and never reads is dropped
    // once its waiting answers pass the cap, and the answer is let go.
    void sendSeries(QList<QByteArray> packets);
    // Output owed: bytes queued for the socket plus answers waiting.
    qint64 owedBytes() const;
    // Packets received and handled, for tests and diagnostics.
    quint64 packetsIn() const { return packetsIn_; }
    // True while the unsent output is below the low-water mark.
    bool hasRoom() const;

    // Closes at once, discarding unsent output.
    void drop(const char *reason);
    // Sends what is queued, then closes.
    void closeAfterFlush();
    // Closes now whatever the phase, also a close that waits for the peer.
    void abort();

    QString peerAddress() const;
    quint16 peerPort() const;
    qint64 lastActivityMs() const { return lastActivityMs_; }
    qint64 connectedAtMs() const { return connectedAtMs_; }
    // When a close after flush began (Closing phase), else 0.
    qint64 closingSinceMs() const { return closingSinceMs_; }
    qint64 unsentBytes() const;

    // Login steps, driven by the login handler.
    void setAuthenticating(const QString &typedLogin);
    // The check of this connection's password: skipped if it ends first.
    void setPendingCheck(PasswordChecks::Cancel cancel) { pendingCheck_ = std::move(cancel); }
    void acceptLogin(qint32 userId, std::shared_ptr<const DirectorySnapshot> directory);

private:
    void received(QByteArrayView data) override;
    void wrote() override;
    void closed() override;
    void turnCame() override;
    void catchUp(qint64 until);
    void onDisconnected();
    void pump();
    void write(const QByteArray &bytes);
    bool withinCap();
    bool produceDirectory();
    struct Series;
    bool streamSeries(Series &series);

    Server &server_;
    net::Connection connection_;
    quint64 serial_;
    Phase phase_ = Phase::Connected;
    qint32 userId_ = 0;
    QString typedLogin_;
    PacketReader reader_{Direction::FromClient};
    qint64 connectedAtMs_ = 0;
    qint64 lastActivityMs_ = 0;
    qint64 closingSinceMs_ = 0;

    QList<Producer> producers_;
    QByteArray held_; // packets posted before the login completed
    net::Journal::Place news_;
    std::shared_ptr<const DirectorySnapshot> directory_;
    qsizetype directoryBlock_ = 0;
    PasswordChecks::Cancel pendingCheck_;
    qint64 waitingBytes_ = 0; // answers queued and not started yet
    quint64 packetsIn_ = 0;
    bool ended_ = false;
};

} // namespace tavik::server
