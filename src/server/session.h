// One client connection: its socket, its read buffer, its login state and a
// bounded output queue. A client that stops reading is dropped once its
// unsent output passes the cap; long series (the directory at login, a large
// query answer) are produced piecewise as the client reads.
#pragma once

#include "directory.h"

#include "protocol/packetreader.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class QTcpSocket;

namespace tavik::server {

class Server;
class Session;

// Writes part of a long series with Session::stream() while the session has
// room (Session::hasRoom()); returns true when the series is complete.
using Producer = std::function<bool(Session &)>;

class Session : public QObject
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

    Session(Server &server, QTcpSocket *socket, quint64 serial);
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
    // Sends at once, whatever the phase: for login replies and producers.
    void stream(const QByteArray &packets);
    // Hands what is buffered to the kernel now instead of at the next turn
    // of the event loop: for fan-out, where the last receiver's wait counts.
    void flush();
    // Queues a long series; producers run in order as the client reads.
    void enqueue(Producer producer);
    // True while the unsent output is below the low-water mark.
    bool hasRoom() const;

    // Closes at once, discarding unsent output.
    void drop(const char *reason);
    // Sends what is queued, then closes.
    void closeAfterFlush();

    QString peerAddress() const;
    quint16 peerPort() const;
    qint64 lastActivityMs() const { return lastActivityMs_; }
    qint64 connectedAtMs() const { return connectedAtMs_; }
    qint64 unsentBytes() const;

    // Login steps, driven by the login handler.
    void setAuthenticating(const QString &typedLogin);
    void acceptLogin(qint32 userId, std::shared_ptr<const DirectorySnapshot> directory);

private:
    void onReadyRead();
    void onDisconnected();
    void pump();
    void write(const QByteArray &bytes);
    bool produceDirectory();

    Server &server_;
    QTcpSocket *socket_;
    quint64 serial_;
    Phase phase_ = Phase::Connected;
    qint32 userId_ = 0;
    QString typedLogin_;
    PacketReader reader_{Direction::FromClient};
    qint64 connectedAtMs_ = 0;
    qint64 lastActivityMs_ = 0;

    std::deque<Producer> producers_;
    QByteArray held_; // packets posted before the login completed
    std::shared_ptr<const DirectorySnapshot> directory_;
    qsizetype directoryPos_ = 0;
    bool ended_ = false;
};

} // namespace tavik::server
