// A client's TCP connection: a non-blocking socket, an output queue of
// shared buffers and nothing else. Output waits in the queue as references
// to the caller's buffers (a directory block goes out to every login without
// a copy, news for everybody is read from one journal) and goes to the
// kernel once per turn of the event loop, in one call for everything the
// turn wrote. An idle connection holds no buffer at all.
#pragma once

#include "poller.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QList>

#include <memory>

namespace tavik::server::net {

class Connection final : public PollClient
{
public:
    class Events
    {
    public:
        // Bytes that arrived; the view is valid during the call only.
        virtual void received(QByteArrayView data) = 0;
        // Queued output went to the kernel: room for more.
        virtual void wrote() = 0;
        // The peer closed, the connection failed, or a close finished.
        // Called once, from the event loop, never from within write().
        virtual void closed() = 0;
        // The turn askForTurn() asked for: what was written meanwhile goes
        // out right after.
        virtual void turnCame() = 0;

    protected:
        ~Events() = default;
    };

    // Takes over fd, an accepted socket.
    Connection(Poller &poller, int fd, Events &events);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Queues bytes (shared, not copied) for this turn's flush. Nothing
    // happens once a close has started.
    void write(const QByteArray &bytes);
    // The same for bytes that owner keeps alive.
    void write(QByteArrayView bytes, std::shared_ptr<const void> owner);
    // Asks for a call of Events::turnCame() in the poller's flushLater()
    // order: output that may wait (news for everybody) is written then, and
    // a message or a heartbeat answer meanwhile is not queued behind it.
    void askForTurn();
    // Bytes queued and not yet handed to the kernel.
    qint64 pending() const { return pending_; }

    // Closes now; queued output is lost and closed() is not called.
    void abort();
    // Sends what is queued, then ends the stream and waits for the peer
    // to close (closed() is called then).
    void closeAfterFlush();

    const QHostAddress &peerAddress() const { return peerAddress_; }
    quint16 peerPort() const { return peerPort_; }

    void pollEvent(quint32 events) override;
    void flushOutput() override;
    void flushLaterOutput() override;

private:
    struct Slice
    {
        QByteArray bytes;                  // holds [at, end) when owner does not
        std::shared_ptr<const void> owner; // holds it otherwise
        const char *at = nullptr;          // the first byte not sent yet
        const char *end = nullptr;
    };
    void queue(Slice slice);

    void flushQueue();
    void readAvailable();
    void fail();
    void updateInterest();

    Poller &poller_;
    Events &events_;
    int fd_ = -1;
    quint64 token_ = 0;
    QList<Slice> queue_;
    qint64 pending_ = 0;
    QHostAddress peerAddress_;
    quint16 peerPort_ = 0;
    bool watchingWrite_ = false;
    bool flushAsked_ = false;
    bool laterAsked_ = false;
    bool closing_ = false;  // closeAfterFlush() was called
    bool shutDown_ = false; // our side of the stream has ended
    bool broken_ = false;   // a write failed; closed() follows from the poller
};

} // namespace tavik::server::net
