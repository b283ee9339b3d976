// Many client sockets watched through one epoll set. The Qt event loop
// watches the set itself through a single notifier, so the cost of a turn
// of the loop follows the sockets that are ready, not the sockets that are
// open: with thousands of connections a notifier per socket made every
// registration change walk all of them.
#pragma once

#include <QHash>
#include <QObject>

#include <array>
#include <chrono>
#include <deque>
#include <functional>

class QSocketNotifier;

namespace tavik::server::net {

// What the poller calls when a watched socket is ready. `events` holds the
// epoll bits (EPOLLIN, EPOLLOUT, EPOLLERR, EPOLLHUP, EPOLLRDHUP).
class PollClient
{
public:
    virtual void pollEvent(quint32 events) = 0;
    // Called once per turn of the event loop after flushSoon().
    virtual void flushOutput() = 0;
    // Called in its turn after flushLater().
    virtual void flushLaterOutput() = 0;

protected:
    ~PollClient() = default;
};

class Poller : public QObject
{
public:
    explicit Poller(QObject *parent = nullptr);
    ~Poller() override;

    // False when the epoll set could not be created.
    bool isValid() const { return epfd_ >= 0; }

    // Starts watching fd for input (always) and output (when wantWrite).
    // Returns a token naming this registration, 0 on failure. A token is
    // never reused, so an event for a socket that was closed meanwhile in
    // the same turn cannot reach whoever holds its descriptor number next.
    quint64 add(int fd, PollClient *client, bool wantWrite);
    bool setWantWrite(int fd, quint64 token, bool wantWrite);
    // Stops watching; call before closing the descriptor.
    void remove(int fd, quint64 token);
    // Asks for the registration's flushOutput() later in this turn of the
    // event loop: whatever a turn writes to one socket goes out together.
    void flushSoon(quint64 token);
    // Asks for the registration's flushLaterOutput() after every flushSoon()
    // of the turn, in the order asked, at most LaterPerTurn a turn and no
    // longer than the budget (checked every LaterBatch calls): output that
    // may wait a little (a presence change to thousands) goes out over
    // several turns, and a message or a heartbeat answer that arrives
    // meanwhile waits for one short turn, not for all of it. When it keeps
    // coming faster than it goes, more of it shares each write. Input that
    // is waiting ends the turn's news at the next batch (after the first):
    // it is read before the rest, not behind the whole turn's worth.
    void flushLater(quint64 token);
    static constexpr int LaterPerTurn = 256;
    static constexpr int LaterBatch = 16;
    void setLaterBudget(std::chrono::microseconds budget) { laterBudget_ = budget; }
    // Asks for the registration's flushOutput() in a coming turn, after the
    // turn's other output, in the order asked and no longer than the bulk
    // budget a turn (checked after each one): the rest of a long series (the
    // directory of thousands a login is sent) goes out in slices between
    // other work instead of holding up the messages of a turn. Input that
    // is waiting ends the slices after the current one, as for news.
    void flushBulk(quint64 token);
    void setBulkBudget(std::chrono::microseconds budget) { bulkBudget_ = budget; }

    // Called after each turn's input is handled, before the output asked
    // for with flushSoon() goes: work gathered from the input (a batch of
    // messages to commit) is done once a turn, and what it writes leaves in
    // the same turn instead of the next.
    void afterInput(std::function<void()> fn) { afterInput_.push_back(std::move(fn)); }
    // Called at the end of each turn's reading and of each turn's output.
    void afterTurn(std::function<void()> fn) { afterTurn_ = std::move(fn); }

    int watched() const { return int(clients_.size()); }

    // Scratch space for reads: every read is handed on before the next.
    char *readBuffer() { return readBuffer_.data(); }
    static constexpr qsizetype ReadBufferSize = 64 * 1024;

private:
    void dispatch();
    void flushAll();
    void flushSoonOutput();
    void schedule();
    // True when a watched socket has input or an error waiting (sockets
    // that are only writable do not count).
    bool inputWaiting() const;

    int epfd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    QHash<quint64, PollClient *> clients_;
    quint64 nextToken_ = 1;
    QList<quint64> toFlush_;
    std::deque<quint64> later_;
    std::deque<quint64> bulk_;
    QList<std::function<void()>> afterInput_;
    std::function<void()> afterTurn_;
    bool scheduled_ = false;
    std::chrono::microseconds laterBudget_{1000};
    std::chrono::microseconds bulkBudget_{1000};
    std::array<char, ReadBufferSize> readBuffer_{};
};

} // namespace tavik::server::net
