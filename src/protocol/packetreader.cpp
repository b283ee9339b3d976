#include "packetreader.h"

#include "protocol.h"

namespace tavik {

void PacketReader::append(QByteArrayView data)
{
    if (pos_ >= buffer_.size()) {
        // Nothing carried over: a buffer of exactly this size, so that a
        // reader that once took a large burst does not keep its capacity.
        buffer_ = data.toByteArray();
        pos_ = 0;
        return;
    }
    if (pos_ > 0) {
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    buffer_.append(data);
}

std::optional<PacketReader::Item> PacketReader::next()
{
    if (pos_ >= buffer_.size())
        return std::nullopt;
    const auto kind = quint8(buffer_.at(pos_));
    const int size = recordSize(from_, kind);
    if (size < 0) {
        ++pos_;
        return Item{Item::Dropped, kind, {}};
    }
    if (buffer_.size() - pos_ - 1 < size)
        return std::nullopt;
    const Item item{Item::Packet, kind, QByteArrayView(buffer_.constData() + pos_ + 1, size)};
    pos_ += 1 + size;
    return item;
}

} // namespace tavik
