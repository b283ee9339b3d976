#include "gbk.h"

#include <QStringDecoder>

#include <array>
#include <memory>

namespace tavik::gbk {
namespace {

constexpr char16_t Invalid = 0xFFFD;

// Tables built once from the platform's GBK converter: every single byte and
// every lead/trail pair decoded, and the inverse for encoding. Lookups then
// cost one array index per character, which keeps record coding fast.
struct Tables
{
    std::array<char16_t, 256> single{};
    // (lead - 0x81) * 256 + trail; Invalid where the pair means nothing.
    std::array<char16_t, 126 * 256> pair{};
    // Unicode code unit to GBK: 0 none, < 0x100 one byte, else lead << 8 | trail.
    std::array<quint16, 65536> encode{};

    Tables()
    {
        single.fill(Invalid);
        pair.fill(Invalid);
        QStringDecoder decoder("GBK", QStringDecoder::Flag::Stateless);
        for (int b = 0; b < 0x80; ++b) {
            single[b] = char16_t(b);
            encode[b] = quint16(b);
        }
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char c = char(b);
            const QString s = decoder.decode(QByteArrayView(&c, 1));
            if (s.size() == 1 && s.at(0).unicode() != Invalid && !s.at(0).isNull()) {
                single[b] = s.at(0).unicode();
                if (encode[single[b]] == 0)
                    encode[single[b]] = quint16(b);
            }
        }
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F)
                    continue;
                const char bytes[2] = {char(lead), char(trail)};
                const QString s = decoder.decode(QByteArrayView(bytes, 2));
                if (s.size() != 1 || s.at(0).unicode() == Invalid || s.at(0).isSurrogate())
                    continue;
                const char16_t u = s.at(0).unicode();
                pair[(lead - 0x81) * 256 + trail] = u;
                if (encode[u] == 0)
                    encode[u] = quint16(lead << 8 | trail);
            }
        }
    }
};

const Tables &tables()
{
    static const std::unique_ptr<Tables> t = std::make_unique<Tables>();
    return *t;
}

inline bool isLead(quint8 b)
{
    return b >= 0x81 && b <= 0xFE;
}

} // namespace

int encodeInto(QStringView text, char *out, int capacity)
{
    const auto &t = tables();
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            if (n >= capacity)
                break;
            out[n++] = char(u);
            continue;
        }
        quint16 code = QChar::isSurrogate(u) ? 0 : t.encode[u];
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one character outside the BMP: one '?'
        if (code == 0)
            code = '?';
        if (code < 0x100) {
            if (n >= capacity)
                break;
            out[n++] = char(code);
        } else {
            if (n + 2 > capacity)
                break;
            out[n++] = char(code >> 8);
            out[n++] = char(code & 0xFF);
        }
    }
    return n;
}

QByteArray encode(QStringView text)
{
    return encode(text, int(qMin<qsizetype>(text.size() * 2, INT_MAX)));
}

QByteArray encode(QStringView text, int capacity)
{
    QByteArray out(qMin<qsizetype>(capacity, text.size() * 2), Qt::Uninitialized);
    out.truncate(encodeInto(text, out.data(), int(out.size())));
    return out;
}

int byteLength(QStringView text)
{
    const auto &t = tables();
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            ++n;
        } else if (QChar::isSurrogate(u)) {
            if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            ++n;
        } else {
            const quint16 code = t.encode[u];
            n += (code != 0 && code >= 0x100) ? 2 : 1;
        }
    }
    return n;
}

bool canEncode(QStringView text)
{
    const auto &t = tables();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && (QChar::isSurrogate(u) || t.encode[u] == 0))
            return false;
    }
    return true;
}

QString decode(const char *data, qsizetype size)
{
    if (size <= 0)
        return {};
    const auto *p = reinterpret_cast<const quint8 *>(data);
    // Fast path: plain ASCII.
    qsizetype i = 0;
    while (i < size && p[i] < 0x80)
        ++i;
    if (i == size)
        return QString::fromLatin1(data, size);

    const auto &t = tables();
    QString out(size, Qt::Uninitialized);
    QChar *o = out.data();
    qsizetype n = 0;
    for (qsizetype k = 0; k < i; ++k)
        o[n++] = QChar(char16_t(p[k]));
    while (i < size) {
        const quint8 b = p[i];
        if (b < 0x80) {
            o[n++] = QChar(char16_t(b));
            ++i;
        } else if (isLead(b) && i + 1 < size && t.pair[(b - 0x81) * 256 + p[i + 1]] != Invalid) {
            o[n++] = QChar(t.pair[(b - 0x81) * 256 + p[i + 1]]);
            i += 2;
        } else {
            o[n++] = QChar(isLead(b) ? Invalid : t.single[b]);
            ++i;
        }
    }
    out.truncate(n);
    return out;
}

} // namespace tavik::gbk
