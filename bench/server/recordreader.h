// The records a server sends, taken from a connection's reads as they come:
// only a record cut in two is kept for the next read, so a directory of
// megabytes never piles up in one buffer. Shared by the load generators.
#pragma once

#include "protocol/protocol.h"

#include <cstddef>
#include <string>

namespace tavik::bench {

class RecordReader
{
public:
    // Calls onRecord(kind, body) for every whole record in what was kept and
    // this read, in order; a byte that is no kind is skipped, as every reader
    // does. False as soon as onRecord returns false (the rest is dropped).
    template <typename OnRecord>
    bool feed(const char *data, size_t len, OnRecord &&onRecord)
    {
        std::string joined;
        if (!kept_.empty()) {
            kept_.append(data, len);
            joined.swap(kept_);
            data = joined.data();
            len = joined.size();
        }
        size_t pos = 0;
        while (pos < len) {
            const quint8 kind = quint8(data[pos]);
            const int size = recordSize(Direction::FromServer, kind);
            if (size < 0) {
                ++pos;
                continue;
            }
            if (len - pos < size_t(1 + size))
                break;
            if (!onRecord(kind, data + pos + 1))
                return false;
            pos += size_t(1 + size);
        }
        kept_.assign(data + pos, len - pos);
        return true;
    }

private:
    std::string kept_;
};

} // namespace tavik::bench
