// tavik-load: a load generator of our own for tavik-server. Speaks the
// protocol over loopback from its own process with epoll and non-blocking
// sockets, so that what it measures is the server, not a client toolkit.
//
//   tavik-load --port P --mode idle   --clients N [--hold S] [--heartbeat S] [--server-pid PID]
//   tavik-load --port P --mode fanout --clients N [--rounds R] [--storm M] [--server-pid PID]
//   tavik-load --port P --mode storm  --clients N [--server-pid PID]
// storm: N first logins at once (every password checked in full), then all
// N connections cut and the same N back at once (a reconnect storm).
// fanout --storm M: M more accounts log in at once while the rounds run.
//   tavik-load --port P --mode login  [--rounds R]
// Accounts are u<first>..u<first+N-1> (fanout uses u<first+N> as the sender),
// all with --password (default "bench"), as tavik-bench-populate makes them.
#include "protocol/protocol.h"
#include "recordreader.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace tavik;

namespace {

using Clock = std::chrono::steady_clock;

double nowMs()
{
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

struct Conn
{
    int fd = -1;
    int user = 0;
    enum State { Idle, Connecting, LoggingIn, Ready, Failed } state = Idle;
    bench::RecordReader reader; // keeps a record cut in two for the next read
    double started = 0;
    double loggedInAt = 0;
    int heartbeatAnswers = 0;
    qint32 id = 0;    // own employee id, learnt from the directory
    double gotAt = 0; // fan-out: when the awaited state change arrived
    double nextHeartbeat = 0;
};

struct Options
{
    int port = 8000;
    std::string mode = "login";
    int clients = 1;
    int first = 0;
    std::string password = "bench";
    int serverPid = 0;
    int hold = 50;
    int heartbeat = 40;
    int rounds = 100;
    int wave = 200;
    int storm = 0;
};

int epfd = -1;
std::vector<Conn> conns;
std::vector<char> readBuffer(1 << 18);
std::string awaitedState;
qint32 awaitedId = -1;
int awaitedLeft = 0;

long procStatusKb(int pid, const char *key)
{
    if (pid <= 0)
        return -1;
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    }
    return -1;
}

void fail(Conn &c)
{
    if (c.state == Conn::Failed)
        return;
    c.state = Conn::Failed;
    if (c.fd >= 0) {
        epoll_ctl(epfd, EPOLL_CTL_DEL, c.fd, nullptr);
        close(c.fd);
        c.fd = -1;
    }
}

void sendAll(Conn &c, const QByteArray &bytes)
{
    const ssize_t n = ::send(c.fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    if (n != bytes.size()) // small packets on loopback: all or an error
        fail(c);
}

void startConnect(Conn &c, int port)
{
    c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int one = 1;
    setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    c.started = nowMs();
    c.state = Conn::Connecting;
    const int r = ::connect(c.fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    if (r != 0 && errno != EINPROGRESS)
        return fail(c);
    epoll_event ev{};
    ev.events = EPOLLOUT | EPOLLIN;
    ev.data.u32 = quint32(&c - conns.data());
    epoll_ctl(epfd, EPOLL_CTL_ADD, c.fd, &ev);
}

void sendLogin(Conn &c, const Options &o)
{
    TCBLogin l;
    l.LoginName = QString::fromLatin1("u%1").arg(c.user);
    l.Password = QString::fromStdString(o.password);
    l.State = QStringLiteral("联机");
    l.LocalIP = QStringLiteral("127.0.0.1");
    l.Version = Ver;
    sendAll(c, packet(skLogin, l));
    c.state = Conn::LoggingIn;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u32 = quint32(&c - conns.data());
    epoll_ctl(epfd, EPOLL_CTL_MOD, c.fd, &ev);
}

void handle(Conn &c, quint8 kind, const char *rec)
{
    switch (kind) {
    case skLoginResult:
        if (rec[1] == 0) {
            static int shown = 0;
            if (shown++ < 3)
                std::fprintf(stderr, "login of u%d refused: %s\n", c.user,
                             qPrintable(decode<TCBLoginResult>(rec).Result));
            fail(c);
        }
        break;
    case skSendEmployee: {
        const auto current = codec::load<qint32>(rec);
        const auto count = codec::load<qint32>(rec + 4);
        const char *e = rec + 8;
        const int nameLen = quint8(e[16]);
        const std::string login(e + 17, size_t(std::min(nameLen, 20)));
        if (login == "u" + std::to_string(c.user))
            c.id = codec::load<qint32>(e);
        if (current == count && c.state == Conn::LoggingIn) {
            c.state = Conn::Ready;
            c.loggedInAt = nowMs();
        }
        break;
    }
    case skStateChanged: {
        const auto id = codec::load<qint32>(rec);
        const int len = std::min(int(quint8(rec[4])), 20);
        if (id == awaitedId && c.gotAt == 0 && std::string(rec + 5, size_t(len)) == awaitedState) {
            c.gotAt = nowMs();
            --awaitedLeft;
        }
        break;
    }
    case skOnlineCheck:
        ++c.heartbeatAnswers;
        break;
    default:
        break;
    }
}

void onReadable(Conn &c)
{
    for (;;) {
        const ssize_t n = ::recv(c.fd, readBuffer.data(), readBuffer.size(), 0);
        if (n == 0)
            return fail(c);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                fail(c);
            return;
        }
        if (!c.reader.feed(readBuffer.data(), size_t(n), [&c](quint8 kind, const char *body) {
                handle(c, kind, body);
                return c.state != Conn::Failed;
            }))
            return;
        if (size_t(n) < readBuffer.size())
            return;
    }
}

void onEvent(const epoll_event &ev, const Options &o)
{
    Conn &c = conns[ev.data.u32];
    if (c.state == Conn::Failed)
        return;
    if (c.state == Conn::Connecting) {
        int err = 0;
        socklen_t l = sizeof err;
        getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &l);
        if (err != 0 || (ev.events & (EPOLLERR | EPOLLHUP)))
            return fail(c);
        sendLogin(c, o);
        return;
    }
    if (ev.events & (EPOLLIN | EPOLLERR | EPOLLHUP))
        onReadable(c);
}

// Every logged-in client heartbeats as the real one does, or the server
// would close it as silent during a long run.
bool autoHeartbeat = true;

void heartbeats(const Options &o)
{
    static double lastScan = 0;
    const double now = nowMs();
    if (!autoHeartbeat || now - lastScan < 500)
        return;
    lastScan = now;
    for (Conn &c : conns) {
        if (c.state != Conn::Ready)
            continue;
        if (c.nextHeartbeat == 0) {
            c.nextHeartbeat = c.loggedInAt + o.heartbeat * 1000.0;
        } else if (c.nextHeartbeat <= now) {
            TCBOnLineCheck h;
            h.Seq = c.id;
            sendAll(c, packet(skOnlineCheck, h));
            c.nextHeartbeat += o.heartbeat * 1000.0;
        }
    }
}

void poll(const Options &o, int timeoutMs)
{
    heartbeats(o);
    epoll_event events[512];
    const int n = epoll_wait(epfd, events, 512, timeoutMs);
    for (int i = 0; i < n; ++i)
        onEvent(events[i], o);
}

// Logs in conns[from..to) with at most `wave` logins in flight; returns the
// time from the first connect to the last directory record.
double loginAll(const Options &o, size_t from, size_t to, int wave)
{
    const double t0 = nowMs();
    size_t next = from;
    for (;;) {
        size_t inFlight = 0, done = 0, failed = 0;
        for (size_t i = from; i < next; ++i) {
            if (conns[i].state == Conn::Ready)
                ++done;
            else if (conns[i].state == Conn::Failed)
                ++failed;
            else
                ++inFlight;
        }
        if (done + failed == to - from)
            break;
        while (next < to && inFlight < size_t(wave)) {
            startConnect(conns[next++], o.port);
            ++inFlight;
        }
        poll(o, 50);
        if (nowMs() - t0 > 1800000) {
            std::fprintf(stderr, "logins did not finish in 30 minutes\n");
            break;
        }
    }
    size_t failed = 0;
    for (size_t i = from; i < to; ++i)
        failed += conns[i].state != Conn::Ready;
    if (failed)
        std::fprintf(stderr, "%zu logins failed\n", failed);
    double last = t0;
    for (size_t i = from; i < to; ++i)
        last = std::max(last, conns[i].loggedInAt);
    return last - t0;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p / 100.0 * double(v.size())));
    return v[i];
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--port")
            o.port = std::stoi(v);
        else if (k == "--mode")
            o.mode = v;
        else if (k == "--clients")
            o.clients = std::stoi(v);
        else if (k == "--first")
            o.first = std::stoi(v);
        else if (k == "--password")
            o.password = v;
        else if (k == "--server-pid")
            o.serverPid = std::stoi(v);
        else if (k == "--hold")
            o.hold = std::stoi(v);
        else if (k == "--heartbeat")
            o.heartbeat = std::stoi(v);
        else if (k == "--rounds")
            o.rounds = std::stoi(v);
        else if (k == "--wave")
            o.wave = std::stoi(v);
        else if (k == "--storm")
            o.storm = std::stoi(v);
        else {
            std::fprintf(stderr, "unknown option %s\n", k.c_str());
            return 2;
        }
    }
    epfd = epoll_create1(0);
    const int n = o.mode == "login" ? 1 : o.clients;
    conns.resize(size_t(n) + (o.mode == "fanout" ? 1 + size_t(o.storm) : 0));
    for (size_t i = 0; i < conns.size(); ++i)
        conns[i].user = o.first + int(i);

    if (o.mode == "idle") {
        const long before = procStatusKb(o.serverPid, "VmRSS:");
        // Clients logged in early heartbeat while the others log in, as
        // real ones do: the logins may take longer than the idle limit.
        const double t = loginAll(o, 0, conns.size(), o.wave);
        autoHeartbeat = false; // the hold spreads its own
        for (auto &c : conns)
            c.heartbeatAnswers = 0; // count the hold's own answers only
        const long loggedIn = procStatusKb(o.serverPid, "VmRSS:");
        std::printf("idle: %d clients logged in in %.1f s; server RSS %ld kB before, %ld kB after\n", n,
                    t / 1000, before, loggedIn);
        // Heartbeats spread evenly over each interval, as real clients drift.
        const double start = nowMs();
        std::vector<double> due(conns.size());
        for (size_t i = 0; i < conns.size(); ++i)
            due[i] = start + o.heartbeat * 1000.0 * double(i) / double(conns.size());
        int sent = 0;
        while (nowMs() - start < o.hold * 1000.0) {
            const double now = nowMs();
            for (size_t i = 0; i < conns.size(); ++i) {
                if (conns[i].state == Conn::Ready && due[i] <= now) {
                    TCBOnLineCheck h;
                    h.Seq = conns[i].id;
                    sendAll(conns[i], packet(skOnlineCheck, h));
                    due[i] += o.heartbeat * 1000.0;
                    ++sent;
                }
            }
            poll(o, 20);
        }
        int answers = 0, alive = 0;
        for (auto &c : conns) {
            answers += c.heartbeatAnswers;
            alive += c.state == Conn::Ready;
        }
        const long after = procStatusKb(o.serverPid, "VmRSS:");
        std::printf("idle: held %d s, %d heartbeats sent, %d answered, %d clients still connected\n", o.hold,
                    sent, answers, alive);
        if (before > 0)
            std::printf(
                "idle: server RSS %ld kB with %d clients: %.1f KiB per connection (RSS growth / clients)\n",
                after, alive, double(after - before) / std::max(alive, 1));
    } else if (o.mode == "fanout") {
        const size_t receivers = size_t(n);
        loginAll(o, 0, receivers + 1, o.wave);
        // The storm: every one of them connects now and logs in while the
        // rounds run; the rounds do not wait for it.
        size_t stormDone = 0;
        const double stormStart = nowMs();
        double stormEnd = 0;
        for (size_t i = receivers + 1; i < conns.size(); ++i)
            startConnect(conns[i], o.port);
        Conn &sender = conns[receivers];
        if (sender.state != Conn::Ready || sender.id == 0) {
            std::fprintf(stderr, "the sender did not log in\n");
            return 1;
        }
        std::vector<double> lastByte, each;
        for (int r = 0; r < o.rounds; ++r) {
            // Drain anything left, then one change of the sender's state.
            poll(o, 0);
            awaitedState = "r" + std::to_string(r);
            awaitedId = sender.id;
            awaitedLeft = 0;
            for (size_t i = 0; i < receivers; ++i) {
                conns[i].gotAt = 0;
                awaitedLeft += conns[i].state == Conn::Ready;
            }
            sender.gotAt = 1; // the sender's own echo is not counted
            TCBStateChanged s;
            s.ID = sender.id;
            s.State = QString::fromStdString(awaitedState);
            const double t0 = nowMs();
            sendAll(sender, packet(skStateChanged, s));
            while (awaitedLeft > 0 && nowMs() - t0 < 10'000)
                poll(o, 10);
            double last = 0;
            for (size_t i = 0; i < receivers; ++i) {
                if (conns[i].gotAt > 0) {
                    each.push_back(conns[i].gotAt - t0);
                    last = std::max(last, conns[i].gotAt - t0);
                }
            }
            if (awaitedLeft > 0)
                std::fprintf(stderr, "round %d: %d receivers missed the change\n", r, awaitedLeft);
            lastByte.push_back(last);
            const double pause = nowMs();
            while (nowMs() - pause < 50)
                poll(o, 10);
            if (o.storm > 0 && stormEnd == 0) {
                stormDone = 0;
                for (size_t i = receivers + 1; i < conns.size(); ++i)
                    stormDone += conns[i].state == Conn::Ready || conns[i].state == Conn::Failed;
                if (stormDone == size_t(o.storm))
                    stormEnd = nowMs();
            }
        }
        std::printf("fanout: %zu receivers, %d rounds: last receiver p50 %.1f ms, p99 %.1f ms, max %.1f ms; "
                    "each delivery p50 %.1f ms, p99 %.1f ms\n",
                    receivers, o.rounds, percentile(lastByte, 50), percentile(lastByte, 99),
                    percentile(lastByte, 100), percentile(each, 50), percentile(each, 99));
        if (o.storm > 0) {
            size_t ok = 0;
            for (size_t i = receivers + 1; i < conns.size(); ++i)
                ok += conns[i].state == Conn::Ready;
            if (stormEnd > 0)
                std::printf("fanout: during a storm of %d logins, %zu logged in, the storm took %.1f s\n",
                            o.storm, ok, (stormEnd - stormStart) / 1000);
            else
                std::printf("fanout: the rounds ended before the storm of %d logins (%zu logged in so far)\n",
                            o.storm, ok);
        }
    } else if (o.mode == "storm") {
        // First logins: every password is checked in full.
        const double cold = loginAll(o, 0, conns.size(), int(conns.size()));
        int ok = 0;
        for (auto &c : conns)
            ok += c.state == Conn::Ready;
        std::printf("storm: first logins: %d of %d clients logged in with the whole directory in %.1f s "
                    "(%.0f logins a second)\n",
                    ok, n, cold / 1000, ok / std::max(cold / 1000, 0.001));
        // A network blip: every connection cut, and all of them back at once.
        for (auto &c : conns) {
            if (c.fd >= 0) {
                epoll_ctl(epfd, EPOLL_CTL_DEL, c.fd, nullptr);
                close(c.fd);
            }
            const int user = c.user;
            c = Conn{};
            c.user = user;
        }
        // The server must see them gone before they come back (same accounts).
        const double pause = nowMs();
        while (nowMs() - pause < 3000)
            poll(o, 50);
        const double warm = loginAll(o, 0, conns.size(), int(conns.size()));
        ok = 0;
        for (auto &c : conns)
            ok += c.state == Conn::Ready;
        std::printf("storm: reconnect: %d of %d clients logged in with the whole directory in %.1f s; server "
                    "peak RSS %ld kB\n",
                    ok, n, warm / 1000, procStatusKb(o.serverPid, "VmHWM:"));
    } else if (o.mode == "login") {
        std::vector<double> times;
        for (int r = 0; r < o.rounds; ++r) {
            conns[0] = Conn{};
            conns[0].user = o.first;
            times.push_back(loginAll(o, 0, 1, 1));
            if (conns[0].fd >= 0) {
                epoll_ctl(epfd, EPOLL_CTL_DEL, conns[0].fd, nullptr);
                close(conns[0].fd);
            }
            // Let the server see the close before the next login of the same user.
            const double pause = nowMs();
            while (nowMs() - pause < 100)
                poll(o, 10);
        }
        std::printf(
            "login: %d logins one after another: to the last directory record p50 %.1f ms, min %.1f ms, "
            "max %.1f ms\n",
            o.rounds, percentile(times, 50), percentile(times, 0), percentile(times, 100));
    } else {
        std::fprintf(stderr, "unknown mode %s\n", o.mode.c_str());
        return 2;
    }
    return 0;
}
