// The saved-password cipher: DES against published vectors, then the
// text-level rules (padding, hex, errors, GBK).
#include "settings/cipher.h"
#include "settings/des.h"

#include <QTest>

using namespace tavik;

class TestCipher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void publishedBlocks_data();
    void publishedBlocks();
    void fipsEcbExample();
    void passwordLengths_data();
    void passwordLengths();
    void emptyPassword();
    void hexReading_data();
    void hexReading();
    void trailingZeroByte();
    void keyPreparation();
    void chineseRoundTrip();
};

void TestCipher::publishedBlocks_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    auto row = [](const char *name, const char *k, const char *p, const char *c) {
        QTest::newRow(name) << QByteArray::fromHex(k) << QByteArray::fromHex(p) << QByteArray::fromHex(c);
    };
    // The worked example that textbooks on DES step through.
    row("worked example", "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405");
    row("worked example 2", "0E329232EA6D0D73", "8787878787878787", "0000000000000000");
    // NIST SP 800-17 known-answer tables (variable plaintext, variable key).
    row("kat plain bit 1", "0101010101010101", "8000000000000000", "95F8A5E5DD31D900");
    row("kat plain bit 2", "0101010101010101", "4000000000000000", "DD7F121CA5015619");
    row("kat plain bit 3", "0101010101010101", "2000000000000000", "2E8653104F3834EA");
    row("kat key bit 1", "8001010101010101", "0000000000000000", "95A8D72813DAA94D");
    row("kat key bit 2", "4001010101010101", "0000000000000000", "0EEC1487DD8C26D5");
    // The classic libdes ECB table.
    row("zeros", "0000000000000000", "0000000000000000", "8CA64DE9C1B123A7");
    row("ones", "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58");
    row("mixed", "3000000000000000", "1000000000000001", "958E6E627A05557B");
    row("elevens", "1111111111111111", "1111111111111111", "F40379AB9E0EC533");
    row("key 0123", "0123456789ABCDEF", "1111111111111111", "17668DFC7292532D");
    row("plain 0123", "1111111111111111", "0123456789ABCDEF", "8A5AE1F81AB8F2DD");
    row("key FEDC", "FEDCBA9876543210", "0123456789ABCDEF", "ED39D950FA74BCC4");
}

void TestCipher::publishedBlocks()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    QCOMPARE(des::ecbEncrypt(plain, key).toHex().toUpper(), cipher.toHex().toUpper());
    QCOMPARE(des::ecbDecrypt(cipher, key).toHex().toUpper(), plain.toHex().toUpper());
}

void TestCipher::fipsEcbExample()
{
    // FIPS 81, ECB mode example: three blocks of text, each on its own.
    const QByteArray key = QByteArray::fromHex("0123456789ABCDEF");
    const QByteArray plain("Now is the time for all ");
    const QByteArray cipher = QByteArray::fromHex("3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53");
    QCOMPARE(des::ecbEncrypt(plain, key), cipher);
    QCOMPARE(des::ecbDecrypt(cipher, key), plain);
}

void TestCipher::passwordLengths_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("hexDigits");
    QTest::newRow("3 chars") << QStringLiteral("abc") << 16;
    QTest::newRow("8 chars") << QStringLiteral("abcdefgh") << 16;
    QTest::newRow("9 chars") << QStringLiteral("abcdefghi") << 32;
    QTest::newRow("16 chars") << QStringLiteral("abcdefghijklmnop") << 32;
    // Four Chinese characters are eight GBK bytes: one block.
    QTest::newRow("4 chinese") << QStringLiteral("密码测试") << 16;
    QTest::newRow("5 chinese") << QStringLiteral("密码测试了") << 32;
}

void TestCipher::passwordLengths()
{
    QFETCH(QString, password);
    QFETCH(int, hexDigits);
    const Outcome<QString> hex = EncryStrHex(password, QStringLiteral("wqtn"));
    QVERIFY2(hex.ok(), qPrintable(hex.error()));
    QCOMPARE(hex.value().size(), hexDigits);
    for (QChar c : hex.value())
        QVERIFY2(c.isDigit() || (c >= u'A' && c <= u'F'), qPrintable(hex.value()));
    const Outcome<QString> back = DESryStrHex(hex.value(), QStringLiteral("wqtn"));
    QVERIFY(back.ok());
    QCOMPARE(back.value(), password);
    // A different key does not give the password back ("wqto" would not do:
    // 'n' and 'o' differ only in the ignored parity bit).
    QVERIFY(DESryStrHex(hex.value(), QStringLiteral("wqtx")).value() != password);
}

void TestCipher::emptyPassword()
{
    const Outcome<QString> hex = EncryStrHex(QString(), QStringLiteral("wqtn"));
    QVERIFY(hex.ok());
    QCOMPARE(hex.value(), QString());
    const Outcome<QString> back = DESryStrHex(QString(), QStringLiteral("wqtn"));
    QVERIFY(back.ok());
    QCOMPARE(back.value(), QString());
}

void TestCipher::hexReading_data()
{
    // The cipher text itself is checked against published vectors above;
    // these rows are about reading the hex.
    QTest::addColumn<QString>("hex");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("plain");
    const QString upper = EncryStrHex(QStringLiteral("secret"), QStringLiteral("wqtn")).value();
    QTest::newRow("upper case") << upper << true << QStringLiteral("secret");
    QTest::newRow("lower case") << upper.toLower() << true << QStringLiteral("secret");
    QTest::newRow("odd last digit ignored") << upper + u'7' << true << QStringLiteral("secret");
    QTest::newRow("partial block ignored")
        << upper + QStringLiteral("0A0B") << true << QStringLiteral("secret");
    QTest::newRow("letter outside hex") << QStringLiteral("0123456789ABCDEG") << false << QString();
    QTest::newRow("space") << QStringLiteral("01234567 9ABCDEF0") << false << QString();
    QTest::newRow("odd non-hex character") << upper + u'x' << false << QString();
    QTest::newRow("fullwidth digit") << QStringLiteral("０１") << false << QString();
}

void TestCipher::hexReading()
{
    QFETCH(QString, hex);
    QFETCH(bool, ok);
    QFETCH(QString, plain);
    const Outcome<QString> result = DESryStrHex(hex, QStringLiteral("wqtn"));
    QCOMPARE(result.ok(), ok);
    if (ok)
        QCOMPARE(result.value(), plain);
    else
        QCOMPARE(result.error(), QStringLiteral("Error: not a Hex String"));
}

void TestCipher::trailingZeroByte()
{
    const Outcome<QString> hex = EncryStrHex(QStringLiteral("abc") + QChar(0), QStringLiteral("wqtn"));
    QVERIFY(!hex.ok());
    QCOMPARE(hex.error(), QStringLiteral("Error: the last char is NULL char."));
    // A zero byte inside the text is allowed; only the end is ambiguous.
    QVERIFY(EncryStrHex(QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("k")).ok());
}

void TestCipher::keyPreparation()
{
    // Short keys are extended with zero bytes; only the first 8 bytes count.
    QCOMPARE(des::prepareKey("wqtn"), 0x7771746E00000000ULL);
    QCOMPARE(des::prepareKey("0123456789"), 0x3031323334353637ULL);
    QCOMPARE(des::prepareKey(""), 0ULL);
    const QString text = QStringLiteral("password");
    QCOMPARE(EncryStrHex(text, QStringLiteral("abcdefgh")).value(),
             EncryStrHex(text, QStringLiteral("abcdefghXYZ")).value());
    QVERIFY(EncryStrHex(text, QStringLiteral("abcdefg")).value() !=
            EncryStrHex(text, QStringLiteral("abcdefgh")).value());
    // The text-level cipher is the block cipher on the GBK bytes: key "wqtn"
    // padded, plaintext "Now is t", compared with ecbEncrypt on raw bytes.
    QCOMPARE(EncryStr(QStringLiteral("Now is t"), QStringLiteral("wqtn")).value(),
             des::ecbEncrypt("Now is t", QByteArray("wqtn\0\0\0\0", 8)));
    // Parity bits are ignored: flipping bit 8 of every key byte changes nothing.
    QCOMPARE(des::ecbEncrypt("12345678", QByteArray::fromHex("133457799BBCDFF1")),
             des::ecbEncrypt("12345678", QByteArray::fromHex("123456789ABCDEF0")));
}

void TestCipher::chineseRoundTrip()
{
    const QString password = QStringLiteral("我的密码Ab1");
    const QString key = QStringLiteral("钥匙");
    const Outcome<QString> hex = EncryStrHex(password, key);
    QVERIFY(hex.ok());
    // 8 GBK bytes of Chinese plus 3 ASCII bytes: two blocks.
    QCOMPARE(hex.value().size(), 32);
    QCOMPARE(DESryStrHex(hex.value(), key).value(), password);
    QCOMPARE(DESryStr(EncryStr(password, key).value(), key), password);
}

QTEST_GUILESS_MAIN(TestCipher)
#include "tst_cipher.moc"
