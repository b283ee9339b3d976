// Splits a byte stream into packets: a kind byte, then the record that kind
// carries in the stream's direction. A byte that is no accepted kind is
// dropped on its own, as every reader of the protocol does.
#pragma once

#include "kinds.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace tavik {

class PacketReader
{
public:
    explicit PacketReader(Direction from) : from_(from) {}

    struct Item
    {
        enum Type { Packet, Dropped } type;
        quint8 kind;           // the kind, or the dropped byte
        QByteArrayView record; // valid until the next call to append() or next()
    };

    void append(QByteArrayView data);
    // The next whole packet or dropped byte; nothing when more bytes are needed.
    std::optional<Item> next();
    // Bytes received and not yet handed out (at most one partial packet after
    // next() has returned nothing).
    qsizetype pending() const { return buffer_.size() - pos_; }

private:
    Direction from_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
};

} // namespace tavik
