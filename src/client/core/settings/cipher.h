// The cipher of the saved password: DES in ECB mode over the GBK bytes of the
// text, key prepared by des::prepareKey, cipher text as upper-case hex.
#pragma once

#include "outcome.h"

#include <QByteArray>
#include <QString>

namespace tavik {

inline constexpr char kNullCharError[] = "Error: the last char is NULL char.";
inline constexpr char kNotHexError[] = "Error: not a Hex String";

// Enciphers the GBK bytes of text, extended with zero bytes to whole blocks.
// Fails with kNullCharError when those bytes end with a zero byte (it could
// not be told apart from the padding).
Outcome<QByteArray> EncryStr(const QString &text, const QString &key);

// Deciphers the complete blocks of cipher, drops the zero bytes at the end and
// decodes the rest as GBK.
QString DESryStr(const QByteArray &cipher, const QString &key);

// EncryStr written as two upper-case hex digits per byte; an empty text gives
// an empty string.
Outcome<QString> EncryStrHex(const QString &text, const QString &key);

// Reads hex (either case) back into bytes and deciphers them. An odd last digit
// is ignored; any other character fails with kNotHexError.
Outcome<QString> DESryStrHex(const QString &hex, const QString &key);

} // namespace tavik
