#include "gbk.h"

#include <QStringDecoder>

#include <array>
#include <cstring>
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
    // Unicode code unit to GBK: 0 none (and U+0000), < 0x100 one byte, else
    // trail << 8 | lead, so one little-endian 16-bit store writes both bytes
    // in order (a trail byte is at least 0x40, so the value is >= 0x100).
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
                    encode[u] = quint16(trail << 8 | lead);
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
    const char16_t *u = text.utf16();
    const qsizetype size = text.size();
    int n = 0;
    qsizetype i = 0;
    // While even two bytes per character cannot reach the capacity, no cut is
    // possible: one table load and one 16-bit store per character. A
    // single-byte code stores a zero after itself, inside the capacity, that
    // the next character overwrites.
    if (size <= capacity / 2) {
        for (; i < size; ++i) {
            const quint16 code = t.encode[u[i]];
            if (code == 0)
                break; // U+0000, a surrogate or no GBK form: the careful loop below
            std::memcpy(out + n, &code, 2);
            n += code >= 0x100 ? 2 : 1;
        }
    }
    for (; i < size; ++i) {
        const char16_t c = u[i];
        quint16 code = t.encode[c];
        if (code == 0) {
            if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(u[i + 1]))
                ++i; // one character outside the BMP: one '?'
            code = c == 0 ? 0 : '?';
        }
        if (code < 0x100) {
            if (n >= capacity)
                break;
            out[n++] = char(code);
        } else {
            if (n + 2 > capacity)
                break;
            out[n++] = char(code & 0xFF);
            out[n++] = char(code >> 8);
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
    const quint8 *const end = p + size;
    // Fast path: plain ASCII.
    const quint8 *q = p;
    while (q < end && *q < 0x80)
        ++q;
    if (q == end)
        return QString::fromLatin1(data, size);

    const auto &t = tables();
    QString out(size, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    char16_t *const start = o;
    for (; p < q; ++p)
        *o++ = char16_t(*p);
    // Every byte here has a byte after it, so a lead byte can look at its trail.
    while (p + 1 < end) {
        const quint8 b = *p;
        if (b < 0x80) {
            *o++ = char16_t(b);
            ++p;
            continue;
        }
        const char16_t c = isLead(b) ? t.pair[(b - 0x81) * 256 + p[1]] : Invalid;
        if (c != Invalid) {
            *o++ = c;
            p += 2;
        } else {
            *o++ = isLead(b) ? Invalid : t.single[b];
            ++p;
        }
    }
    if (p < end) // a last byte on its own; a lead byte cut off here is invalid
        *o++ = isLead(*p) ? Invalid : t.single[*p];
    out.truncate(o - start);
    return out;
}

} // namespace tavik::gbk
