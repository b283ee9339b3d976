// Name resolution (loopback names and literals only) and the machine identity
// format.
#include "directory/hostaddress.h"

#include <QHostAddress>
#include <QTest>

using namespace tavik;

class TestHostAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resolve_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ip"); // empty: fails

        QTest::newRow("dotted literal") << "127.0.0.1"
                                        << "127.0.0.1";
        QTest::newRow("other loopback literal") << "127.1.2.3"
                                                << "127.1.2.3";
        QTest::newRow("surrounding blanks") << "  127.0.0.1 "
                                            << "127.0.0.1";
        QTest::newRow("IPv6 only") << "::1"
                                   << "";
        QTest::newRow("reserved .invalid name") << "no-such-host.invalid"
                                                << "";
        QTest::newRow("not a host name") << "no such host"
                                         << "";
    }
    void resolve()
    {
        QFETCH(QString, name);
        QFETCH(QString, ip);
        QString out = QStringLiteral("unchanged");
        QCOMPARE(HostToIP(name, out), !ip.isEmpty());
        QCOMPARE(out, ip.isEmpty() ? QStringLiteral("unchanged") : ip);
        QCOMPARE(GetHostIP(name), ip);
    }

    void localhostIsLoopbackIPv4()
    {
        QString ip;
        QVERIFY(HostToIP(QStringLiteral("localhost"), ip));
        const QHostAddress address(ip);
        QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
        QVERIFY(address.isLoopback());
        QCOMPARE(GetHostIP(QStringLiteral("localhost")), ip);
    }

    void blankNameIsNoServer()
    {
        QString ip = QStringLiteral("unchanged");
        QVERIFY(!HostToIP(QStringLiteral("  "), ip));
        QCOMPARE(ip, QStringLiteral("unchanged"));
    }

    void netBIOSFormat_data()
    {
        QTest::addColumn<QByteArray>("mac");
        QTest::addColumn<QString>("text");
        QTest::newRow("little-endian words") << QByteArray::fromHex("001A2B3C4D5E") << "3C2B1A005E4D";
        QTest::newRow("no leading zeros") << QByteArray::fromHex("010000000000") << "10";
        QTest::newRow("all zero") << QByteArray::fromHex("000000000000") << "00";
        QTest::newRow("all ones") << QByteArray::fromHex("FFFFFFFFFFFF") << "FFFFFFFFFFFF";
        QTest::newRow("upper-case hex") << QByteArray::fromHex("123456789ABC") << "78563412BC9A";
        QTest::newRow("second word small") << QByteArray::fromHex("AABBCCDD0F00") << "DDCCBBAAF";
        QTest::newRow("too short") << QByteArray::fromHex("0011223344") << "";
        QTest::newRow("too long") << QByteArray::fromHex("00112233445566") << "";
    }
    void netBIOSFormat()
    {
        QFETCH(QByteArray, mac);
        QFETCH(QString, text);
        QCOMPARE(formatNetBIOSAddress(mac), text);
    }

    void machineIdentityChoice_data()
    {
        QTest::addColumn<QList<NetworkInterfaceInfo>>("interfaces");
        QTest::addColumn<QString>("id");
        const NetworkInterfaceInfo lo{true, QStringLiteral("00:00:00:00:00:00")};
        const NetworkInterfaceInfo eth0{false, QStringLiteral("00:1A:2B:3C:4D:5E")};
        const NetworkInterfaceInfo eth1{false, QStringLiteral("52:54:00:12:34:56")};
        const NetworkInterfaceInfo tunnel{false, QString()};
        const NetworkInterfaceInfo zero{false, QStringLiteral("00:00:00:00:00:00")};
        const NetworkInterfaceInfo infiniband{
            false, QStringLiteral("80:00:02:08:FE:80:00:00:00:00:00:00:00:02:C9:03:00:01:02:03")};
        using L = QList<NetworkInterfaceInfo>;
        QTest::newRow("first after loopback") << L{lo, eth0, eth1} << QStringLiteral("3C2B1A005E4D");
        QTest::newRow("order counts") << L{eth1, eth0} << QStringLiteral("120054525634");
        QTest::newRow("tunnel, zero and long addresses skipped")
            << L{tunnel, zero, infiniband, eth1} << QStringLiteral("120054525634");
        QTest::newRow("loopback with an address")
            << L{NetworkInterfaceInfo{true, eth0.hardwareAddress}, eth1} << QStringLiteral("120054525634");
        QTest::newRow("only loopback") << L{lo} << QString();
        QTest::newRow("nothing usable") << L{lo, tunnel, zero} << QString();
        QTest::newRow("no interfaces") << L{} << QString();
    }
    void machineIdentityChoice()
    {
        QFETCH(QList<NetworkInterfaceInfo>, interfaces);
        QFETCH(QString, id);
        QCOMPARE(netBIOSAddressOf(interfaces), id);
    }
};

QTEST_GUILESS_MAIN(TestHostAddress)
#include "tst_hostaddress.moc"
