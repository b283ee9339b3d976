/*
 * Drives a server from the client side of a TCP connection, and runs server programs as child
 * processes. TestClient feeds each read into a PacketReader and queues every complete packet.
 * next(), waitFor() and waitForMatch() take from that queue, running the event loop until a match
 * arrives, the socket becomes unconnected, or time runs out. login() pairs sendLogin() with
 * readLogin(). ServerProcess learns its port from a "listening on" line on stdout and searches
 * stderr for log text.
 */
#include "testclient.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

namespace tavik::test {

TestClient::TestClient(QObject *parent) : QObject(parent), socket_(new QTcpSocket(this))
{
    connect(socket_, &QTcpSocket::readyRead, this, &TestClient::onReadyRead);
}

TestClient::~TestClient() = default;

bool TestClient::connectTo(quint16 port, const QString &host, int timeoutMs)
{
    socket_->connectToHost(host, port);
    if (!socket_->waitForConnected(timeoutMs))
        return false;
    // The low-delay option turns off Nagle's algorithm, so small packets leave at once.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

bool TestClient::isConnected() const
{
    return socket_->state() == QAbstractSocket::ConnectedState;
}

void TestClient::disconnectNow()
{
    socket_->abort();
}

void TestClient::sendRaw(const QByteArray &bytes)
{
    socket_->write(bytes);
    socket_->flush();
}

void TestClient::stopReading(bool smallKernelBuffer)
{
    reading_ = false;
    // A one-byte read buffer makes Qt take almost nothing from the kernel; unread data then piles
    // up there and TCP flow control pushes back on the server.
    socket_->setReadBufferSize(1);
    // A small kernel buffer too, so that the server's output backs up soon.
    if (smallKernelBuffer)
        socket_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
}

void TestClient::resumeReading()
{
    reading_ = true;
    // Size 0 removes the limit. onReadyRead is called here directly because bytes already buffered
    // may not raise a new readyRead.
    socket_->setReadBufferSize(0);
    onReadyRead();
}

void TestClient::onReadyRead()
{
    if (!reading_)
        return;
    reader_.append(socket_->readAll());
    // Only Packet items are queued; any other item the reader yields is dropped.
    while (auto item = reader_.next()) {
        if (item->type == PacketReader::Item::Packet)
            queue_.append(Received{item->kind, item->record.toByteArray()});
    }
}

std::optional<Received> TestClient::next(int timeoutMs)
{
    // A queued packet is returned at once. Otherwise the wait also ends when the socket becomes
    // unconnected, so a closed connection returns nullopt early.
    if (queue_.isEmpty())
        (void)QTest::qWaitFor(
            [&] { return !queue_.isEmpty() || socket_->state() == QAbstractSocket::UnconnectedState; },
            timeoutMs);
    if (queue_.isEmpty())
        return std::nullopt;
    return queue_.takeFirst();
}

std::optional<Received> TestClient::waitFor(quint8 kind, int timeoutMs)
{
    return waitForMatch([kind](const Received &r) { return r.kind == kind; }, timeoutMs);
}

std::optional<Received> TestClient::waitForMatch(const std::function<bool(const Received &)> &match,
                                                 int timeoutMs)
{
    // The first match anywhere in the queue is taken, and packets before it stay in place for
    // later calls.
    auto find = [&]() -> qsizetype {
        for (qsizetype i = 0; i < queue_.size(); ++i) {
            if (match(queue_[i]))
                return i;
        }
        return -1;
    };
    (void)QTest::qWaitFor(
        [&] { return find() >= 0 || socket_->state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    const qsizetype i = find();
    if (i < 0)
        return std::nullopt;
    return queue_.takeAt(i);
}

bool TestClient::waitDisconnected(int timeoutMs)
{
    return QTest::qWaitFor([&] { return socket_->state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

TestClient::Login TestClient::login(const QString &name, const QString &password, const QString &state,
                                    qint32 version, int timeoutMs)
{
    sendLogin(name, password, state, version);
    return readLogin(name, timeoutMs);
}

void TestClient::sendLogin(const QString &name, const QString &password, const QString &state, qint32 version)
{
    TCBLogin l;
    l.LoginName = name;
    l.Password = password;
    l.State = state;
    l.LocalIP = QStringLiteral("127.0.0.1");
    l.LocalPort = socket_->localPort();
    l.MACNO = QStringLiteral("TESTMAC");
    l.Version = version;
    send(skLogin, l);
}

TestClient::Login TestClient::readLogin(const QString &name, int timeoutMs)
{
    Login out;
    // Only a first packet of kind skLoginResult counts as a reply. Any other packet is consumed,
    // and the result comes back with replied false.
    const auto reply = next(timeoutMs);
    if (!reply || reply->kind != skLoginResult)
        return out;
    out.replied = true;
    out.result = reply->as<TCBLoginResult>();
    if (!out.result.IsLogin)
        return out;
    // Each batch gets the full timeout, and a timeout or a disconnect leaves complete false.
    while (const auto p = next(timeoutMs)) {
        if (p->kind == skSendBranch) {
            out.branches << p->as<TCBSendBranch>();
        } else if (p->kind == skSendEmployee) {
            const auto e = p->as<TCBSendEmployee>();
            out.employees << e;
            if (e.EmployeeData.LoginName == name)
                out.me = e.EmployeeData;
            // With three batches numbered 0 to 2 and Count 2, the batch with Current 2 ends the
            // loop.
            if (e.Current == e.Count) {
                out.complete = true;
                break;
            }
        } else {
            // Something before the end of the directory: keep it for the
            // caller, who may want to check the order.
            queue_.prepend(*p);
            break;
        }
    }
    return out;
}

ServerProcess::~ServerProcess()
{
    if (process_.state() != QProcess::NotRunning)
        kill();
}

bool ServerProcess::start(const QString &program, const QStringList &args, int timeoutMs)
{
    output_.clear();
    log_.clear();
    port_ = 0;
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(program, args);
    if (!process_.waitForStarted(timeoutMs))
        return false;
    // The pattern captures the digits after the last colon on a "listening on" line; output builds
    // up across polls because a line may arrive in pieces.
    static const QRegularExpression listening(QStringLiteral("listening on .*:(\\d+)"));
    (void)QTest::qWaitFor(
        [&] {
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
            const auto m = listening.match(output_);
            if (m.hasMatch())
                port_ = quint16(m.captured(1).toUInt());
            return port_ != 0 || process_.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return port_ != 0;
}

bool ServerProcess::waitForLog(const QString &text, int count, int timeoutMs)
{
    auto seen = [&] {
        log_ += QString::fromUtf8(process_.readAllStandardError());
        // Occurrences are counted in everything read from stderr since start(), so a count of 2
        // needs the text twice.
        return log_.count(text) >= count;
    };
    (void)QTest::qWaitFor([&] { return seen() || process_.state() == QProcess::NotRunning; }, timeoutMs);
    return seen();
}

void ServerProcess::kill()
{
    process_.kill();
    process_.waitForFinished(10000);
}

bool ServerProcess::terminate()
{
    process_.terminate();
    return process_.waitForFinished(10000);
}

int runServerCommand(const QString &program, const QStringList &args, QString *output,
                     const QByteArray &stdinData)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return -1;
    if (!stdinData.isEmpty())
        p.write(stdinData);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return -1;
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput());
    // -1 covers a program that did not start, one that ran over 60 s, or one that crashed;
    // otherwise the program's own exit code is returned.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace tavik::test
