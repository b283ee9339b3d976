/*
 * Checks the gbk converter: known texts against their bytes, encoding cut at a byte capacity
 * without splitting a double-byte character, '?' for characters GBK lacks, U+FFFD for broken
 * input, and a sweep of every lead and trail byte pair.
 */
#include "protocol/gbk.h"

#include <QTest>

using namespace tavik;

class TestGbk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void knownBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("联机") << QStringLiteral("联机") << QByteArray::fromHex("C1AABBFA");
        QTest::newRow("离开") << QStringLiteral("离开") << QByteArray::fromHex("C0EBBFAA");
        QTest::newRow("ascii") << QStringLiteral("abc 123") << QByteArray("abc 123");
        QTest::newRow("mixed") << QStringLiteral("A联B") << QByteArray::fromHex("41C1AA42");
        QTest::newRow("full-width comma") << QStringLiteral("，") << QByteArray::fromHex("A3AC");
        QTest::newRow("empty") << QString() << QByteArray();
    }

    void knownBytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(gbk::encode(text), bytes);
        QCOMPARE(gbk::decode(bytes), text);
        // byteLength must agree with the encoded size for each row.
        QCOMPARE(gbk::byteLength(text), bytes.size());
    }

    // The cut never splits a double-byte character.
    void cutOnCharacterBoundary_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("25 ascii into 20")
            << QStringLiteral("abcdefghijklmnopqrstuvwxy") << 20 << QByteArray("abcdefghijklmnopqrst");
        // 'a' takes 1 byte and 联 takes 2, making 3; 机 would need bytes 4 and 5, so it is left out.
        QTest::newRow("odd capacity after ascii")
            << QStringLiteral("a联机") << 4 << QByteArray::fromHex("61C1AA");
        // Two characters take 4 bytes; a third would need 6 of the 5.
        QTest::newRow("all double-byte, odd")
            << QStringLiteral("联机联机") << 5 << QByteArray::fromHex("C1AABBFA");
        QTest::newRow("exact fit") << QStringLiteral("联机") << 4 << QByteArray::fromHex("C1AABBFA");
        // A capacity of 1 holds no double-byte character, so the result is empty.
        QTest::newRow("nothing fits") << QStringLiteral("联") << 1 << QByteArray();
    }

    void cutOnCharacterBoundary()
    {
        QFETCH(QString, text);
        QFETCH(int, capacity);
        QFETCH(QByteArray, bytes);
        QCOMPARE(gbk::encode(text, capacity), bytes);
        char buf[64];
        // Every byte starts as 0x55, so any write at buf[capacity] would change it.
        std::memset(buf, 0x55, sizeof buf);
        const int n = gbk::encodeInto(text, buf, capacity);
        QCOMPARE(QByteArray(buf, n), bytes);
        QCOMPARE(buf[capacity], char(0x55)); // nothing written past the capacity
    }

    void unencodable()
    {
        // The emoji is a surrogate pair in the QString but becomes a single '?'.
        QCOMPARE(gbk::encode(QStringLiteral("a🙂b")), QByteArray("a?b"));
        QVERIFY(!gbk::canEncode(QStringLiteral("🙂")));
        QVERIFY(gbk::canEncode(QStringLiteral("工作日记")));
    }

    // Broken input never reads past the end and never loses the bytes after it.
    void invalidBytes()
    {
        QCOMPARE(gbk::decode(QByteArray::fromHex("C1")), QString(QChar(0xFFFD)));
        // 0x20 cannot follow the lead 0xC1, so the lead alone becomes U+FFFD and the space is
        // kept.
        QCOMPARE(gbk::decode(QByteArray::fromHex("C120")), QStringLiteral("\uFFFD "));
        QCOMPARE(gbk::decode(QByteArray::fromHex("41C1AAC1")), QStringLiteral("A联\uFFFD"));
    }

    // Every double-byte code the converter knows decodes and encodes back to itself.
    void everyPairRoundTrips()
    {
        int checked = 0;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const char b[2] = {char(lead), char(trail)};
                const QString s = gbk::decode(b, 2);
                // Pairs that do not decode to one valid character are skipped.
                if (s.size() != 1 || s.at(0).unicode() == 0xFFFD)
                    continue;
                ++checked;
                const QByteArray back = gbk::encode(s);
                if (back != QByteArray(b, 2)) {
                    // A few codes share one character; the first code wins.
                    QCOMPARE(gbk::decode(back), s);
                }
            }
        }
        // Guards against a sweep that skips nearly every pair and so checks nothing.
        QVERIFY(checked > 21000);
    }
};

QTEST_GUILESS_MAIN(TestGbk)
#include "test_gbk.moc"
