// One generic codec for every record. Each record declares its fields once, in
// a table of name, offset and width taken from the wire layout; the codec
// writes and reads any record from its table, and the layout is checked at
// compile time against natural alignment and the record's size.
#pragma once

#include "gbk.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>

namespace tavik {

enum class FieldType : quint8 {
    Int32,   // Integer, signed little-endian
    UInt32,  // Cardinal
    Int64,   // 64-bit integer
    Double,  // IEEE binary64, also day numbers
    Bool,    // one byte, non-zero reads as true, written as 1
    Byte,    // one raw byte
    String,  // String[n]: length byte then up to n GBK bytes
    Bytes,   // raw byte area whose used length is another field of the record
    Record,  // a nested record
    Pointer, // 4 bytes of an in-memory pointer; meaningless on the wire
};

template <class R>
struct Field
{
    const char *name;
    int offset;
    int width;
    int align;
    FieldType type;
    int lengthOffset; // Bytes: offset of the Integer that says how many bytes are used
    void (*write)(const R &, char *at, const Field &);
    void (*read)(R &, const char *at, const char *record, const Field &);
    QJsonValue (*toJson)(const R &);
    QString (*fromJson)(R &, const QJsonValue &, const Field &); // empty on success
    // Record: the nested record's canonicalInto; nullptr for every other type.
    void (*nestedCanonical)(const char *in, char *out);
};

namespace codec {

// Little-endian scalar access; the protocol is little-endian whatever the host.
static_assert(std::endian::native == std::endian::little, "the wire is little-endian like the host");

template <class T>
inline T load(const char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
inline void store(char *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

template <class T>
struct MemberOf;
template <class C, class V>
struct MemberOf<V C::*>
{
    using Class = C;
    using Value = V;
};

} // namespace codec

// Specialised once per record by TAVIK_RECORD: its size and field table.
template <class R>
struct RecordTraits;

namespace codec {

template <class T>
concept RecordType = requires
{
    RecordTraits<T>::Size;
};

template <RecordType R>
void encodeInto(const R &r, char *out);
template <RecordType R>
void decodeFrom(R &r, const char *in);
template <RecordType R>
QJsonObject toJson(const R &r);
template <RecordType R>
QString fromJson(R &r, const QJsonObject &o);
template <RecordType R>
void canonicalInto(const char *in, char *out);

QString rangeError(const char *name, const QString &why);
QString intFromJson(const QJsonValue &v, const char *name, qint64 lo, qint64 hi, qint64 *out);
QString stringFromJson(const QJsonValue &v, const char *name, int capacity, QString *out);
QString bytesFromJson(const QJsonValue &v, const char *name, int width, QByteArray *out);
// JSON has no NaN, infinities or negative zero: those travel as the texts
// "NaN", "Infinity", "-Infinity" and "-0" so every day number survives a round trip.
QJsonValue doubleToJson(double d);
// An error of a nested record's field, named by its path: field "BranchData.ID" ...
QString nestedError(const char *name, const QString &error);
QString doubleFromJson(const QJsonValue &v, const char *name, double *out);

// Integer-like fields: Int32, UInt32, Int64, Byte.
template <auto M, FieldType T, class Wire>
struct IntField
{
    using R = typename MemberOf<decltype(M)>::Class;
    using V = typename MemberOf<decltype(M)>::Value;
    static void write(const R &r, char *at, const Field<R> &) { store<Wire>(at, Wire(r.*M)); }
    static void read(R &r, const char *at, const char *, const Field<R> &) { r.*M = V(load<Wire>(at)); }
    static QJsonValue toJson(const R &r) { return QJsonValue(qint64(r.*M)); }
    static QString fromJson(R &r, const QJsonValue &v, const Field<R> &f)
    {
        qint64 x = 0;
        const QString e = intFromJson(v, f.name, qint64(std::numeric_limits<Wire>::min()),
                                      qint64(std::numeric_limits<Wire>::max()), &x);
        if (e.isEmpty())
            r.*M = V(x);
        return e;
    }
};

// Index of the first field whose offset is not where natural alignment puts
// it, Fields.size() when the table's end does not round up to Size, or -1 when
// the layout is right.
template <class R, std::size_t N>
consteval int layoutError(const std::array<Field<R>, N> &fields, int size)
{
    int pos = 0;
    int maxAlign = 1;
    for (std::size_t i = 0; i < N; ++i) {
        const auto &f = fields[i];
        const int aligned = (pos + f.align - 1) / f.align * f.align;
        if (f.offset != aligned)
            return int(i);
        if (f.type == FieldType::Bytes && (f.lengthOffset < 0 || f.lengthOffset + 4 > size))
            return int(i);
        pos = f.offset + f.width;
        maxAlign = f.align > maxAlign ? f.align : maxAlign;
    }
    const int rounded = (pos + maxAlign - 1) / maxAlign * maxAlign;
    return rounded == size ? -1 : int(N);
}

template <class R, std::size_t N>
consteval int maxAlign(const std::array<Field<R>, N> &fields)
{
    int a = 1;
    for (const auto &f : fields)
        a = f.align > a ? f.align : a;
    return a;
}

} // namespace codec

// Field table entries. The member pointer names the C++ field; the name is the
// wire name used by tools; the offset and width come from the wire layout.
template <auto M>
constexpr auto field(const char *name, int offset)
{
    using namespace codec;
    using R = typename MemberOf<decltype(M)>::Class;
    using V = typename MemberOf<decltype(M)>::Value;
    if constexpr (std::is_same_v<V, qint32>) {
        using F = IntField<M, FieldType::Int32, qint32>;
        return Field<R>{name,     offset,  4,         4,           FieldType::Int32, -1,
                        F::write, F::read, F::toJson, F::fromJson, nullptr};
    } else if constexpr (std::is_same_v<V, quint32>) {
        using F = IntField<M, FieldType::UInt32, quint32>;
        return Field<R>{name,    offset,    4,           4,      FieldType::UInt32, -1, F::write,
                        F::read, F::toJson, F::fromJson, nullptr};
    } else if constexpr (std::is_same_v<V, qint64>) {
        using F = IntField<M, FieldType::Int64, qint64>;
        return Field<R>{name,     offset,  8,         8,           FieldType::Int64, -1,
                        F::write, F::read, F::toJson, F::fromJson, nullptr};
    } else if constexpr (std::is_same_v<V, quint8>) {
        using F = IntField<M, FieldType::Byte, quint8>;
        return Field<R>{name,     offset,  1,         1,           FieldType::Byte, -1,
                        F::write, F::read, F::toJson, F::fromJson, nullptr};
    } else if constexpr (std::is_same_v<V, double>) {
        return Field<R>{
            name,
            offset,
            8,
            8,
            FieldType::Double,
            -1,
            [](const R &r, char *at, const Field<R> &) { store<double>(at, r.*M); },
            [](R &r, const char *at, const char *, const Field<R> &) { r.*M = load<double>(at); },
            [](const R &r) { return doubleToJson(r.*M); },
            [](R &r, const QJsonValue &v, const Field<R> &f) { return doubleFromJson(v, f.name, &(r.*M)); },
            nullptr};
    } else if constexpr (std::is_same_v<V, bool>) {
        return Field<R>{name,
                        offset,
                        1,
                        1,
                        FieldType::Bool,
                        -1,
                        [](const R &r, char *at, const Field<R> &) { *at = (r.*M) ? 1 : 0; },
                        [](R &r, const char *at, const char *, const Field<R> &) { r.*M = *at != 0; },
                        [](const R &r) { return QJsonValue(r.*M); },
                        [](R &r, const QJsonValue &v, const Field<R> &f) -> QString {
                            if (!v.isBool())
                                return rangeError(f.name, QStringLiteral("expects true or false"));
                            r.*M = v.toBool();
                            return {};
                        },
                        nullptr};
    } else if constexpr (RecordType<V>) {
        return Field<R>{name,
                        offset,
                        RecordTraits<V>::Size,
                        maxAlign(RecordTraits<V>::Fields),
                        FieldType::Record,
                        -1,
                        [](const R &r, char *at, const Field<R> &) { encodeInto(r.*M, at); },
                        [](R &r, const char *at, const char *, const Field<R> &) { decodeFrom(r.*M, at); },
                        [](const R &r) { return QJsonValue(codec::toJson(r.*M)); },
                        [](R &r, const QJsonValue &v, const Field<R> &f) -> QString {
                            if (!v.isObject())
                                return rangeError(f.name, QStringLiteral("expects an object"));
                            const QString e = codec::fromJson(r.*M, v.toObject());
                            return nestedError(f.name, e);
                        },
                        [](const char *in, char *out) { canonicalInto<V>(in, out); }};
    } else {
        static_assert(sizeof(V) == 0, "use str() for text and bytes() for byte areas");
    }
}

// String[capacity]: capacity + 1 bytes on the wire.
template <auto M>
constexpr auto str(const char *name, int offset, int capacity)
{
    using namespace codec;
    using R = typename MemberOf<decltype(M)>::Class;
    static_assert(std::is_same_v<typename MemberOf<decltype(M)>::Value, QString>);
    return Field<R>{name,
                    offset,
                    capacity + 1,
                    1,
                    FieldType::String,
                    -1,
                    [](const R &r, char *at, const Field<R> &f) {
                        at[0] = char(gbk::encodeInto(r.*M, at + 1, f.width - 1));
                    },
                    [](R &r, const char *at, const char *, const Field<R> &f) {
                        const int n = qMin(int(quint8(at[0])), f.width - 1);
                        r.*M = gbk::decode(at + 1, n);
                    },
                    [](const R &r) { return QJsonValue(r.*M); },
                    [](R &r, const QJsonValue &v, const Field<R> &f) {
                        return stringFromJson(v, f.name, f.width - 1, &(r.*M));
                    },
                    nullptr};
}

// A raw byte area of width bytes whose used length is the Integer at lengthOffset.
template <auto M>
constexpr auto bytes(const char *name, int offset, int width, int lengthOffset)
{
    using namespace codec;
    using R = typename MemberOf<decltype(M)>::Class;
    static_assert(std::is_same_v<typename MemberOf<decltype(M)>::Value, QByteArray>);
    return Field<R>{name,
                    offset,
                    width,
                    1,
                    FieldType::Bytes,
                    lengthOffset,
                    [](const R &r, char *at, const Field<R> &f) {
                        const qsizetype n = qMin<qsizetype>((r.*M).size(), f.width);
                        std::memcpy(at, (r.*M).constData(), size_t(n));
                    },
                    [](R &r, const char *at, const char *record, const Field<R> &f) {
                        const qint32 used = load<qint32>(record + f.lengthOffset);
                        r.*M = QByteArray(at, qBound(0, used, f.width));
                    },
                    [](const R &r) { return QJsonValue(QString::fromLatin1((r.*M).toHex())); },
                    [](R &r, const QJsonValue &v, const Field<R> &f) {
                        return bytesFromJson(v, f.name, f.width, &(r.*M));
                    },
                    nullptr};
}

// Four bytes that hold an in-memory pointer on the sender's side: written as
// zero, never read, not shown.
template <class R>
constexpr Field<R> pointer(const char *name, int offset)
{
    return Field<R>{name,
                    offset,
                    4,
                    4,
                    FieldType::Pointer,
                    -1,
                    [](const R &, char *, const Field<R> &) {},
                    [](R &, const char *, const char *, const Field<R> &) {},
                    nullptr,
                    nullptr,
                    nullptr};
}

namespace codec {

template <RecordType R>
void encodeInto(const R &r, char *out)
{
    std::memset(out, 0, RecordTraits<R>::Size);
    for (const auto &f : RecordTraits<R>::Fields)
        f.write(r, out + f.offset, f);
}

template <RecordType R>
void decodeFrom(R &r, const char *in)
{
    for (const auto &f : RecordTraits<R>::Fields)
        f.read(r, in + f.offset, in, f);
}

template <RecordType R>
QJsonObject toJson(const R &r)
{
    QJsonObject o;
    for (const auto &f : RecordTraits<R>::Fields) {
        if (f.toJson)
            o.insert(QLatin1String(f.name), f.toJson(r));
    }
    return o;
}

// Fields missing from the object stay as they are; an unknown name is an error.
template <RecordType R>
QString fromJson(R &r, const QJsonObject &o)
{
    for (auto it = o.begin(); it != o.end(); ++it) {
        const Field<R> *found = nullptr;
        for (const auto &f : RecordTraits<R>::Fields) {
            if (f.toJson && it.key() == QLatin1String(f.name)) {
                found = &f;
                break;
            }
        }
        if (!found)
            return QStringLiteral("unknown field \"%1\"").arg(it.key());
        const QString e = found->fromJson(r, it.value(), *found);
        if (!e.isEmpty())
            return e;
    }
    return {};
}

// The record's significant bytes: every byte that no field gives meaning to
// (gaps, pointers, string bytes after the length, byte-area bytes after the
// used length) is zero, a string's length is cut to its capacity, a
// Boolean is 0 or 1 and a NaN is the one quiet NaN. Two byte strings that carry the same record have the
// same canonical form.
template <RecordType R>
void canonicalInto(const char *in, char *out)
{
    std::memset(out, 0, RecordTraits<R>::Size);
    for (const auto &f : RecordTraits<R>::Fields) {
        const char *from = in + f.offset;
        char *to = out + f.offset;
        switch (f.type) {
        case FieldType::Int32:
        case FieldType::UInt32:
        case FieldType::Int64:
        case FieldType::Byte:
            std::memcpy(to, from, size_t(f.width));
            break;
        case FieldType::Double:
            // Every NaN means the same: no value.
            if (const double d = load<double>(from); d != d)
                store<double>(to, std::numeric_limits<double>::quiet_NaN());
            else
                std::memcpy(to, from, 8);
            break;
        case FieldType::Bool:
            *to = *from != 0 ? 1 : 0;
            break;
        case FieldType::String: {
            const int n = qMin(int(quint8(from[0])), f.width - 1);
            to[0] = char(n);
            std::memcpy(to + 1, from + 1, size_t(n));
            break;
        }
        case FieldType::Bytes: {
            const int n = qBound(0, load<qint32>(in + f.lengthOffset), f.width);
            std::memcpy(to, from, size_t(n));
            break;
        }
        case FieldType::Record:
            f.nestedCanonical(from, to);
            break;
        case FieldType::Pointer:
            break;
        }
    }
}

} // namespace codec

// The record's bytes, exactly RecordTraits<R>::Size of them; insignificant bytes are zero.
template <codec::RecordType R>
QByteArray encode(const R &r)
{
    QByteArray out(RecordTraits<R>::Size, Qt::Uninitialized);
    codec::encodeInto(r, out.data());
    return out;
}

// A record from exactly RecordTraits<R>::Size bytes (the caller checks the size).
template <codec::RecordType R>
R decode(const char *data)
{
    R r;
    codec::decodeFrom(r, data);
    return r;
}

// Reads a record from bytes; false when there are fewer than RecordTraits<R>::Size.
template <codec::RecordType R>
bool decode(QByteArrayView data, R &out)
{
    if (data.size() < RecordTraits<R>::Size)
        return false;
    codec::decodeFrom(out, data.data());
    return true;
}

// Kind byte then record, as one buffer for one write.
template <codec::RecordType R>
QByteArray packet(quint8 kind, const R &r)
{
    QByteArray out(1 + RecordTraits<R>::Size, Qt::Uninitialized);
    out[0] = char(kind);
    codec::encodeInto(r, out.data() + 1);
    return out;
}

inline QByteArray packet(quint8 kind)
{
    return QByteArray(1, char(kind));
}

} // namespace tavik

// Declares a record's size and checks its field table against it.
// Declares a record's size and field table, and checks the table against
// natural alignment and the size at compile time.
#define TAVIK_RECORD(R, size, ...)                                                                           \
    template <>                                                                                              \
    struct RecordTraits<R>                                                                                   \
    {                                                                                                        \
        static constexpr const char *Name = #R;                                                              \
        static constexpr int Size = size;                                                                    \
        static constexpr std::array Fields{__VA_ARGS__};                                                     \
    };                                                                                                       \
    static_assert(::tavik::codec::layoutError(RecordTraits<R>::Fields, size) == -1,                          \
                  #R ": a field offset or the size differs from the natural layout")
