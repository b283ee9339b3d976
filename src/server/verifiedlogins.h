// Passwords that verified, remembered in this process's memory only, so
// that logging in again (a reconnect storm after a network blip) does not
// cost a full PBKDF2 check each time.
//
// For each account whose password checked out in full, it keeps an
// HMAC-SHA256 under a key drawn at random when the process starts, over
// the account id, the stored hash the password was checked against and the
// password. A later login of that account with a password whose HMAC
// matches is accepted without the slow check. Nothing of it is written
// anywhere; the key dies with the process. A new stored hash (password
// changed here or by an administrator) no longer matches, and forget() or
// prune() drop the entry at once when the password changes or the account
// is deleted. A password that does not match goes through the full check.
//
// The cost: someone who can read this process's memory gets the key and
// the HMACs and can test guesses at HMAC speed instead of PBKDF2 speed, for
// the accounts logged in since the start. Such a reader also sees every
// password arriving in clear text in the login records.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace tavik::server {

class Directory;

class VerifiedLogins
{
public:
    VerifiedLogins();

    // True when password is the one that last verified for this account
    // against this stored hash.
    bool matches(qint32 accountId, const QString &storedHash, const QString &password) const;
    // After a full check that succeeded.
    void remember(qint32 accountId, const QString &storedHash, const QString &password);
    void forget(qint32 accountId);
    // Drops entries of accounts that are gone, deleted, or whose stored
    // hash changed (after the directory was read again).
    void prune(const Directory &directory);
    void clear() { entries_.clear(); }
    int size() const { return int(entries_.size()); }

private:
    struct Entry
    {
        QString storedHash;
        QByteArray mac;
    };
    QByteArray mac(qint32 accountId, const QString &storedHash, const QString &password) const;

    QByteArray key_;
    QHash<qint32, Entry> entries_;
};

} // namespace tavik::server
