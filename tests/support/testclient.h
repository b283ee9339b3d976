// A protocol client for server tests: connects over loopback, sends records,
// waits for packets by kind, and logs in the way the desktop client does.
// Also starts a tavik-server process and waits until it listens.
#pragma once

#include "protocol/packetreader.h"
#include "protocol/protocol.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>

#include <functional>
#include <optional>

class QTcpSocket;

namespace tavik::test {

struct Received
{
    quint8 kind = 0;
    QByteArray record;

    template <codec::RecordType R>
    R as() const
    {
        R r;
        decode(QByteArrayView(record), r);
        return r;
    }
};

class TestClient : public QObject
{
    Q_OBJECT

public:
    explicit TestClient(QObject *parent = nullptr);
    ~TestClient() override;

    bool connectTo(quint16 port, const QString &host = QStringLiteral("127.0.0.1"), int timeoutMs = 5000);
    bool isConnected() const;
    void disconnectNow();

    void sendRaw(const QByteArray &bytes);
    template <codec::RecordType R>
    void send(quint8 kind, const R &record)
    {
        sendRaw(packet(kind, record));
    }

    // The next packet, in arrival order; nothing on timeout or when the
    // connection ended with nothing left.
    std::optional<Received> next(int timeoutMs = 5000);
    // The first packet of this kind; packets of other kinds before it are
    // kept for later calls.
    std::optional<Received> waitFor(quint8 kind, int timeoutMs = 5000);
    // The first packet that matches; the others stay, in order.
    std::optional<Received> waitForMatch(const std::function<bool(const Received &)> &match,
                                         int timeoutMs = 5000);
    template <codec::RecordType R>
    std::optional<R> waitForRecord(quint8 kind, int timeoutMs = 5000)
    {
        const auto p = waitFor(kind, timeoutMs);
        if (!p)
            return std::nullopt;
        return p->as<R>();
    }
    // Packets received and not yet taken.
    QList<Received> pending() const { return queue_; }
    void clearPending() { queue_.clear(); }
    // True once the server closed the connection (within the timeout).
    bool waitDisconnected(int timeoutMs = 5000);

    // Stops taking bytes from the socket: the kernel buffers fill and the
    // server's output backs up. A small kernel buffer makes it back up
    // sooner, but the connection stays slow after resumeReading().
    void stopReading(bool smallKernelBuffer = true);
    // Takes bytes again after stopReading(), starting with what is buffered.
    void resumeReading();

    struct Login
    {
        bool replied = false;
        TCBLoginResult result;
        QList<TCBSendBranch> branches;
        QList<TCBSendEmployee> employees;
        bool complete = false; // the employee batch ended (Current == Count)
        std::optional<Employee> me;
    };
    // Sends TCBLogin and reads the reply and, when accepted, the directory.
    Login login(const QString &name, const QString &password, const QString &state = QStringLiteral("联机"),
                qint32 version = Ver, int timeoutMs = 10000);
    // The two halves of login(), for several logins in flight at once.
    void sendLogin(const QString &name, const QString &password,
                   const QString &state = QStringLiteral("联机"), qint32 version = Ver);
    Login readLogin(const QString &name, int timeoutMs = 10000);

private:
    void onReadyRead();

    QTcpSocket *socket_;
    PacketReader reader_{Direction::FromServer};
    QList<Received> queue_;
    bool reading_ = true;
};

// A tavik-server process for tests that need a real one (kill -9, command line).
class ServerProcess
{
public:
    ~ServerProcess();
    // Runs program with args and waits for "listening on ADDR:PORT" on its output.
    bool start(const QString &program, const QStringList &args, int timeoutMs = 15000);
    quint16 port() const { return port_; }
    void kill();      // SIGKILL, then waits for the end
    bool terminate(); // SIGTERM; true when it ended by itself
    // Standard output so far.
    QString output() const { return output_; }
    // Waits until the server's log (standard error) holds text count times.
    bool waitForLog(const QString &text, int count = 1, int timeoutMs = 15000);
    QString log() const { return log_; }
    QProcess &process() { return process_; }

private:
    QProcess process_;
    QString output_;
    QString log_;
    quint16 port_ = 0;
};

// Runs the server program once (an admin command) and returns its exit code;
// output receives stdout.
int runServerCommand(const QString &program, const QStringList &args, QString *output = nullptr,
                     const QByteArray &stdinData = {});

} // namespace tavik::test
