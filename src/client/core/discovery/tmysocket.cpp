/*
 * Wraps a QUdpSocket for one server search. The constructor picks a SOCKS5 proxy or none from the
 * settings and binds to any free IPv4 port; SendBuffer sends to RemoteAdd and RemotePort, and
 * readPending turns each valid, non-empty datagram into datagramArrived.
 */
#include "tmysocket.h"

#include "directory/varnix.h"

#include <QNetworkDatagram>
#include <QNetworkProxy>

namespace tavik {

TMySocket::TMySocket(const Varnix &v, QObject *parent) : QObject(parent), LocalPort(0)
{
    if (v.ProxyCategory == pcSocks5 && !v.ProxyAddress.isEmpty())
        m_socket.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, v.ProxyAddress, quint16(v.ProxyPort),
                                        v.ProxyUsername, v.ProxyPassword));
    else
        m_socket.setProxy(QNetworkProxy::NoProxy);
    // A socket that cannot bind stays without a port; its sends then fail.
    if (m_socket.bind(QHostAddress::AnyIPv4, 0))
        LocalPort = m_socket.localPort();
    connect(&m_socket, &QUdpSocket::readyRead, this, &TMySocket::readPending);
}

bool TMySocket::SendBuffer(const QByteArray &buf)
{
    const QHostAddress to(RemoteAdd);
    // RemoteAdd must be an address text; a host name gives a null address and nothing is sent.
    if (to.isNull() || !isBound())
        return false;
    return m_socket.writeDatagram(buf, to, RemotePort) == buf.size();
}

void TMySocket::readPending()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket.receiveDatagram(BufferSize);
        if (!d.isValid() || d.data().isEmpty())
            continue;
        // qMax turns the negative sender port of a datagram without one into 0.
        Q_EMIT datagramArrived(d.data(), d.senderAddress(), quint16(qMax(0, d.senderPort())));
    }
}

} // namespace tavik
