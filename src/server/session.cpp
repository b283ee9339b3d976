#include "session.h"

#include "server.h"

#include "protocol/protocol.h"

#include <QLoggingCategory>
#include <QTcpSocket>

Q_LOGGING_CATEGORY(lcSession, "tavik.server.session")

namespace tavik::server {

namespace {

// Keeps this much unsent at most while producing a long series: the client's
// reading pace sets the speed, the server's memory stays flat.
constexpr qint64 LowWater = 48 * 1024;
// Records per write while producing the directory.
constexpr int DirectoryChunk = 64;

void appendBatchRecord(QByteArray &out, quint8 kind, qint32 current, qint32 count, const QByteArray &record)
{
    out.append(char(kind));
    char header[8];
    codec::store<qint32>(header, current);
    codec::store<qint32>(header + 4, count);
    out.append(header, 8);
    out.append(record);
}

} // namespace

Session::Session(Server &server, QTcpSocket *socket, quint64 serial)
    : QObject(&server), server_(server), socket_(socket), serial_(serial)
{
    socket_->setParent(this);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The reader takes everything as it arrives; Qt need not buffer much.
    socket_->setReadBufferSize(16 * 1024);
    connectedAtMs_ = lastActivityMs_ = server_.nowMs();
    connect(socket_, &QTcpSocket::readyRead, this, &Session::onReadyRead);
    connect(socket_, &QTcpSocket::bytesWritten, this, &Session::pump);
    connect(socket_, &QTcpSocket::disconnected, this, &Session::onDisconnected);
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError)
            qCDebug(lcSession) << "connection" << serial_ << "error" << socket_->errorString();
        onDisconnected();
    });
}

Session::~Session() = default;

bool Session::requireLogin()
{
    if (loggedIn())
        return true;
    drop("packet before login");
    return false;
}

QString Session::peerAddress() const
{
    const QHostAddress a = socket_->peerAddress();
    bool isV4 = false;
    const quint32 v4 = a.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : a.toString();
}

quint16 Session::peerPort() const
{
    return socket_->peerPort();
}

qint64 Session::unsentBytes() const
{
    return socket_->bytesToWrite();
}

bool Session::hasRoom() const
{
    return phase_ != Phase::Closing && socket_->bytesToWrite() < LowWater;
}

void Session::write(const QByteArray &bytes)
{
    if (phase_ == Phase::Closing || ended_)
        return;
    socket_->write(bytes);
    if (socket_->bytesToWrite() > server_.config().outputCapBytes)
        drop("client does not read: output cap passed");
}

void Session::post(const QByteArray &packets)
{
    if (phase_ == Phase::Ready) {
        write(packets);
        return;
    }
    if (phase_ != Phase::LoggingIn)
        return; // nothing goes to a connection that is not logged in
    held_.append(packets);
    if (held_.size() > server_.config().outputCapBytes)
        drop("client does not read: held output passed the cap");
}

void Session::stream(const QByteArray &packets)
{
    write(packets);
}

void Session::flush()
{
    if (phase_ != Phase::Closing && socket_->bytesToWrite() > 0)
        socket_->flush();
}

void Session::enqueue(Producer producer)
{
    producers_.push_back(std::move(producer));
    pump();
}

void Session::pump()
{
    while (!producers_.empty() && hasRoom()) {
        // Taken out while it runs: it may enqueue more, or close the session.
        Producer current = std::move(producers_.front());
        producers_.pop_front();
        if (!current(*this)) {
            if (phase_ != Phase::Closing)
                producers_.push_front(std::move(current));
            break;
        }
    }
}

void Session::drop(const char *reason)
{
    if (phase_ == Phase::Closing)
        return;
    qCDebug(lcSession) << "closing connection" << serial_ << "from" << peerAddress() << ":" << reason;
    phase_ = Phase::Closing;
    producers_.clear();
    held_.clear();
    socket_->abort();
    onDisconnected();
}

void Session::closeAfterFlush()
{
    if (phase_ == Phase::Closing)
        return;
    phase_ = Phase::Closing;
    producers_.clear();
    held_.clear();
    socket_->disconnectFromHost();
    if (socket_->state() == QAbstractSocket::UnconnectedState)
        onDisconnected();
}

void Session::setAuthenticating(const QString &typedLogin)
{
    phase_ = Phase::Authenticating;
    typedLogin_ = typedLogin;
}

void Session::acceptLogin(qint32 userId, std::shared_ptr<const DirectorySnapshot> directory)
{
    phase_ = Phase::LoggingIn;
    userId_ = userId;
    directory_ = std::move(directory);
    directoryPos_ = 0;
    enqueue([](Session &s) { return s.produceDirectory(); });
    enqueue([](Session &s) {
        // Own items of every subsystem, then whatever was held back.
        for (const LoginHook &hook : s.server().registry().afterLogin)
            hook(s);
        s.enqueue([](Session &self) {
            self.phase_ = Phase::Ready;
            self.directory_.reset();
            if (!self.held_.isEmpty()) {
                const QByteArray held = std::exchange(self.held_, {});
                self.write(held);
            }
            return true;
        });
        return true;
    });
}

bool Session::produceDirectory()
{
    const DirectorySnapshot &d = *directory_;
    const qsizetype branches = d.branches.size();
    const qsizetype total = branches + d.employees.size();
    while (directoryPos_ < total && hasRoom()) {
        QByteArray chunk;
        chunk.reserve(DirectoryChunk * (1 + 8 + RecordTraits<Employee>::Size));
        for (int n = 0; n < DirectoryChunk && directoryPos_ < total; ++n, ++directoryPos_) {
            if (directoryPos_ < branches) {
                // The batch ends with the record whose Current equals Count.
                appendBatchRecord(chunk, skSendBranch, qint32(directoryPos_), qint32(branches - 1),
                                  d.branches[directoryPos_]);
                continue;
            }
            const qsizetype i = directoryPos_ - branches;
            QByteArray record = d.employees[i];
            if (d.employeeIds[i] == userId_) {
                // The client finds itself by the name it typed.
                Employee me = decode<Employee>(record.constData());
                me.LoginName = typedLogin_;
                record = encode(me);
            }
            appendBatchRecord(chunk, skSendEmployee, qint32(i), qint32(d.employees.size() - 1), record);
        }
        write(chunk);
    }
    return directoryPos_ >= total;
}

void Session::onReadyRead()
{
    if (phase_ == Phase::Closing) {
        socket_->readAll();
        return;
    }
    lastActivityMs_ = server_.nowMs();
    const QByteArray data = socket_->readAll();
    // Before login the stream is one login record and nothing else: any
    // other first byte, or anything while the password is checked, ends the
    // connection at once instead of waiting for a record to complete.
    if (phase_ == Phase::Authenticating && !data.isEmpty())
        return drop("packet before login");
    if (phase_ == Phase::Connected && reader_.pending() == 0 && !data.isEmpty() &&
        quint8(data.at(0)) != skLogin)
        return drop("packet before login");
    reader_.append(data);
    while (phase_ != Phase::Closing) {
        const auto item = reader_.next();
        if (!item)
            break;
        if (item->type == PacketReader::Item::Dropped) {
            // Bytes that are no kind: tolerated from a logged-in client, as
            // every reader of the protocol skips them; before login they
            // mean this is not one of our clients.
            if (!loggedIn()) {
                drop("unknown bytes before login");
                return;
            }
            continue;
        }
        server_.registry().handlers.dispatch(*this, item->kind, item->record);
    }
}

void Session::onDisconnected()
{
    if (ended_)
        return;
    ended_ = true;
    phase_ = Phase::Closing;
    producers_.clear();
    held_.clear();
    server_.sessionEnded(this);
    deleteLater();
}

} // namespace tavik::server
