/*
 * Acts as a loopback TCP server that holds one client at a time and reads its bytes with a
 * PacketReader in the from-client direction. Each parsed packet is recorded, optionally answers
 * heartbeats, and is announced with packetReceived. Tests block on those signals through
 * QSignalSpy. waitForPacket hands out each recorded packet at most once. The free functions build
 * login results, directory records and a stream of branch and employee packets to send to a
 * client.
 */
#include "fakeserver.h"

#include <QRandomGenerator>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace tavik::test {

FakeServer::FakeServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeServer::onNewConnection);
}

FakeServer::~FakeServer()
{
    // Aborts at once, without a graceful close, so the client sees the connection drop.
    if (m_client)
        m_client->abort();
}

bool FakeServer::listen()
{
    // Port 0 lets the system pick a free port.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

bool FakeServer::listenBelow32768()
{
    for (int i = 0; i < 200; ++i) {
        // bounded(12768) gives 0..12767, so ports fall in 20000..32767. After 200 failed binds the
        // method gives up.
        const auto port = quint16(20000 + QRandomGenerator::global()->bounded(12768));
        if (m_server.listen(QHostAddress::LocalHost, port))
            return true;
    }
    return false;
}

void FakeServer::onNewConnection()
{
    // Takes every pending connection. A newer one replaces the current client, which is aborted,
    // and the reader is reset so that leftover bytes from the old client never mix into the new
    // stream.
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        if (m_client)
            m_client->abort();
        m_client = s;
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_reader = PacketReader(Direction::FromClient);
        ++m_accepted;
        connect(s, &QTcpSocket::readyRead, this, &FakeServer::onReadyRead);
        // A replaced socket is still deleted when it disconnects, but only the current client's
        // disconnect is signalled.
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            s->deleteLater();
            if (s == m_client)
                Q_EMIT clientDisconnected();
        });
        Q_EMIT clientConnected();
    }
}

void FakeServer::onReadyRead()
{
    auto *s = qobject_cast<QTcpSocket *>(sender());
    // Bytes from a socket that has already been replaced are ignored.
    if (!s || s != m_client)
        return;
    m_reader.append(s->readAll());
    while (auto item = m_reader.next()) {
        // Items the reader dropped are counted but never recorded or signalled.
        if (item->type == PacketReader::Item::Dropped) {
            ++m_dropped;
            continue;
        }
        const Packet p{item->kind, item->record.toByteArray()};
        m_packets.append(p);
        // The heartbeat reply goes out before packetReceived, so a test woken by the signal
        // already has the reply on the wire.
        if (p.kind == skOnlineCheck && m_answerHeartbeats)
            sendRaw(packet(skOnlineCheck));
        Q_EMIT packetReceived(p.kind, p.record);
    }
}

bool FakeServer::waitForClient(int ms)
{
    if (hasClient())
        return true;
    QSignalSpy spy(this, &FakeServer::clientConnected);
    return spy.wait(ms);
}

bool FakeServer::waitForDisconnect(int ms)
{
    if (!m_client)
        return true;
    QSignalSpy spy(this, &FakeServer::clientDisconnected);
    return spy.wait(ms);
}

void FakeServer::sendRaw(const QByteArray &bytes)
{
    if (!m_client)
        return;
    m_client->write(bytes);
    m_client->flush();
}

void FakeServer::sendInPieces(const QByteArray &bytes, int pieceSize, int intervalMs)
{
    // Each piece is flushed and waited for, then qWait runs the event loop for intervalMs, so the
    // client receives the bytes in separate reads.
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize) {
        sendRaw(bytes.mid(at, pieceSize));
        if (m_client)
            m_client->waitForBytesWritten(1000);
        QTest::qWait(intervalMs);
    }
}

void FakeServer::closeClient()
{
    if (m_client)
        m_client->disconnectFromHost();
}

int FakeServer::count(quint8 kind) const
{
    int n = 0;
    // Counts every recorded packet of this kind, including ones waitForPacket has already handed
    // out.
    for (const Packet &p : m_packets)
        n += p.kind == kind;
    return n;
}

std::optional<FakeServer::Packet> FakeServer::waitForPacket(quint8 kind, int ms)
{
    // Returns the first recorded packet of the kind not handed out yet and marks its index as
    // taken, so repeated calls step through the packets in arrival order.
    auto find = [&]() -> std::optional<Packet> {
        for (int i = 0; i < m_packets.size(); ++i) {
            if (m_packets[i].kind == kind && !m_taken.contains(i)) {
                m_taken.append(i);
                return m_packets[i];
            }
        }
        return std::nullopt;
    };
    if (auto p = find())
        return p;
    QElapsedTimer t;
    t.start();
    QSignalSpy spy(this, &FakeServer::packetReceived);
    while (t.elapsed() < ms) {
        // Any packet wakes the wait, so the loop checks again and keeps waiting for the rest of
        // the time, at least 1 ms per round.
        spy.wait(int(qMax<qint64>(1, ms - t.elapsed())));
        if (auto p = find())
            return p;
    }
    return std::nullopt;
}

TCBLoginResult acceptedLogin()
{
    TCBLoginResult r;
    r.IsLogin = true;
    return r;
}

TCBLoginResult refusedLogin(const QString &why)
{
    TCBLoginResult r;
    r.IsLogin = false;
    r.Result = why;
    return r;
}

Branch branch(qint32 id, qint32 parent, const QString &name)
{
    Branch b;
    b.ID = id;
    b.ParentID = parent;
    b.Name = name;
    return b;
}

Employee employee(qint32 id, qint32 branch, const QString &login, const QString &name, qint32 level)
{
    Employee e;
    e.ID = id;
    e.BranchID = branch;
    // seq follows from the id, for example id 5 gives 1005.
    e.seq = 1000 + id;
    e.LoginName = login;
    e.Name = name;
    e.State = QStringLiteral("联机");
    e.ToolTips = QStringLiteral("职员");
    e.LevelID = level;
    return e;
}

QByteArray directoryPackets(const QList<Branch> &branchs, const QList<Employee> &employees)
{
    QByteArray out;
    // All branch packets come before all employee packets. Current is the index and Count is the
    // last index, so three branches give Current 0..2 with Count 2. An empty list adds no packets.
    for (int i = 0; i < branchs.size(); ++i) {
        TCBSendBranch r;
        r.Current = i;
        r.Count = int(branchs.size()) - 1;
        r.BranchData = branchs[i];
        out += packet(skSendBranch, r);
    }
    for (int i = 0; i < employees.size(); ++i) {
        TCBSendEmployee r;
        r.Current = i;
        r.Count = int(employees.size()) - 1;
        r.EmployeeData = employees[i];
        out += packet(skSendEmployee, r);
    }
    return out;
}

} // namespace tavik::test
