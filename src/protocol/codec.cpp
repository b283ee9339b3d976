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
    if (x == std::numeric_limits<qint64>::min() && d != double(x)) {
        if (std::trunc(d) != d)
            return rangeError(name, QStringLiteral("expects an integer"));
        return rangeError(name, QStringLiteral("is out of range %1..%2").arg(lo).arg(hi));
    }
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
    if (!gbk::canEncode(s))
        return rangeError(name, QStringLiteral("holds a character that GBK cannot write"));
    const int n = gbk::byteLength(s);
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
        if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7F)
            return rangeError(name, QStringLiteral("is not hexadecimal"));
    }
    if (s.size() / 2 > width)
        return rangeError(name,
                          QStringLiteral("takes %1 bytes, more than its %2").arg(s.size() / 2).arg(width));
    *out = QByteArray::fromHex(s.toLatin1());
    return {};
}

} // namespace tavik::codec
