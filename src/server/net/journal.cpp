#include "journal.h"

#include <cstring>

namespace tavik::server::net {

Journal::Block::~Block()
{
    // Unlinked one by one: a long chain freed at once must not recurse.
    std::shared_ptr<Block> rest = std::move(next);
    while (rest && rest.use_count() == 1)
        rest = std::move(rest->next);
}

Journal::Journal(qsizetype blockSize)
    : blockSize_(qMax<qsizetype>(1, blockSize)), tail_(std::make_shared<Block>(blockSize_, 0))
{}

Journal::~Journal() = default;

void Journal::append(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    if (tail_->capacity - tail_->used < bytes.size()) {
        // Readers may still hold the full block; it is never written again.
        auto next = std::make_shared<Block>(qMax(blockSize_, bytes.size()), tail_->base + tail_->used);
        tail_->next = next;
        tail_ = std::move(next);
    }
    std::memcpy(tail_->data.get() + tail_->used, bytes.data(), size_t(bytes.size()));
    tail_->used += bytes.size();
}

qint64 Journal::end() const
{
    return tail_->base + tail_->used;
}

Journal::Place Journal::here() const
{
    Place p;
    p.block_ = tail_;
    p.offset_ = tail_->used;
    return p;
}

qint64 Journal::behind(const Place &place) const
{
    return place.block_ ? end() - (place.block_->base + place.offset_) : 0;
}

} // namespace tavik::server::net
