#include "receiveloop.h"

#include "protocol/protocol.h"

namespace tavik {

void runReceiveLoop(ByteSource &source, PacketSink &sink, const std::atomic<bool> &stop)
{
    // One buffer serves every kind: the sink finishes with a record before
    // the next one is read.
    alignas(8) char buffer[MaxRecordSize];
    auto read = [&](char *to, qsizetype n) {
        if (source.buffered() < n)
            sink.flush();
        return source.readExact(to, n);
    };
    while (!stop.load() && source.isOpen()) {
        char kind = 0;
        if (!read(&kind, 1))
            break; // the stream ended or failed
        const auto k = quint8(kind);
        if (k == skOnlineCheck) {
            sink.heartbeatAnswer();
            continue;
        }
        const int size = recordSize(Direction::FromServer, k);
        if (size < 0 || size > MaxRecordSize)
            continue;
        if (size > 0 && !read(buffer, size))
            break; // cut off by the end: dropped, and nothing after it is read
        if (stop.load())
            break;
        sink.record(k, buffer, size);
    }
    sink.flush();
}

} // namespace tavik
