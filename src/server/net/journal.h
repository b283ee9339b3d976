// Bytes written once for many readers: a presence change goes to everybody
// online. Each reader keeps its own place and takes what it has not seen as
// ranges of the same shared blocks, so a change costs one copy however many
// read it, and a reader that fell behind takes everything it missed in one
// piece (one write to its socket for many changes). A block is freed when
// the last reader has passed it.
#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <memory>

namespace tavik::server::net {

class Journal
{
    struct Block;

public:
    // A reader's place. A place that was never set reads nothing.
    class Place
    {
    public:
        bool isSet() const { return block_ != nullptr; }

    private:
        friend class Journal;
        std::shared_ptr<Block> block_;
        qsizetype offset_ = 0;
    };

    // Blocks hold blockSize bytes, or one append that is larger.
    explicit Journal(qsizetype blockSize = 64 * 1024);
    ~Journal();
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    void append(QByteArrayView bytes);
    // Bytes appended since the start.
    qint64 end() const;
    // The place at the end: a reader set there reads what comes next.
    Place here() const;
    // Bytes appended that the reader at place has not taken (0 if unset).
    qint64 behind(const Place &place) const;

    // Hands the bytes from place up to the absolute offset until (at most
    // end()) to out, in order, each as a view and the block that keeps it
    // alive, and moves place there.
    template <typename Out>
    void take(Place &place, qint64 until, Out &&out) const;

private:
    struct Block
    {
        std::unique_ptr<char[]> data;
        qsizetype capacity = 0;
        qsizetype used = 0;
        qint64 base = 0; // offset of data[0] since the start
        std::shared_ptr<Block> next;

        Block(qsizetype size, qint64 at) : data(new char[size_t(size)]), capacity(size), base(at) {}
        ~Block();
    };

    qsizetype blockSize_;
    std::shared_ptr<Block> tail_;
};

template <typename Out>
void Journal::take(Place &place, qint64 until, Out &&out) const
{
    if (!place.block_)
        return;
    while (place.block_->base + place.offset_ < until) {
        Block &b = *place.block_;
        if (place.offset_ == b.used) {
            if (!b.next)
                return;
            place.block_ = b.next; // may free b: it is not used again
            place.offset_ = 0;
            continue;
        }
        const qsizetype stop = qsizetype(qMin<qint64>(b.used, until - b.base));
        out(QByteArrayView(b.data.get() + place.offset_, stop - place.offset_),
            std::shared_ptr<const void>(place.block_, b.data.get()));
        place.offset_ = stop;
    }
}

} // namespace tavik::server::net
