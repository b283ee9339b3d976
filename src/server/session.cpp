#include "session.h"

#include "server.h"

#include "protocol/protocol.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSession, "tavik.server.session")

namespace tavik::server {

namespace {

// Keeps this much unsent at most while producing a long series: the client's
// reading pace sets the speed, the server's memory stays flat.
constexpr qint64 LowWater = 48 * 1024;
// Packets per write while streaming a series.
constexpr int SeriesChunk = 32;

} // namespace

struct Session::Series
{
    QList<QByteArray> packets;
    qsizetype pos = 0;
    qint64 waiting = 0; // counted in waitingBytes_ until it starts
};

Session::Session(Server &server, net::Poller &poller, int fd, quint64 serial)
    : QObject(&server), server_(server), connection_(poller, fd, *this), serial_(serial)
{
    connectedAtMs_ = lastActivityMs_ = server_.nowMs();
}

Session::~Session() = default;

bool Session::requireLogin()
{
    if (loggedIn())
        return true;
    drop("packet before login");
    return false;
}

QString Session::peerAddress() const
{
    const QHostAddress &a = connection_.peerAddress();
    bool isV4 = false;
    const quint32 v4 = a.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : a.toString();
}

quint16 Session::peerPort() const
{
    return connection_.peerPort();
}

qint64 Session::unsentBytes() const
{
    return connection_.pending();
}

qint64 Session::owedBytes() const
{
    return connection_.pending() + waitingBytes_;
}

void Session::sendSeries(QList<QByteArray> packets)
{
    if (packets.isEmpty() || phase_ == Phase::Closing)
        return;
    auto series = std::make_shared<Series>();
    // The lists of a login are the user's own and sent once; answers to
    // requests are what a client can ask for again and again.
    if (phase_ == Phase::Ready) {
        qint64 bytes = 0;
        for (const QByteArray &p : std::as_const(packets))
            bytes += p.size();
        // One that starts at once is bounded by the low-water mark; one that
        // waits counts in full.
        const bool startsNow = producers_.isEmpty() && hasRoom();
        if (!startsNow && owedBytes() + bytes > server_.config().outputCapBytes)
            return drop("client does not read: waiting answers passed the output cap");
        series->waiting = bytes;
        waitingBytes_ += bytes;
    }
    series->packets = std::move(packets);
    enqueue([series](Session &s) { return s.streamSeries(*series); });
}

bool Session::streamSeries(Series &series)
{
    // Streaming now: the socket's low-water mark bounds it from here on.
    waitingBytes_ -= std::exchange(series.waiting, 0);
    const qsizetype n = series.packets.size();
    while (series.pos < n && hasRoom()) {
        QByteArray chunk;
        for (int i = 0; i < SeriesChunk && series.pos < n; ++i)
            chunk += series.packets.at(series.pos++);
        write(chunk);
    }
    return series.pos >= n;
}

bool Session::hasRoom() const
{
    return phase_ != Phase::Closing && connection_.pending() < LowWater;
}

void Session::write(const QByteArray &bytes)
{
    if (phase_ == Phase::Ready)
        catchUp(server_.news().end()); // the news that came before it first
    if (phase_ == Phase::Closing || ended_)
        return;
    connection_.write(bytes);
    withinCap();
}

bool Session::withinCap()
{
    if (connection_.pending() <= server_.config().outputCapBytes)
        return true;
    drop("client does not read: output cap passed");
    return false;
}

void Session::post(const QByteArray &packets)
{
    if (phase_ == Phase::Ready) {
        write(packets);
        return;
    }
    if (phase_ != Phase::LoggingIn)
        return; // nothing goes to a connection that is not logged in
    catchUp(server_.news().end());
    if (phase_ != Phase::LoggingIn)
        return;
    held_.append(packets);
    if (held_.size() > server_.config().outputCapBytes)
        drop("client does not read: held output passed the cap");
}

void Session::followNews(net::Journal::Place place)
{
    news_ = std::move(place);
}

void Session::newsArrived()
{
    if (news_.isSet() && (phase_ == Phase::Ready || phase_ == Phase::LoggingIn))
        connection_.askForTurn();
}

void Session::skipNewsFrom(qint64 from)
{
    if (!news_.isSet())
        return;
    catchUp(from);
    if (phase_ == Phase::Ready || phase_ == Phase::LoggingIn)
        news_ = server_.news().here();
}

void Session::turnCame()
{
    if (phase_ == Phase::Ready)
        return catchUp(server_.news().end());
    // Held until the login's own lists have gone out, and bounded like
    // everything held.
    if (phase_ == Phase::LoggingIn &&
        server_.news().behind(news_) + held_.size() > server_.config().outputCapBytes)
        drop("client does not read: held output passed the cap");
}

void Session::catchUp(qint64 until)
{
    const net::Journal &news = server_.news();
    if (!news_.isSet() || news.behind(news_) == 0)
        return;
    if (phase_ == Phase::Ready) {
        news.take(news_, until, [this](QByteArrayView bytes, std::shared_ptr<const void> owner) {
            connection_.write(bytes, std::move(owner));
        });
        withinCap();
    } else if (phase_ == Phase::LoggingIn) {
        news.take(news_, until,
                  [this](QByteArrayView bytes, const std::shared_ptr<const void> &) { held_.append(bytes); });
        if (held_.size() > server_.config().outputCapBytes)
            drop("client does not read: held output passed the cap");
    }
}

void Session::stream(const QByteArray &packets)
{
    write(packets);
}

void Session::enqueue(Producer producer)
{
    producers_.push_back(std::move(producer));
    pump();
}

void Session::pump()
{
    while (!producers_.isEmpty() && hasRoom()) {
        // Taken out while it runs: it may enqueue more, or close the session.
        Producer current = producers_.takeFirst();
        if (!current(*this)) {
            if (phase_ != Phase::Closing)
                producers_.prepend(std::move(current));
            break;
        }
    }
    if (producers_.isEmpty())
        producers_ = {}; // an idle connection keeps no block
}

void Session::drop(const char *reason)
{
    if (phase_ == Phase::Closing)
        return;
    qCDebug(lcSession) << "closing connection" << serial_ << "from" << peerAddress() << ":" << reason;
    phase_ = Phase::Closing;
    producers_ = {};
    waitingBytes_ = 0;
    held_ = {};
    news_ = {};
    connection_.abort();
    onDisconnected();
}

void Session::abort()
{
    connection_.abort();
    onDisconnected();
}

void Session::closeAfterFlush()
{
    if (phase_ == Phase::Closing)
        return;
    phase_ = Phase::Closing;
    closingSinceMs_ = server_.nowMs();
    producers_ = {};
    waitingBytes_ = 0;
    held_ = {};
    news_ = {};
    connection_.closeAfterFlush();
}

void Session::setAuthenticating(const QString &typedLogin)
{
    phase_ = Phase::Authenticating;
    typedLogin_ = typedLogin;
}

void Session::acceptLogin(qint32 userId, std::shared_ptr<const DirectorySnapshot> directory)
{
    pendingCheck_.reset();
    phase_ = Phase::LoggingIn;
    userId_ = userId;
    directory_ = std::move(directory);
    directoryBlock_ = 0;
    enqueue([](Session &s) { return s.produceDirectory(); });
    // The own items of every subsystem are read in the turn the user went
    // online: what was stored before is in them, what is stored later is
    // posted and held, and nothing is in both. What they send queues behind
    // the directory.
    for (const LoginHook &hook : server_.registry().afterLogin)
        hook(*this);
    enqueue([](Session &self) {
        self.phase_ = Phase::Ready;
        self.directory_.reset();
        // What was held, in order, then the news that came after it.
        if (!self.held_.isEmpty()) {
            self.connection_.write(std::exchange(self.held_, {}));
            if (!self.withinCap())
                return true;
        }
        self.catchUp(self.server().news().end());
        return true;
    });
}

bool Session::produceDirectory()
{
    // The blocks are shared with every other login of the same moment: they
    // are queued by reference, never copied or re-encoded here.
    const QList<QByteArray> &blocks = directory_->blocks;
    while (directoryBlock_ < blocks.size() && hasRoom())
        write(blocks[directoryBlock_++]);
    return directoryBlock_ >= blocks.size();
}

void Session::wrote()
{
    pump();
}

void Session::closed()
{
    onDisconnected();
}

void Session::received(QByteArrayView data)
{
    if (phase_ == Phase::Closing)
        return;
    lastActivityMs_ = server_.nowMs();
    // Before login the stream is one login record and nothing else: any
    // other first byte, or anything while the password is checked, ends the
    // connection at once instead of waiting for a record to complete.
    if (phase_ == Phase::Authenticating && !data.isEmpty())
        return drop("packet before login");
    if (phase_ == Phase::Connected && reader_.pending() == 0 && !data.isEmpty() &&
        quint8(data.at(0)) != skLogin)
        return drop("packet before login");
    reader_.append(data);
    while (phase_ != Phase::Closing) {
        const auto item = reader_.next();
        if (!item)
            break;
        if (item->type == PacketReader::Item::Dropped) {
            // Bytes that are no kind: tolerated from a logged-in client, as
            // every reader of the protocol skips them; before login they
            // mean this is not one of our clients.
            if (!loggedIn()) {
                drop("unknown bytes before login");
                return;
            }
            continue;
        }
        // No more work for a client that does not read what it asked for.
        if (phase_ == Phase::Ready && owedBytes() > server_.config().outputCapBytes)
            return drop("client does not read: output cap passed");
        ++packetsIn_;
        server_.registry().handlers.dispatch(*this, item->kind, item->record);
    }
}

void Session::onDisconnected()
{
    if (ended_)
        return;
    ended_ = true;
    phase_ = Phase::Closing;
    if (pendingCheck_)
        pendingCheck_->store(true);
    producers_ = {};
    held_ = {};
    news_ = {};
    connection_.abort();
    server_.sessionEnded(this);
    deleteLater();
}

} // namespace tavik::server
