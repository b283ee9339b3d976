// One UDP socket of a server search: bound to any free local port, it sends
// the one-byte probes and reports every datagram that arrives with its
// source. Relays through the SOCKS5 proxy when that is the proxy setting.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

namespace tavik {

struct Varnix;

class TMySocket : public QObject
{
    Q_OBJECT
public:
    // Datagrams are read into a buffer of this size.
    static constexpr int BufferSize = 2048;

    explicit TMySocket(const Varnix &v, QObject *parent = nullptr);

    QString LocalIP;   // the computer's own address, as text
    quint16 LocalPort; // the port the socket got bound to
    QString RemoteAdd; // destination of the next datagram
    quint16 RemotePort = 0;

    bool isBound() const { return m_socket.state() == QAbstractSocket::BoundState; }
    // Sends buf to RemoteAdd:RemotePort; false when it could not be sent.
    bool SendBuffer(const QByteArray &buf);

Q_SIGNALS:
    void datagramArrived(const QByteArray &data, const QHostAddress &from, quint16 port);

private:
    void readPending();

    QUdpSocket m_socket;
};

} // namespace tavik
