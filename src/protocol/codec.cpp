/*
 * Reads single JSON values into the integer, GBK text, hex byte area and double fields of wire
 * records, and writes doubles back out. Each reader either stores into *out and returns an empty
 * string, or leaves *out untouched and returns a message from rangeError: field "name" followed by
 * the reason. nestedError rewrites such a message so that the field name carries the path of the
 * records around it.
 */
#include "codec.h"

#include <cmath>

namespace tavik::codec {

QString rangeError(const char *name, const QString &why)
{
    return QStringLiteral("field \"%1\" %2").arg(QLatin1String(name), why);
}

QString intFromJson(const QJsonValue &v, const char *name, qint64 lo, qint64 hi, qint64 *out)
{
    if (!v.isDouble())
        return rangeError(name, QStringLiteral("expects an integer"));
    // Integers read by Qt's parser keep their exact 64-bit value.
    const qint64 x = v.toInteger(std::numeric_limits<qint64>::min());
    const double d = v.toDouble();
    // toInteger hands back the qint64 minimum when the number has no exact integer form. So that
    // value, paired with a double that differs from it, marks a failure. For example, 2.5 has a
    // fraction and is not an integer, while 1e19 is whole but too large for 64 bits and is
    // reported against the field's own range.
    if (x == std::numeric_limits<qint64>::min() && d != double(x)) {
        if (std::trunc(d) != d)
            return rangeError(name, QStringLiteral("expects an integer"));
        return rangeError(name, QStringLiteral("is out of range %1..%2").arg(lo).arg(hi));
    }
    // lo and hi come from the field's wire type, so 4294967296 fails for a UInt32 field and 256
    // for a Byte.
    if (x < lo || x > hi)
        return rangeError(name, QStringLiteral("is out of range %1..%2").arg(lo).arg(hi));
    *out = x;
    return {};
}

QString stringFromJson(const QJsonValue &v, const char *name, int capacity, QString *out)
{
    if (!v.isString())
        return rangeError(name, QStringLiteral("expects a text"));
    const QString s = v.toString();
    // Checked before the length because gbk::encodeInto writes '?' for a character with no GBK
    // form, which would change the text without an error.
    if (!gbk::canEncode(s))
        return rangeError(name, QStringLiteral("holds a character that GBK cannot write"));
    const int n = gbk::byteLength(s);
    // The capacity counts GBK bytes, not characters: ASCII takes one byte each and a character
    // with a two-byte code takes two, so a capacity of 4 holds "ab" plus one such character.
    if (n > capacity)
        return rangeError(name, QStringLiteral("takes %1 bytes, more than its %2").arg(n).arg(capacity));
    *out = s;
    return {};
}

QString bytesFromJson(const QJsonValue &v, const char *name, int width, QByteArray *out)
{
    if (!v.isString())
        return rangeError(name, QStringLiteral("expects hexadecimal text"));
    const QString s = v.toString();
    if (s.size() % 2 != 0)
        return rangeError(name, QStringLiteral("has an odd number of hexadecimal digits"));
    for (const QChar c : s) {
        // The range test keeps every non-ASCII character out, whatever toLatin1 makes of it.
        if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7F)
            return rangeError(name, QStringLiteral("is not hexadecimal"));
    }
    // Two digits make one byte, so "0a1b2c" takes 3 bytes and fits a width of 3.
    if (s.size() / 2 > width)
        return rangeError(name,
                          QStringLiteral("takes %1 bytes, more than its %2").arg(s.size() / 2).arg(width));
    *out = QByteArray::fromHex(s.toLatin1());
    return {};
}

QString nestedError(const char *name, const QString &error)
{
    if (error.isEmpty())
        return error;
    // The first quote opens the inner field name. Inserting just after it puts the outer name in
    // front, and each enclosing record adds its own name as the error travels outward.
    const qsizetype quote = error.indexOf(QLatin1Char('"'));
    // A message without a quote gets the name as a plain prefix instead.
    if (quote < 0)
        return QString::fromLatin1(name) + QStringLiteral(": ") + error;
    QString e = error;
    return e.insert(quote + 1, QString::fromLatin1(name) + QLatin1Char('.'));
}

QJsonValue doubleToJson(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // QJsonValue keeps a whole-numbered double as an integer, which drops the sign of zero.
    if (d == 0 && std::signbit(d))
        return QStringLiteral("-0");
    return QJsonValue(d);
}

QString doubleFromJson(const QJsonValue &v, const char *name, double *out)
{
    if (v.isDouble()) {
        *out = v.toDouble();
        return {};
    }
    // Only the four exact texts that doubleToJson writes are accepted; any other string, even
    // "1.5", is an error and *out keeps its value.
    if (v.isString()) {
        const QString s = v.toString();
        if (s == QLatin1String("NaN")) {
            *out = std::numeric_limits<double>::quiet_NaN();
            return {};
        }
        if (s == QLatin1String("Infinity") || s == QLatin1String("-Infinity")) {
            *out = s.startsWith(QLatin1Char('-')) ? -std::numeric_limits<double>::infinity()
                                                  : std::numeric_limits<double>::infinity();
            return {};
        }
        if (s == QLatin1String("-0")) {
            *out = -0.0;
            return {};
        }
    }
    return rangeError(name,
                      QStringLiteral("expects a number (or \"NaN\", \"Infinity\", \"-Infinity\", \"-0\")"));
}

} // namespace tavik::codec
