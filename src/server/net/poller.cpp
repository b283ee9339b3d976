#include "poller.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPoller, "tavik.server.poller")

namespace tavik::server::net {

namespace {

// Events handled per turn of the event loop before timers, posted events
// (the message commits among them) and the listening socket get theirs.
constexpr int EventsPerWait = 256;
constexpr int WaitsPerTurn = 4;
// Ready sockets looked at when asking whether input waits.
constexpr int EventsPerPeek = 64;

quint32 interest(bool wantWrite)
{
    return EPOLLIN | EPOLLRDHUP | (wantWrite ? EPOLLOUT : 0u);
}

} // namespace

Poller::Poller(QObject *parent) : QObject(parent)
{
    epfd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epfd_ < 0) {
        qCWarning(lcPoller) << "epoll_create1 failed:" << std::strerror(errno);
        return;
    }
    notifier_ = new QSocketNotifier(epfd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &Poller::dispatch);
}

Poller::~Poller()
{
    delete notifier_;
    if (epfd_ >= 0)
        ::close(epfd_);
}

quint64 Poller::add(int fd, PollClient *client, bool wantWrite)
{
    if (epfd_ < 0 || fd < 0)
        return 0;
    const quint64 token = nextToken_++;
    epoll_event ev{};
    ev.events = interest(wantWrite);
    ev.data.u64 = token;
    if (::epoll_ctl(epfd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        qCWarning(lcPoller) << "cannot watch descriptor" << fd << ":" << std::strerror(errno);
        return 0;
    }
    clients_.insert(token, client);
    return token;
}

bool Poller::setWantWrite(int fd, quint64 token, bool wantWrite)
{
    if (!clients_.contains(token))
        return false;
    epoll_event ev{};
    ev.events = interest(wantWrite);
    ev.data.u64 = token;
    return ::epoll_ctl(epfd_, EPOLL_CTL_MOD, fd, &ev) == 0;
}

void Poller::remove(int fd, quint64 token)
{
    if (!clients_.remove(token))
        return;
    ::epoll_ctl(epfd_, EPOLL_CTL_DEL, fd, nullptr);
}

void Poller::flushSoon(quint64 token)
{
    toFlush_.append(token);
    schedule();
}

void Poller::flushLater(quint64 token)
{
    later_.push_back(token);
    schedule();
}

void Poller::flushBulk(quint64 token)
{
    bulk_.push_back(token);
    schedule();
}

void Poller::schedule()
{
    if (scheduled_)
        return;
    scheduled_ = true;
    QMetaObject::invokeMethod(this, &Poller::flushAll, Qt::QueuedConnection);
}

void Poller::flushAll()
{
    scheduled_ = false;
    // Bulk is only what was waiting when the turn began: what this turn's
    // output leaves over, and a connection that asks again, go to the back
    // for the next turn.
    size_t bulkWaiting = bulk_.size();
    flushSoonOutput();
    // Input that waits (a message, a heartbeat, a login) ends the turn's
    // news and series early: it is read next, and they go on after it.
    auto stopHere = [this](std::chrono::steady_clock::time_point limit) {
        return std::chrono::steady_clock::now() > limit || inputWaiting();
    };
    const auto deadline = std::chrono::steady_clock::now() + laterBudget_;
    for (int n = 0; n < LaterPerTurn && !later_.empty(); ++n) {
        if (n > 0 && n % LaterBatch == 0 && stopHere(deadline))
            break;
        const quint64 token = later_.front();
        later_.pop_front();
        const auto it = clients_.constFind(token);
        if (it != clients_.cend())
            (*it)->flushLaterOutput();
    }
    const auto bulkDeadline = std::chrono::steady_clock::now() + bulkBudget_;
    for (; bulkWaiting > 0 && !bulk_.empty(); --bulkWaiting) {
        const quint64 token = bulk_.front();
        bulk_.pop_front();
        const auto it = clients_.constFind(token);
        if (it != clients_.cend())
            (*it)->flushOutput();
        if (stopHere(bulkDeadline))
            break;
    }
    if (!later_.empty() || !bulk_.empty())
        schedule(); // the rest after the sockets have had their turn
    if (afterTurn_)
        afterTurn_();
}

bool Poller::inputWaiting() const
{
    // Level-triggered: looking takes nothing away from the next dispatch.
    epoll_event events[EventsPerPeek];
    const int n = ::epoll_wait(epfd_, events, EventsPerPeek, 0);
    for (int i = 0; i < n; ++i) {
        if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))
            return true;
    }
    return false;
}

void Poller::flushSoonOutput()
{
    // Flushing may queue more (a long series goes on as it drains).
    const QList<quint64> tokens = std::exchange(toFlush_, {});
    for (const quint64 token : tokens) {
        const auto it = clients_.constFind(token);
        if (it != clients_.cend())
            (*it)->flushOutput();
    }
}

void Poller::dispatch()
{
    epoll_event events[EventsPerWait];
    int handled = 0;
    for (int round = 0; round < WaitsPerTurn; ++round) {
        const int n = ::epoll_wait(epfd_, events, EventsPerWait, 0);
        if (n <= 0)
            break;
        handled += n;
        for (int i = 0; i < n; ++i) {
            // Looked up each time: handling one event may end another
            // connection of the same batch.
            const auto it = clients_.constFind(events[i].data.u64);
            if (it != clients_.cend())
                (*it)->pollEvent(events[i].events);
        }
        if (n < EventsPerWait)
            break;
    }
    if (handled == 0)
        return;
    for (const std::function<void()> &fn : std::as_const(afterInput_))
        fn();
    flushSoonOutput();
    if (afterTurn_)
        afterTurn_();
}

} // namespace tavik::server::net
