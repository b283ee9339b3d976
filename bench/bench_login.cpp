// Login with a large directory: a local server thread streams 20,000
// employees in 2,000 departments, encoding each record as it goes as a real
// server would. Measured in the same run:
//   login   from the moment the server has the login record to the moment
//           the client's login is complete (all records decoded, stored and
//           handled on the UI thread);
//   bare    the same stream read by a bare blocking socket reader that does
//           nothing with the bytes.
// Goal: login at most 2x bare. Also reports the heap taken per employee.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVIK_BENCH=ON
//   cmake --build build-bench --target bench_login && build-bench/bench/bench_login [runs]
#include "directory/directory.h"
#include "directory/varnix.h"
#include "session/session.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace tavik;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Branches = 2000;
constexpr int People = 20000;

Branch makeBranch(int i)
{
    Branch b;
    b.ID = i + 1;
    b.ParentID = i / 10;
    b.Name = QStringLiteral("部门%1").arg(i + 1);
    return b;
}

Employee makeEmployee(int i)
{
    Employee e;
    e.ID = i + 1;
    e.BranchID = i % Branches + 1;
    e.seq = i;
    e.LoginName = i == People - 1 ? QStringLiteral("zhang") : QStringLiteral("user%1").arg(i);
    e.Name = QStringLiteral("员工%1号").arg(i);
    e.Sex = QStringLiteral("男");
    e.State = QStringLiteral("联机");
    e.ToolTips = QStringLiteral("销售部职员");
    e.Mobile = QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0'));
    e.LocalIP = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250);
    e.IP = e.LocalIP;
    e.MACNO = QStringLiteral("00AABBCC%1").arg(i);
    return e;
}

// Streams the login reply and the directory, encoding as it goes.
void streamDirectory(int fd)
{
    QByteArray out;
    out.reserve(1 << 16);
    auto flush = [&] {
        const char *p = out.constData();
        qsizetype left = out.size();
        while (left > 0) {
            const ssize_t n = ::send(fd, p, size_t(left), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            p += n;
            left -= n;
        }
        out.clear();
    };
    TCBLoginResult r;
    r.IsLogin = true;
    out += packet(skLoginResult, r);
    for (int i = 0; i < Branches; ++i) {
        TCBSendBranch b;
        b.Current = i;
        b.Count = Branches - 1;
        b.BranchData = makeBranch(i);
        out += packet(skSendBranch, b);
        if (out.size() > 60000)
            flush();
    }
    for (int i = 0; i < People; ++i) {
        TCBSendEmployee e;
        e.Current = i;
        e.Count = People - 1;
        e.EmployeeData = makeEmployee(i);
        out += packet(skSendEmployee, e);
        if (out.size() > 60000)
            flush();
    }
    flush();
}

constexpr qsizetype StreamBytes = (1 + 756) + qsizetype(Branches) * (1 + 88) + qsizetype(People) * (1 + 300);

struct Listener
{
    int fd = -1;
    quint16 port = 0;
    Listener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
};

bool readExact(int fd, char *p, qsizetype n)
{
    while (n > 0) {
        const ssize_t got = ::recv(fd, p, size_t(n), MSG_WAITALL);
        if (got <= 0)
            return false;
        p += got;
        n -= got;
    }
    return true;
}

// One run of the client's login; seconds from the login record to completion.
double loginRun(const Listener &l)
{
    std::atomic<qint64> loginAt{0};
    QThread *server = QThread::create([&] {
        const int c = ::accept(l.fd, nullptr, nullptr);
        char login[121];
        readExact(c, login, sizeof login);
        loginAt = Clock::now().time_since_epoch().count();
        streamDirectory(c);
        char rest;
        ::recv(c, &rest, 1, 0); // until the client closes
        ::close(c);
    });
    server->start();

    Varnix vars;
    vars.HostName = QStringLiteral("127.0.0.1");
    vars.ServerPort = l.port;
    vars.LoginName = QStringLiteral("zhang");
    vars.Password = QStringLiteral("pw");
    vars.DontAutoConnect = true;
    Directory dir;
    double seconds = -1;
    {
        Session s(vars, dir);
        QSignalSpy done(&s, &Session::loginCompleted);
        s.SendIdentity();
        if (done.wait(120000)) {
            const auto end = Clock::now().time_since_epoch().count();
            seconds = std::chrono::duration<double>(Clock::duration(end - loginAt.load())).count();
        }
        if (int(dir.Employees().size()) != People || !dir.Me)
            seconds = -1;
        s.ClientLogout();
    }
    server->wait();
    delete server;
    return seconds;
}

// The same stream read by a bare reader; seconds from the request to the last byte.
double bareRun(const Listener &l)
{
    QThread *server = QThread::create([&] {
        const int c = ::accept(l.fd, nullptr, nullptr);
        char login[121];
        readExact(c, login, sizeof login);
        streamDirectory(c);
        char rest;
        ::recv(c, &rest, 1, 0);
        ::close(c);
    });
    server->start();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(l.port);
    ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<char> buf(static_cast<size_t>(StreamBytes));
    const char login[121] = {char(skLogin)};
    ::send(fd, login, sizeof login, MSG_NOSIGNAL);
    const auto start = Clock::now();
    const bool ok = readExact(fd, buf.data(), StreamBytes);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    server->wait();
    delete server;
    return ok ? seconds : -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    Listener l;
    std::vector<double> login, bare;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(bareRun(l));
        login.push_back(loginRun(l));
        std::printf("run %d: bare %.1f ms, login %.1f ms\n", i + 1, bare.back() * 1e3, login.back() * 1e3);
    }

    // Heap per employee: the blocks of a directory of People employees.
    const size_t before = mallinfo2().uordblks;
    {
        Directory d;
        for (int i = 0; i < People; ++i)
            d.addEmployee(makeEmployee(i));
        const size_t after = mallinfo2().uordblks;
        std::printf("heap per employee: %.0f bytes (the wire record is 292)\n",
                    double(after - before) / People);
    }

    const double b = median(bare), g = median(login);
    std::printf("directory: %d departments, %d employees, %lld bytes\n", Branches, People,
                static_cast<long long>(StreamBytes));
    std::printf("median of %d: bare read %.1f ms, login %.1f ms, ratio %.2f (goal <= 2)\n", runs, b * 1e3,
                g * 1e3, g / b);
    return g > 0 && b > 0 ? 0 : 1;
}
