// A client that never reads, beside one that works: the worker floods the
// server with presence changes (each one owed to the reader too) until the
// reader's unsent output passes the cap and it is dropped. Measured per run:
//   drop      from the first burst to the reader being dropped;
//   during    the longest heartbeat round trip of the worker meanwhile;
//   after     the worker's heartbeat round trip right after the drop.
// Goal: the worker is answered within 2 s all the time (during and after).
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVIK_BENCH=ON -DBUILD_TESTING=OFF
//   cmake --build build-bench --target bench_slowreader && build-bench/bench/server/bench_slowreader [runs]
#include "server/admin/admin.h"
#include "server/server.h"
#include "server/storage/storage.h"

#include "protocol/packetreader.h"
#include "protocol/protocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace tavik;

namespace {

const QString Password = QStringLiteral("bench-pw-1");
constexpr int TimeoutMs = 30000;

// Pumps the event loop until done() or the deadline.
template <typename Done>
bool pumpUntil(Done done, int timeoutMs = TimeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

class Client
{
public:
    bool logIn(quint16 port, const QString &name)
    {
        socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket_.waitForConnected(TimeoutMs))
            return false;
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { read(); });
        TCBLogin l;
        l.LoginName = name;
        l.Password = Password;
        l.State = QStringLiteral("联机");
        l.Version = Ver;
        socket_.write(packet(skLogin, l));
        return pumpUntil([this] { return loggedIn_; });
    }
    void stopReading()
    {
        reading_ = false;
        socket_.setReadBufferSize(1);
    }
    void send(const QByteArray &bytes)
    {
        socket_.write(bytes);
        socket_.flush();
    }
    // Microseconds until a heartbeat sent now is answered; nothing on time-out.
    std::optional<qint64> heartbeat()
    {
        const int before = beats_;
        QElapsedTimer t;
        t.start();
        send(packet(skOnlineCheck, TCBOnLineCheck{}));
        if (!pumpUntil([&] { return beats_ > before; }))
            return std::nullopt;
        return t.nsecsElapsed() / 1000;
    }

private:
    void read()
    {
        if (!reading_)
            return;
        reader_.append(socket_.readAll());
        while (const auto item = reader_.next()) {
            if (item->type != PacketReader::Item::Packet)
                continue;
            if (item->kind == skOnlineCheck) {
                ++beats_;
            } else if (item->kind == skSendEmployee) {
                TCBSendEmployee e;
                decode(item->record, e);
                loggedIn_ = loggedIn_ || e.Current == e.Count;
            }
        }
    }

    QTcpSocket socket_;
    PacketReader reader_{Direction::FromServer};
    bool reading_ = true;
    bool loggedIn_ = false;
    int beats_ = 0;
};

struct Run
{
    qint64 dropMs = -1;
    qint64 duringUs = 0;
    qint64 afterUs = -1;
    int rounds = 0;
};

std::optional<Run> runOnce()
{
    QTemporaryDir dir;
    server::ServerConfig config;
    config.listenAddress = QHostAddress(QHostAddress::LocalHost);
    config.listenPort = 0;
    config.database.path = dir.filePath(QStringLiteral("bench.db"));
    config.pbkdf2Iterations = 1000;
    config.outputCapBytes = 64 * 1024;
    server::Storage storage(config.database);
    QString text;
    QTextStream out(&text);
    if (!storage.open().isEmpty() ||
        !server::admin::initDemo(storage, Password, config.pbkdf2Iterations, out).isEmpty())
        return std::nullopt;
    server::Server server(config, storage);
    if (!server.start().isEmpty())
        return std::nullopt;

    Client slow, fast;
    if (!slow.logIn(server.port(), QStringLiteral("lina")) ||
        !fast.logIn(server.port(), QStringLiteral("zhangwei")))
        return std::nullopt;
    slow.stopReading();
    const qint32 slowId = server.directory().accountByLogin(QStringLiteral("lina"))->id;

    QByteArray burst;
    for (int i = 0; i < 2000; ++i) {
        TCBStateChanged s;
        s.State = QStringLiteral("状态%1").arg(i);
        burst += packet(skStateChanged, s);
    }
    Run r;
    QElapsedTimer t;
    t.start();
    while (server.sessionOf(slowId) && r.rounds < 200) {
        fast.send(burst);
        const auto rtt = fast.heartbeat();
        if (!rtt)
            return std::nullopt;
        r.duringUs = std::max(r.duringUs, *rtt);
        ++r.rounds;
    }
    if (server.sessionOf(slowId))
        return std::nullopt;
    r.dropMs = t.elapsed();
    const auto after = fast.heartbeat();
    if (!after)
        return std::nullopt;
    r.afterUs = *after;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::vector<Run> all;
    for (int i = 0; i < runs; ++i) {
        const auto r = runOnce();
        if (!r) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 1;
        }
        std::printf(
            "run %d: dropped after %d rounds in %lld ms; heartbeat during %.1f ms at most, after %.1f ms\n",
            i + 1, r->rounds, r->dropMs, r->duringUs / 1000.0, r->afterUs / 1000.0);
        all.push_back(*r);
    }
    auto median = [&](qint64 Run::*field) {
        std::vector<qint64> v;
        for (const Run &r : all)
            v.push_back(r.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    qint64 worst = 0;
    for (const Run &r : all)
        worst = std::max({worst, r.duringUs, r.afterUs});
    std::printf(
        "median of %d: drop %lld ms, heartbeat during %.1f ms, after %.1f ms; worst heartbeat %.1f ms "
        "(goal: <= 2000 ms)\n",
        runs, median(&Run::dropMs), median(&Run::duringUs) / 1000.0, median(&Run::afterUs) / 1000.0,
        worst / 1000.0);
    return worst <= 2'000'000 ? 0 : 2;
}
