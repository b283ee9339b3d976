// Host name resolution to dotted IPv4 text, and the machine identity sent at
// login.
#pragma once

#include <QByteArrayView>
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

// Six hardware address bytes, padded with two zero bytes, read as two
// little-endian 32-bit words and written as upper-case hex without leading
// zeros, one after the other. Empty unless mac holds six bytes.
QString formatNetBIOSAddress(QByteArrayView mac);

} // namespace tavik
