// The framing of the server's byte stream: a kind byte, then the record that
// kind carries from the server, read whole before anyone sees it. The same
// loop serves the socket of the receive thread and the in-memory streams of
// the fuzz target.
#pragma once

#include <QtGlobal>

#include <atomic>

namespace tavik {

class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Blocks until size bytes are in data; false when the stream failed or ended.
    virtual bool readExact(char *data, qsizetype size) = 0;
    virtual bool isOpen() const = 0;
    // Bytes that can be read without blocking.
    virtual qsizetype buffered() const { return 0; }
};

class PacketSink
{
public:
    virtual ~PacketSink() = default;
    // The server's one-byte heartbeat answer.
    virtual void heartbeatAnswer() = 0;
    // One whole record of an accepted kind; size is its size in that direction.
    // The bytes stay valid until the call returns.
    virtual void record(quint8 kind, const char *data, int size) = 0;
    // The loop is about to wait for more bytes: records held back must be handled now.
    virtual void flush() {}
};

// Reads until the source closes or stop is set. Unknown kind bytes are
// dropped one by one; a record cut off by the end of the stream is dropped.
// The sink is flushed before every read that may block.
void runReceiveLoop(ByteSource &source, PacketSink &sink, const std::atomic<bool> &stop);

} // namespace tavik
