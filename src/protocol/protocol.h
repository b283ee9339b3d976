// The table of packet kinds: for each direction, which kinds a reader accepts
// on the connection and which record each carries.
#pragma once

#include "kinds.h"
#include "records_session.h"
#include "records_work.h"

#include <QAnyStringView>
#include <QJsonObject>

#include <span>

namespace tavik {

// A record type seen through its bytes, for readers and tools that handle
// every kind alike.
struct RecordInfo
{
    const char *name;
    int size;
    QJsonObject (*toJson)(const char *bytes);
    // Writes exactly size bytes to out; returns an error text, empty on success.
    QString (*fromJson)(const QJsonObject &object, char *out);
    // Writes exactly size bytes to out: the significant bytes of in, every
    // insignificant byte zero (see codec::canonicalInto).
    void (*canonical)(const char *in, char *out);
};

template <codec::RecordType R>
const RecordInfo &recordInfo()
{
    static const RecordInfo info{RecordTraits<R>::Name, RecordTraits<R>::Size,
                                 [](const char *bytes) { return codec::toJson(decode<R>(bytes)); },
                                 [](const QJsonObject &o, char *out) {
                                     R r;
                                     const QString e = codec::fromJson(r, o);
                                     if (e.isEmpty())
                                         codec::encodeInto(r, out);
                                     return e;
                                 },
                                 &codec::canonicalInto<R>};
    return info;
}

struct KindInfo
{
    quint8 value;
    const char *name;
    bool clientSends;
    const RecordInfo *fromClient; // nullptr with clientSends: the kind byte alone
    bool serverSends;
    const RecordInfo *fromServer;
    bool datagram; // only ever in UDP datagrams, never on the connection
};

// Every kind, in value order.
std::span<const KindInfo> allKinds();
const KindInfo *kindInfo(quint8 kind);
const KindInfo *kindByName(QAnyStringView name);

// Bytes of the record that follows the kind byte on the connection, 0 for a
// kind with no record, -1 when a reader of that direction does not accept
// the kind (it drops the byte).
int recordSize(Direction from, quint8 kind);
const RecordInfo *recordOf(Direction from, quint8 kind);

// Every record type, nested-only ones (Branch, Employee, TCBStatus, TCBQuality) included.
std::span<const RecordInfo *const> allRecords();
const RecordInfo *recordByName(QAnyStringView name);

// The longest record on the connection, in either direction.
inline constexpr int MaxRecordSize = 1936;

} // namespace tavik
