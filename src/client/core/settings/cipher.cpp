/*
 * Wraps the DES routines in the saved-password format: text is encoded as GBK and enciphered block
 * by block, the result is written as upper-case hex, and reading undoes both steps. The hex
 * functions build on the byte functions, and every failure comes back as an Outcome error.
 */
#include "cipher.h"

#include "des.h"
#include "protocol/gbk.h"

namespace tavik {

namespace {

// Gives -1 for any character that is not a hex digit of either case.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

Outcome<QByteArray> EncryStr(const QString &text, const QString &key)
{
    const QByteArray bytes = gbk::encode(text);
    // DESryStr strips all trailing zero bytes as padding, so such text would not come back intact.
    if (bytes.endsWith('\0'))
        return Outcome<QByteArray>::failure(QString::fromLatin1(kNullCharError));
    return Outcome<QByteArray>::success(des::ecbEncrypt(bytes, gbk::encode(key)));
}

QString DESryStr(const QByteArray &cipher, const QString &key)
{
    QByteArray plain = des::ecbDecrypt(cipher, gbk::encode(key));
    qsizetype end = plain.size();
    while (end > 0 && plain.at(end - 1) == '\0')
        --end;
    plain.truncate(end);
    return gbk::decode(plain);
}

Outcome<QString> EncryStrHex(const QString &text, const QString &key)
{
    const Outcome<QByteArray> cipher = EncryStr(text, key);
    if (!cipher)
        return Outcome<QString>::failure(cipher.error());
    return Outcome<QString>::success(QString::fromLatin1(cipher.value().toHex().toUpper()));
}

Outcome<QString> DESryStrHex(const QString &hex, const QString &key)
{
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    // Every character is checked, the unpaired last one too: it is ignored
    // only when it is a hex digit.
    for (qsizetype i = 0; i < hex.size(); ++i) {
        if (hexValue(hex.at(i)) < 0)
            return Outcome<QString>::failure(QString::fromLatin1(kNotHexError));
    }
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        bytes.append(char(hexValue(hex.at(i)) << 4 | hexValue(hex.at(i + 1))));
    return Outcome<QString>::success(DESryStr(bytes, key));
}

} // namespace tavik
