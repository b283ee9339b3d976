// Name resolution (loopback names and literals only) and the machine identity
// format.
#include "directory/hostaddress.h"

#include <QHostAddress>
#include <QRegularExpression>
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

    void machineIdentityIsHexOrEmpty()
    {
        const QString id = GetNetBIOSAddress();
        QVERIFY2(id.isEmpty() || QRegularExpression(QStringLiteral("^[0-9A-F]{2,16}$")).match(id).hasMatch(),
                 qPrintable(id));
    }
};

QTEST_GUILESS_MAIN(TestHostAddress)
#include "tst_hostaddress.moc"
