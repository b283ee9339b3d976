/*
 * Keeps the verified-login cache. The constructor fills a 32-byte key from the system random
 * generator. mac() runs HMAC-SHA256 under that key over a length-prefixed message. remember()
 * stores that MAC beside the stored hash for each account, and matches() recomputes it and
 * compares. Entries leave through forget(), clear() and prune().
 */
#include "verifiedlogins.h"

#include "directory.h"

#include <QRandomGenerator>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace tavik::server {

namespace {

constexpr int KeyBytes = 32;
constexpr int MacBytes = 32;

} // namespace

VerifiedLogins::VerifiedLogins() : key_(KeyBytes, Qt::Uninitialized)
{
    // fillRange counts 32-bit words, so 32 / 4 = 8 words fill the key; KeyBytes must stay a
    // multiple of 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key_.data()), KeyBytes / 4);
}

QByteArray VerifiedLogins::mac(qint32 accountId, const QString &storedHash, const QString &password) const
{
    // Length-prefixed fields: no two inputs run into the same bytes.
    QByteArray input;
    const QByteArray hash = storedHash.toUtf8();
    const QByteArray pw = password.toUtf8();
    // Little-endian: 258 becomes the bytes 02 01 00 00.
    auto put32 = [&input](quint32 v) {
        for (int i = 0; i < 4; ++i)
            input.append(char((v >> (8 * i)) & 0xff));
    };
    put32(quint32(accountId));
    put32(quint32(hash.size()));
    input.append(hash);
    put32(quint32(pw.size()));
    input.append(pw);
    QByteArray out(MacBytes, Qt::Uninitialized);
    unsigned int len = 0;
    // An empty result can neither match nor be remembered, since both callers check for exactly
    // MacBytes bytes.
    if (!HMAC(EVP_sha256(), key_.constData(), KeyBytes,
              reinterpret_cast<const unsigned char *>(input.constData()), size_t(input.size()),
              reinterpret_cast<unsigned char *>(out.data()), &len) ||
        len != MacBytes)
        return {};
    OPENSSL_cleanse(input.data(), size_t(input.size()));
    return out;
}

bool VerifiedLogins::matches(qint32 accountId, const QString &storedHash, const QString &password) const
{
    const auto it = entries_.constFind(accountId);
    // A stored hash that changed since remember() fails here, before any HMAC is computed.
    if (it == entries_.constEnd() || it->storedHash != storedHash)
        return false;
    const QByteArray m = mac(accountId, storedHash, password);
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return m.size() == MacBytes && CRYPTO_memcmp(m.constData(), it->mac.constData(), MacBytes) == 0;
}

void VerifiedLogins::remember(qint32 accountId, const QString &storedHash, const QString &password)
{
    QByteArray m = mac(accountId, storedHash, password);
    // insert() replaces an earlier entry of the same account.
    if (m.size() == MacBytes)
        entries_.insert(accountId, Entry{storedHash, m});
}

void VerifiedLogins::forget(qint32 accountId)
{
    entries_.remove(accountId);
}

void VerifiedLogins::prune(const Directory &directory)
{
    for (auto it = entries_.begin(); it != entries_.end();) {
        const AccountRow *a = directory.account(it.key());
        if (!a || a->deleted || a->passwordHash != it->storedHash)
            it = entries_.erase(it);
        else
            ++it;
    }
}

} // namespace tavik::server
