// Password hashes: PBKDF2-HMAC-SHA256 with a random salt per user. The text
// form carries its iteration count so the setting can be raised later without
// invalidating existing hashes.
#pragma once

#include <QString>

namespace tavik::server::password {

// "pbkdf2-sha256$ITERATIONS$SALT$HASH" (salt and hash in base64).
QString hash(const QString &password, int iterations);
// Constant-time check of a password against a stored hash; false for a
// malformed hash.
bool verify(const QString &password, const QString &stored);
// A random password of letters and digits for new accounts.
QString generate(int length = 10);

} // namespace tavik::server::password
