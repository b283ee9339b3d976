// A scripted central server on loopback for client tests. The test says what
// to send; the server records every packet the client sent (framed with the
// client-to-server table) so the test can assert the bytes.
#pragma once

#include "protocol/packetreader.h"
#include "protocol/protocol.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

namespace tavik::test {

class FakeServer : public QObject
{
    Q_OBJECT
public:
    struct Packet
    {
        quint8 kind;
        QByteArray record;
    };

    explicit FakeServer(QObject *parent = nullptr);
    ~FakeServer() override;

    // Listens on 127.0.0.1 at a free port.
    bool listen();
    // The same at a free port the client's settings accept (1 to 32767).
    bool listenBelow32768();
    quint16 port() const { return m_server.serverPort(); }

    // Connections accepted so far; the latest one is the one the server talks to.
    int connections() const { return m_accepted; }
    bool hasClient() const { return m_client && m_client->state() == QAbstractSocket::ConnectedState; }
    bool waitForClient(int ms = 10000);
    bool waitForDisconnect(int ms = 10000);

    // Writes bytes to the client as one write.
    void sendRaw(const QByteArray &bytes);
    template <codec::RecordType R>
    void send(quint8 kind, const R &r)
    {
        sendRaw(packet(kind, r));
    }
    // Writes bytes in pieces of pieceSize, one every intervalMs, so the
    // client receives a record in many segments. Returns when all are written.
    void sendInPieces(const QByteArray &bytes, int pieceSize, int intervalMs);
    void closeClient();

    // Answers every heartbeat of the client with the one-byte skOnlineCheck.
    void setAnswerHeartbeats(bool on) { m_answerHeartbeats = on; }

    // Every packet the client sent on every connection, in order.
    const QList<Packet> &packets() const { return m_packets; }
    int count(quint8 kind) const;
    // Waits for the next packet of kind not taken yet, and takes it.
    std::optional<Packet> waitForPacket(quint8 kind, int ms = 10000);
    // Bytes the client sent that are no packet (they would shift the stream).
    int droppedBytes() const { return m_dropped; }

Q_SIGNALS:
    void packetReceived(quint8 kind, const QByteArray &record);
    void clientConnected();
    void clientDisconnected();

private:
    void onNewConnection();
    void onReadyRead();

    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    PacketReader m_reader{Direction::FromClient};
    QList<Packet> m_packets;
    QList<int> m_taken; // indexes of m_packets handed out by waitForPacket
    int m_accepted = 0;
    int m_dropped = 0;
    bool m_answerHeartbeats = false;
};

// Building blocks of a login conversation.
TCBLoginResult acceptedLogin();
TCBLoginResult refusedLogin(const QString &why);
Branch branch(qint32 id, qint32 parent, const QString &name);
Employee employee(qint32 id, qint32 branch, const QString &login, const QString &name, qint32 level = 0);
// The department and employee batches, numbered from 0 with Count = n - 1 as
// the server sends them; the last employee completes the login.
QByteArray directoryPackets(const QList<Branch> &branchs, const QList<Employee> &employees);

} // namespace tavik::test
