// Host name resolution to dotted IPv4 text, and the machine identity sent at
// login.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

namespace tavik {

// The first IPv4 address of name (of this machine's host name when name is
// blank) as dotted text; empty when it cannot be resolved. Blocks while the
// resolver works.
QString GetHostIP(const QString &name);

// True and ip := the first IPv4 address of name; false and ip unchanged when
// name is blank or cannot be resolved.
bool HostToIP(const QString &name, QString &ip);

// The machine identity: the hardware address of the first network interface
// that is not loopback, as formatNetBIOSAddress gives it; empty when there is
// none.
QString GetNetBIOSAddress();

// A network interface as the identity sees it.
struct NetworkInterfaceInfo
{
    bool loopback = false;
    QString hardwareAddress; // "00:1A:2B:3C:4D:5E", empty when it has none
};

// The identity chosen from interfaces in the system's order: the first that
// is not loopback and has a six-byte address that is not all zero.
QString netBIOSAddressOf(const QList<NetworkInterfaceInfo> &interfaces);

// Six hardware address bytes, padded with two zero bytes, read as two
// little-endian 32-bit words and written as upper-case hex without leading
// zeros, one after the other. Empty unless mac holds six bytes.
QString formatNetBIOSAddress(QByteArrayView mac);

} // namespace tavik
