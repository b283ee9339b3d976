#include "connection.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

namespace tavik::server::net {

namespace {

// Reads per readiness event; a fast sender cannot keep the loop to itself.
constexpr int ReadsPerEvent = 4;
// Buffers handed to one writev().
constexpr int SlicesPerWrite = 64;
// Rounds of "flush, let the owner add more" in one flushOutput().
constexpr int RefillRounds = 8;

} // namespace

Connection::Connection(Poller &poller, int fd, Events &events) : poller_(poller), events_(events), fd_(fd)
{
    const int flags = ::fcntl(fd_, F_GETFL);
    ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(fd_, reinterpret_cast<sockaddr *>(&peer), &len) == 0) {
        peerAddress_.setAddress(reinterpret_cast<const sockaddr *>(&peer));
        if (peer.ss_family == AF_INET)
            peerPort_ = ntohs(reinterpret_cast<const sockaddr_in &>(peer).sin_port);
        else if (peer.ss_family == AF_INET6)
            peerPort_ = ntohs(reinterpret_cast<const sockaddr_in6 &>(peer).sin6_port);
    }
    token_ = poller_.add(fd_, this, false);
    if (token_ == 0)
        broken_ = true; // never watched: the owner sees write failures and drops it
}

Connection::~Connection()
{
    abort();
}

void Connection::abort()
{
    if (fd_ < 0)
        return;
    poller_.remove(fd_, token_);
    ::close(fd_);
    fd_ = -1;
    queue_.clear();
    pending_ = 0;
}

void Connection::write(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    queue(Slice{bytes, {}, bytes.constData(), bytes.constData() + bytes.size()});
}

void Connection::write(QByteArrayView bytes, std::shared_ptr<const void> owner)
{
    if (bytes.isEmpty())
        return;
    queue(Slice{{}, std::move(owner), bytes.data(), bytes.data() + bytes.size()});
}

void Connection::queue(Slice slice)
{
    if (fd_ < 0 || closing_ || broken_)
        return;
    pending_ += slice.end - slice.at;
    queue_.append(std::move(slice));
    // With the kernel full (watchingWrite_) the poller's output event
    // flushes; otherwise the end of this turn does.
    if (flushAsked_ || watchingWrite_)
        return;
    flushAsked_ = true;
    poller_.flushSoon(token_);
}

void Connection::askForTurn()
{
    if (fd_ < 0 || closing_ || broken_ || laterAsked_)
        return;
    laterAsked_ = true;
    poller_.flushLater(token_);
}

void Connection::flushLaterOutput()
{
    laterAsked_ = false;
    if (fd_ < 0 || broken_)
        return;
    // What the owner writes now goes out in this call, not in a turn of
    // its own.
    const bool asked = std::exchange(flushAsked_, true);
    events_.turnCame();
    flushAsked_ = asked;
    if (!asked && !queue_.isEmpty())
        flushOutput();
}

void Connection::flushOutput()
{
    flushAsked_ = true; // what the owner writes meanwhile goes out here
    for (int round = 0; round < RefillRounds && fd_ >= 0 && !broken_; ++round) {
        flushQueue();
        if (fd_ < 0 || broken_ || !queue_.isEmpty())
            break; // the kernel is full: the output event goes on
        // Everything went: the owner may have more (a long series).
        events_.wrote();
        if (queue_.isEmpty())
            break;
    }
    flushAsked_ = false;
    if (fd_ >= 0 && !broken_ && !queue_.isEmpty() && !watchingWrite_) {
        // More was added in the last round: a coming turn takes it, within
        // the bulk budget, so that one long series does not hold up
        // everybody else.
        flushAsked_ = true;
        poller_.flushBulk(token_);
    }
}

void Connection::closeAfterFlush()
{
    if (fd_ < 0 || closing_)
        return;
    closing_ = true;
    if (queue_.isEmpty() && !shutDown_) {
        shutDown_ = true;
        ::shutdown(fd_, SHUT_WR);
    }
}

void Connection::flushQueue()
{
    while (!queue_.isEmpty()) {
        iovec iov[SlicesPerWrite];
        int count = 0;
        for (const Slice &s : std::as_const(queue_)) {
            if (count == SlicesPerWrite)
                break;
            iov[count].iov_base = const_cast<char *>(s.at);
            iov[count].iov_len = size_t(s.end - s.at);
            ++count;
        }
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = size_t(count);
        ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                break;
            return fail();
        }
        pending_ -= n;
        bool partly = false;
        while (n > 0) {
            Slice &front = queue_.first();
            const qsizetype left = front.end - front.at;
            if (n < left) {
                front.at += n;
                partly = true;
                break;
            }
            n -= left;
            queue_.removeFirst();
        }
        if (partly)
            break; // the kernel took part of a buffer: it is full for now
    }
    if (queue_.isEmpty()) {
        queue_ = {}; // let go of the list's block too
        if (closing_ && !shutDown_) {
            shutDown_ = true;
            ::shutdown(fd_, SHUT_WR);
        }
    }
    updateInterest();
}

void Connection::updateInterest()
{
    const bool want = !queue_.isEmpty() && !broken_;
    if (want != watchingWrite_ && fd_ >= 0) {
        watchingWrite_ = want;
        poller_.setWantWrite(fd_, token_, want);
    }
}

void Connection::fail()
{
    // Reported from the poller's next turn (the socket is in error or shut
    // down), never from inside write(): writes happen in loops over many
    // connections that must not see one of them vanish midway.
    broken_ = true;
    queue_ = {};
    pending_ = 0;
    updateInterest();
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

void Connection::readAvailable()
{
    char *buffer = poller_.readBuffer();
    for (int i = 0; i < ReadsPerEvent && fd_ >= 0; ++i) {
        const ssize_t n = ::recv(fd_, buffer, size_t(Poller::ReadBufferSize), 0);
        if (n > 0) {
            if (!closing_ && !broken_)
                events_.received(QByteArrayView(buffer, n));
            if (n < Poller::ReadBufferSize)
                return;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        // End of stream or an error.
        abort();
        events_.closed();
        return;
    }
}

void Connection::pollEvent(quint32 events)
{
    if (fd_ < 0)
        return;
    if (events & EPOLLOUT) {
        flushOutput();
        if (fd_ < 0)
            return;
    }
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))
        readAvailable();
}

} // namespace tavik::server::net
