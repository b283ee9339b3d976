#include "hostaddress.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>

namespace tavik {

namespace {

// The first IPv4 address of name, or null. An address literal is taken as
// it is: QHostInfo would make a reverse lookup of it, a DNS query nobody asked
// for. Names under ".invalid" never exist, so they are refused here instead of
// being sent to a DNS server.
QHostAddress firstIPv4(const QString &name)
{
    if (const QHostAddress literal(name); !literal.isNull())
        return literal.protocol() == QAbstractSocket::IPv4Protocol ? literal : QHostAddress();
    if (name.endsWith(u".invalid", Qt::CaseInsensitive) || name.compare(u"invalid", Qt::CaseInsensitive) == 0)
        return QHostAddress();
    const QHostInfo info = QHostInfo::fromName(name);
    if (info.error() != QHostInfo::NoError)
        return QHostAddress();
    for (const QHostAddress &address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address;
    }
    return QHostAddress();
}

QString dotted(const QHostAddress &address)
{
    const quint32 v = address.toIPv4Address();
    return QStringLiteral("%1.%2.%3.%4")
        .arg(v >> 24)
        .arg((v >> 16) & 0xff)
        .arg((v >> 8) & 0xff)
        .arg(v & 0xff);
}

} // namespace

QString GetHostIP(const QString &name)
{
    const QString host = name.trimmed().isEmpty() ? QHostInfo::localHostName() : name.trimmed();
    const QHostAddress address = firstIPv4(host);
    return address.isNull() ? QString() : dotted(address);
}

bool HostToIP(const QString &name, QString &ip)
{
    const QString host = name.trimmed();
    if (host.isEmpty())
        return false;
    const QHostAddress address = firstIPv4(host);
    if (address.isNull())
        return false;
    ip = dotted(address);
    return true;
}

QString formatNetBIOSAddress(QByteArrayView mac)
{
    if (mac.size() != 6)
        return QString();
    const auto byte = [&](int i) { return quint32(quint8(mac[i])); };
    const quint32 low = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    const quint32 high = byte(4) | byte(5) << 8;
    return QString::number(low, 16).toUpper() + QString::number(high, 16).toUpper();
}

QString netBIOSAddressOf(const QList<NetworkInterfaceInfo> &interfaces)
{
    for (const NetworkInterfaceInfo &nic : interfaces) {
        if (nic.loopback)
            continue;
        const QByteArray mac = QByteArray::fromHex(nic.hardwareAddress.toLatin1());
        // Interfaces without an Ethernet-style address (tunnels, ...) have no identity to give.
        if (mac.size() == 6 && mac.count('\0') != 6)
            return formatNetBIOSAddress(mac);
    }
    return QString();
}

QString GetNetBIOSAddress()
{
    QList<NetworkInterfaceInfo> interfaces;
    for (const QNetworkInterface &nic : QNetworkInterface::allInterfaces())
        interfaces.append({nic.flags().testFlag(QNetworkInterface::IsLoopBack), nic.hardwareAddress()});
    return netBIOSAddressOf(interfaces);
}

} // namespace tavik
