// tavik-bench-messages: the person-to-person message path under load.
//
//   tavik-bench-messages --populate --db FILE [--employees N] [--password PW]
//       fills a fresh database with N accounts u0..u<N-1> (SendID 1)
//   tavik-bench-messages --port P [--clients N] [--rate R] [--seconds S] [--password PW] [--storm M]
//       logs N of them in over loopback, then sends R messages a second for
//       S seconds, each from a random client to another random online
//       client, and reports the time from the send to the delivery, in
//       milliseconds, twice: to the moment the record reached the
//       recipient's socket (the kernel's receive time stamp, what the server
//       took) and to the moment this program read it (that adds this
//       program's own delays, as its one core also reads the storm's
//       directories and every presence change). With
//       --storm, M more accounts (u<N>..) log in at once as the sending
//       starts. --populate --iterations K sets the password cost (1000);
//       --full-cost-from I gives it only to accounts u<I>.. (the storm's),
//       the others keep 1000, so the logins before the sending are quick.
//       Logged-in clients heartbeat every 40 s, as the real client does, or
//       the server would close them as silent during a long login phase.
//
// One process with epoll and non-blocking sockets, so that the figures are
// the server's, not a client toolkit's.
#include "server/password.h"
#include "server/storage/storage.h"

#include "protocol/protocol.h"

#include "../server/recordreader.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/errqueue.h>
#include <linux/net_tstamp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <string>
#include <sys/epoll.h>
#include <sys/resource.h>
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

// Send times and the kernel's receive stamps share the real-time clock.
double realMs(const timespec &t)
{
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double realNowMs()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return realMs(t);
}

struct Conn
{
    int fd = -1;
    int index = 0;
    enum State { Connecting, LoggingIn, Ready, Failed } state = Connecting;
    bench::RecordReader reader; // keeps a record cut in two for the next read
    std::string out;            // bytes not yet written
    bool collectDirectory = false;
    double nextHeartbeat = 0;
};

constexpr double HeartbeatMs = 40'000;

struct Load
{
    int port = 8000;
    int clients = 5000;
    int storm = 0;
    int rate = 2000;
    double seconds = 10;
    QString password = QStringLiteral("bench");

    int epfd = -1;
    std::vector<Conn> conns;
    QHash<QString, qint32> idByLogin;
    std::vector<qint32> ids; // employee id of each client
    int ready = 0;
    int failed = 0;
    std::vector<double> sentAt; // by message number, real-time clock
    // Deliveries read over 10 ms after their send, printed with TAVIK_BENCH_SLOW=1
    // to show whether slow ones come together (a stall) or spread out.
    struct Slow
    {
        double sentAt, read, atSocket;
    };
    std::vector<Slow> slow;
    std::vector<double> latency;  // send to read by this program
    std::vector<double> atSocket; // send to the kernel's receive stamp
    double arrivedAt = 0;         // receive stamp of the current read (0: none)
    long long bytesIn = 0;

    void watch(Conn &c, bool wantWrite)
    {
        epoll_event ev{};
        ev.events = EPOLLIN | (wantWrite ? EPOLLOUT : 0u);
        ev.data.u32 = uint32_t(c.index);
        epoll_ctl(epfd, EPOLL_CTL_MOD, c.fd, &ev);
    }

    void send(Conn &c, const QByteArray &bytes)
    {
        const bool idle = c.out.empty();
        c.out.append(bytes.constData(), size_t(bytes.size()));
        if (idle)
            flush(c);
    }

    void flush(Conn &c)
    {
        while (!c.out.empty()) {
            const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    watch(c, true);
                    return;
                }
                fail(c);
                return;
            }
            c.out.erase(0, size_t(n));
        }
        watch(c, false);
    }

    void fail(Conn &c)
    {
        if (c.state == Conn::Failed)
            return;
        c.state = Conn::Failed;
        ++failed;
        ::close(c.fd);
    }

    bool open(int i)
    {
        Conn &c = conns[size_t(i)];
        c.index = i;
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (c.fd < 0)
            return false;
        int one = 1;
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The kernel stamps what reaches the socket (software stamps).
        const int stamping = SOF_TIMESTAMPING_RX_SOFTWARE | SOF_TIMESTAMPING_SOFTWARE;
        setsockopt(c.fd, SOL_SOCKET, SO_TIMESTAMPING, &stamping, sizeof stamping);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLOUT;
        ev.data.u32 = uint32_t(i);
        epoll_ctl(epfd, EPOLL_CTL_ADD, c.fd, &ev);
        if (::connect(c.fd, reinterpret_cast<sockaddr *>(&a), sizeof a) < 0 && errno != EINPROGRESS)
            return false;
        TCBLogin l;
        l.LoginName = QStringLiteral("u%1").arg(i);
        l.Password = password;
        l.State = QStringLiteral("联机");
        l.LocalIP = QStringLiteral("127.0.0.1");
        l.Version = Ver;
        c.out.append(packet(skLogin, l).toStdString());
        c.collectDirectory = i == 0;
        return true;
    }

    void onPacket(Conn &c, quint8 kind, const char *record)
    {
        switch (kind) {
        case skLoginResult:
            if (!decode<TCBLoginResult>(record).IsLogin)
                fail(c);
            else {
                c.state = Conn::LoggingIn;
                // Marks the end of the login: the answer comes after the own
                // items (nothing may follow the login before its answer).
                send(c, packet(skOnlineCheck, TCBOnLineCheck{}));
            }
            break;
        case skSendEmployee:
            if (c.collectDirectory) {
                const Employee e = decode<TCBSendEmployee>(record).EmployeeData;
                idByLogin[e.LoginName] = e.ID;
            }
            break;
        case skOnlineCheck:
            if (c.state == Conn::LoggingIn) {
                c.state = Conn::Ready;
                ++ready;
            }
            break;
        case skMsg: {
            const double t = realNowMs();
            const TCBMsg m = decode<TCBMsg>(record);
            bool ok = false;
            const qsizetype n = m.Title.mid(1).toLongLong(&ok);
            if (ok && n >= 0 && size_t(n) < sentAt.size() && sentAt[size_t(n)] > 0) {
                latency.push_back(t - sentAt[size_t(n)]);
                // A read that spans several segments carries the last one's
                // stamp, so this errs late, never early.
                atSocket.push_back((arrivedAt > 0 ? arrivedAt : t) - sentAt[size_t(n)]);
                if (t - sentAt[size_t(n)] > 10)
                    slow.push_back({sentAt[size_t(n)], latency.back(), atSocket.back()});
                sentAt[size_t(n)] = 0;
            }
            // Acknowledged as the client does, or it is owed again next login.
            if (m.SendTicket != 0) {
                TCBDelMsg ack;
                ack.id = m.id;
                ack.TypeID = 1;
                send(c, packet(skDelMsg, ack));
            }
            break;
        }
        default:
            break;
        }
    }

    void onReadable(Conn &c)
    {
        static char buf[65536];
        alignas(cmsghdr) static char control[CMSG_SPACE(sizeof(scm_timestamping))];
        // One read per connection and turn: the epoll set is level-triggered,
        // so the rest comes next turn, and a connection with megabytes waiting
        // (a directory) does not hold up the reads of the others (a message).
        iovec iov{buf, sizeof buf};
        msghdr mh{};
        mh.msg_iov = &iov;
        mh.msg_iovlen = 1;
        mh.msg_control = control;
        mh.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(c.fd, &mh, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            return fail(c);
        if (n < 0)
            return;
        arrivedAt = 0;
        for (cmsghdr *cm = CMSG_FIRSTHDR(&mh); cm; cm = CMSG_NXTHDR(&mh, cm)) {
            if (cm->cmsg_level == SOL_SOCKET && cm->cmsg_type == SCM_TIMESTAMPING) {
                scm_timestamping ts{};
                std::memcpy(&ts, CMSG_DATA(cm), sizeof ts);
                arrivedAt = realMs(ts.ts[0]);
            }
        }
        bytesIn += n;
        c.reader.feed(buf, size_t(n), [&](quint8 kind, const char *body) {
            onPacket(c, kind, body);
            return c.state != Conn::Failed;
        });
    }

    void heartbeats()
    {
        static double lastScan = 0;
        const double now = nowMs();
        if (now - lastScan < 500)
            return;
        lastScan = now;
        for (Conn &c : conns) {
            if (c.state != Conn::Ready)
                continue;
            if (c.nextHeartbeat == 0) {
                c.nextHeartbeat = now + HeartbeatMs;
            } else if (c.nextHeartbeat <= now) {
                send(c, packet(skOnlineCheck, TCBOnLineCheck{}));
                c.nextHeartbeat = now + HeartbeatMs;
            }
        }
    }

    void poll(int timeoutMs)
    {
        heartbeats();
        epoll_event events[64];
        const int n = epoll_wait(epfd, events, 64, timeoutMs);
        for (int i = 0; i < n; ++i) {
            Conn &c = conns[events[i].data.u32];
            if (c.state == Conn::Failed)
                continue;
            if (events[i].events & (EPOLLERR | EPOLLHUP)) {
                fail(c);
                continue;
            }
            if (events[i].events & EPOLLOUT)
                flush(c);
            if (events[i].events & EPOLLIN)
                onReadable(c);
        }
    }

    int run()
    {
        epfd = epoll_create1(0);
        conns.resize(size_t(clients));
        const double t0 = nowMs();
        // Logins in waves, as many in flight as the server answers promptly.
        int opened = 0;
        while (ready + failed < clients) {
            while (opened < clients && opened - ready - failed < 200) {
                if (!open(opened)) {
                    std::fprintf(stderr, "cannot open connection %d: %s\n", opened, std::strerror(errno));
                    return 1;
                }
                ++opened;
            }
            poll(50);
            if (nowMs() - t0 > 600'000) {
                std::fprintf(stderr, "logins did not finish\n");
                return 1;
            }
        }
        std::printf("logged in: %d of %d in %.1f s (%.0f MB read), %d failed\n", ready, clients,
                    (nowMs() - t0) / 1000, double(bytesIn) / 1e6, failed);
        if (failed > 0)
            return 1;
        ids.resize(size_t(clients));
        for (int i = 0; i < clients; ++i) {
            const qint32 id = idByLogin.value(QStringLiteral("u%1").arg(i));
            if (id == 0) {
                std::fprintf(stderr, "u%d is not in the directory\n", i);
                return 1;
            }
            ids[size_t(i)] = id;
        }

        // The storm connects now and logs in while the messages flow.
        const double stormStart = nowMs();
        conns.resize(size_t(clients + storm));
        for (int i = clients; i < clients + storm; ++i) {
            if (!open(i)) {
                std::fprintf(stderr, "cannot open connection %d: %s\n", i, std::strerror(errno));
                return 1;
            }
        }
        const int readyBefore = ready;
        double stormEnd = 0;

        const auto total = size_t(double(rate) * seconds);
        sentAt.assign(total, 0);
        latency.reserve(total);
        atSocket.reserve(total);
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> pick(0, clients - 1);
        TCBMsg m;
        m.TypeID = 1;
        m.Content = QStringLiteral("基准测试消息");
        const double start = nowMs();
        const double startReal = realNowMs();
        timespec cpu0{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
        size_t sent = 0;
        while (sent < total) {
            const auto due = std::min(total, size_t((nowMs() - start) * rate / 1000.0) + 1);
            for (; sent < due; ++sent) {
                const int from = pick(rng);
                int to = pick(rng);
                if (to == from)
                    to = (to + 1) % clients;
                m.toObj = ids[size_t(to)];
                m.Title = QStringLiteral("m%1").arg(sent);
                sentAt[sent] = realNowMs();
                send(conns[size_t(from)], packet(skSendMsg, m));
            }
            poll(1);
            if (storm > 0 && stormEnd == 0 && ready - readyBefore + failed >= storm)
                stormEnd = nowMs();
        }
        const double sendSeconds = (nowMs() - start) / 1000;
        timespec cpu1{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
        std::printf("load generator on cpu: %.0f%%\n",
                    100.0 * (double(cpu1.tv_sec - cpu0.tv_sec) + double(cpu1.tv_nsec - cpu0.tv_nsec) / 1e9) /
                        sendSeconds);
        const double drainUntil = nowMs() + 5000;
        while (latency.size() < total && nowMs() < drainUntil)
            poll(10);

        std::sort(latency.begin(), latency.end());
        std::sort(atSocket.begin(), atSocket.end());
        if (std::getenv("TAVIK_BENCH_SLOW")) {
            std::printf("sending began at %.3f ms (real-time clock)\n", startReal);
            for (const Slow &x : slow)
                std::printf("slow: sent at %.1f ms, read after %.1f ms, at the socket after %.1f ms\n",
                            x.sentAt - startReal, x.read, x.atSocket);
        }
        auto print = [](const char *what, const std::vector<double> &v) {
            auto pct = [&](double p) {
                return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
            };
            std::printf("send to %s (ms): p50 %.2f  p90 %.2f  p99 %.2f  p99.9 %.2f  max %.2f\n", what,
                        pct(0.50), pct(0.90), pct(0.99), pct(0.999), v.empty() ? 0.0 : v.back());
        };
        std::printf("messages: %zu sent in %.2f s (%.0f/s), %zu delivered, %d connections failed\n", total,
                    sendSeconds, double(total) / sendSeconds, latency.size(), failed);
        print("the recipient's socket", atSocket);
        print("read by the generator", latency);
        if (storm > 0) {
            if (stormEnd > 0)
                std::printf("storm: %d logins during the sending, all done after %.1f s\n", storm,
                            (stormEnd - stormStart) / 1000);
            else
                std::printf("storm: %d of %d logins done while the messages were sent\n", ready - readyBefore,
                            storm);
        }
        return latency.size() == total ? 0 : 1;
    }
};

int populate(const QString &path, int employees, const QString &pw, int iterations, int fullCostFrom)
{
    server::DatabaseConfig db;
    db.path = path;
    server::Storage storage(db);
    if (const QString e = storage.open(); !e.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(e));
        return 1;
    }
    // Few iterations by default: the benchmark is about messages, not
    // password checks (a storm of logins beside them asks for the real cost).
    const QString hash = server::password::hash(pw, iterations);
    const QString cheap = iterations > 1000 ? server::password::hash(pw, 1000) : hash;
    const bool ok = storage.database().transaction([&] {
        server::DepartmentRow top;
        top.name = QStringLiteral("总部");
        const auto dept = storage.accounts().addDepartment(top);
        if (!dept)
            return false;
        for (int i = 0; i < employees; ++i) {
            server::AccountRow row;
            row.loginName = QStringLiteral("u%1").arg(i);
            row.passwordHash = i >= fullCostFrom ? hash : cheap;
            row.name = QStringLiteral("员工%1").arg(i);
            row.branchId = *dept;
            row.sendId = 1;
            row.orderSeq = i;
            if (!storage.accounts().addAccount(row))
                return false;
        }
        return storage.accounts().bumpDirectoryVersion();
    });
    std::printf("%s: %d accounts\n", ok ? "done" : "FAILED", employees);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto value = [&](const char *name, const QString &fallback) {
        const qsizetype i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    Load load;
    load.password = value("--password", load.password);
    if (args.contains(QStringLiteral("--populate"))) {
        const QString db = value("--db", QString());
        if (db.isEmpty()) {
            std::fprintf(stderr, "--populate needs --db FILE\n");
            return 2;
        }
        return populate(db, value("--employees", QStringLiteral("5000")).toInt(), load.password,
                        qMax(1000, value("--iterations", QStringLiteral("1000")).toInt()),
                        qMax(0, value("--full-cost-from", QStringLiteral("0")).toInt()));
    }
    load.port = value("--port", QStringLiteral("8000")).toInt();
    load.clients = qMax(2, value("--clients", QStringLiteral("5000")).toInt());
    load.rate = qMax(1, value("--rate", QStringLiteral("2000")).toInt());
    load.storm = qMax(0, value("--storm", QStringLiteral("0")).toInt());
    load.seconds = qMax(0.1, value("--seconds", QStringLiteral("10")).toDouble());
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    return load.run();
}
