/*
 * Hashes passwords into a self-describing text form and checks them against it. hash draws a
 * 16-byte salt, derive runs PBKDF2-HMAC-SHA256 to a 32-byte key, and the scheme, iteration count,
 * base64 salt and base64 key are joined with '$'. verify splits that text apart, rejects any field
 * out of bounds, re-derives with the stored salt and count, and compares in constant time.
 * generate builds passwords from an alphabet without look-alike characters.
 */
#include "password.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringList>

#include <nettle/pbkdf2.h>
#include <openssl/crypto.h>

namespace tavik::server::password {

namespace {

constexpr int SaltBytes = 16;
constexpr int KeyBytes = 32;
const QLatin1String Scheme("pbkdf2-sha256");

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    // Nettle's PBKDF2 gives the same bytes as OpenSSL's at about half the
    // time here: every login spends it, and on a busy server it is the
    // event loop's time too.
    const QByteArray pw = password.toUtf8();
    QByteArray key(KeyBytes, Qt::Uninitialized);
    nettle_pbkdf2_hmac_sha256(size_t(pw.size()), reinterpret_cast<const uint8_t *>(pw.constData()),
                              unsigned(iterations), size_t(salt.size()),
                              reinterpret_cast<const uint8_t *>(salt.constData()), KeyBytes,
                              reinterpret_cast<uint8_t *>(key.data()));
    return key;
}

} // namespace

QString hash(const QString &password, int iterations)
{
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    // Four 32-bit words (SaltBytes / 4) fill all 16 salt bytes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), SaltBytes / 4);
    const QByteArray key = derive(password, salt, iterations);
    return Scheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool verify(const QString &password, const QString &stored)
{
    // Text with an extra or a missing '$' yields other than four parts and fails here.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != Scheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The upper bound caps how much work derive can be asked for by a stored value.
    if (!ok || iterations < 1 || iterations > 10'000'000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // Exactly KeyBytes are required, so the comparison below stays inside both buffers.
    if (salt.isEmpty() || expected.size() != KeyBytes)
        return false;
    const QByteArray key = derive(password, salt, iterations);
    return key.size() == KeyBytes && CRYPTO_memcmp(key.constData(), expected.constData(), KeyBytes) == 0;
}

QString generate(int length)
{
    // No look-alike characters (0/O, 1/l/I): these are read off a screen.
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // The terminating NUL is not counted, so bounded(n) picks only real characters.
    constexpr int n = sizeof alphabet - 1;
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(n)]);
    return out;
}

} // namespace tavik::server::password
