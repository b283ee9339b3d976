// Feeds arbitrary bytes through the packet reader of both directions, in
// chunks whose sizes come from the input, and checks every record it yields:
// the reader must split the stream the same way whatever the chunking, and
// every record must survive the trip to JSON text and back with the same
// significant bytes. Records whose text is not valid GBK are the one
// expected refusal (their text cannot be written back).
#include "protocol/packetreader.h"
#include "protocol/protocol.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tavik;

namespace {

[[noreturn]] void fail(const char *what, quint8 kind, const QString &detail = {})
{
    std::fprintf(stderr, "fuzz_packet_stream: %s (kind 0x%02X) %s\n", what, kind, qPrintable(detail));
    std::abort();
}

struct Seen
{
    bool packet;
    quint8 kind;
    QByteArray record;
    bool operator==(const Seen &) const = default;
};

void checkRecord(Direction from, quint8 kind, QByteArrayView bytes)
{
    const int size = recordSize(from, kind);
    if (size < 0 || bytes.size() != size)
        fail("packet of a kind not accepted or with the wrong size", kind);
    const RecordInfo *info = recordOf(from, kind);
    if (size == 0) {
        if (info)
            fail("kind byte alone but a record is named", kind);
        return;
    }
    if (!info || info->size != size)
        fail("record size differs from the kind table", kind);

    // The same path tavik-wire takes: record -> JSON text -> record.
    const QJsonObject json = info->toJson(bytes.data());
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    QJsonParseError parseError{};
    const QJsonDocument back = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError || !back.isObject())
        fail("JSON text does not parse back", kind, parseError.errorString());

    QByteArray out(size, char(0x5A));
    const QString error = info->fromJson(back.object(), out.data());
    if (!error.isEmpty()) {
        // Undecodable GBK shows as U+FFFD, which GBK cannot write back.
        if (!error.contains(QLatin1String("GBK cannot write")) || !text.contains("\xEF\xBF\xBD"))
            fail("fromJson refuses what toJson gave", kind, error);
        return;
    }
    QByteArray want(size, Qt::Uninitialized);
    QByteArray got(size, Qt::Uninitialized);
    info->canonical(bytes.data(), want.data());
    info->canonical(out.data(), got.data());
    if (want != got) {
        int at = 0;
        while (want[at] == got[at])
            ++at;
        fail("significant bytes differ after the JSON round trip", kind,
             QStringLiteral("%1 at offset %2: %3 became %4")
                 .arg(QLatin1String(info->name))
                 .arg(at)
                 .arg(QLatin1String(want.mid(at, 8).toHex()), QLatin1String(got.mid(at, 8).toHex())));
    }
    // Encoding is stable: what we wrote reads and writes again unchanged.
    QByteArray again(size, char(0x33));
    if (!info->fromJson(info->toJson(out.data()), again.data()).isEmpty() || again != out)
        fail("encoding is not stable", kind);
}

std::vector<Seen> split(Direction from, QByteArrayView stream, quint32 seed, qsizetype *pending)
{
    PacketReader reader(from);
    std::vector<Seen> seen;
    qsizetype pos = 0;
    quint32 state = seed | 1;
    while (pos < stream.size()) {
        // A small xorshift picks chunk sizes from 1 byte to a few packets.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const qsizetype chunk = qMin<qsizetype>(stream.size() - pos, 1 + (state % 4) * (state >> 8) % 1500);
        reader.append(stream.sliced(pos, chunk));
        pos += chunk;
        while (const auto item = reader.next()) {
            const bool isPacket = item->type == PacketReader::Item::Packet;
            if (isPacket)
                checkRecord(from, item->kind, item->record);
            else if (recordSize(from, item->kind) >= 0)
                fail("an accepted kind was dropped", item->kind);
            seen.push_back({isPacket, item->kind, item->record.toByteArray()});
        }
    }
    *pending = reader.pending();
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const quint32 seed = data[0] * 2654435761u;
    const QByteArrayView stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    for (const Direction from : {Direction::FromServer, Direction::FromClient}) {
        qsizetype pendingChunked = 0;
        qsizetype pendingWhole = 0;
        const std::vector<Seen> chunked = split(from, stream, seed, &pendingChunked);
        // The whole stream at once must split exactly the same way.
        PacketReader whole(from);
        whole.append(stream);
        std::vector<Seen> once;
        while (const auto item = whole.next())
            once.push_back(
                {item->type == PacketReader::Item::Packet, item->kind, item->record.toByteArray()});
        pendingWhole = whole.pending();
        if (chunked != once || pendingChunked != pendingWhole)
            fail("the split depends on the chunk sizes", 0);
        qsizetype used = pendingWhole;
        for (const Seen &s : once)
            used += 1 + s.record.size();
        if (used != stream.size())
            fail("bytes lost or invented by the reader", 0);
        // What is left is the start of one packet that needs more bytes.
        if (pendingWhole > 0) {
            const quint8 kind = quint8(stream[stream.size() - pendingWhole]);
            if (recordSize(from, kind) < 0 || pendingWhole >= 1 + recordSize(from, kind))
                fail("pending bytes are not one partial packet", kind);
        }
    }
    return 0;
}
