// Start-up of tavik-client against a 5,000-employee directory on loopback:
// the time from starting the program to the contact tree being shown, and
// the client's resident memory then. The bench serves the directory itself
// (login reply, departments, employees in one write) on 127.0.0.1 and starts
// the client offscreen with TAVIK_PRINT_READY=1, which makes it print "ready"
// once the login is complete and the trees are built and painted.
//   bench_client_start [runs] [employees]
#include "protocol/protocol.h"

#include "resident.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace tavik;
using bench::residentKiB;

namespace {

// Builds the whole server reply as one buffer: a login result marked successful, then one branch
// record per department and one employee record per employee, each framed by packet(). Departments
// number employees / 50 but at least one, so the default 5000 gives 100 departments and 30
// employees give 1.
QByteArray directoryStream(int employees)
{
    const int departments = std::max(1, employees / 50);
    QByteArray out;
    TCBLoginResult r;
    r.IsLogin = true;
    out += packet(skLoginResult, r);
    for (int i = 0; i < departments; ++i) {
        TCBSendBranch b;
        b.Current = i;
        // Count holds the index of the last record, not the total, matching Current which starts
        // at 0; with 100 departments the final record has Current 99 and Count 99.
        b.Count = departments - 1;
        b.BranchData.ID = i + 1;
        // The first five departments sit at the top (parent 0); department i from 5 on hangs under
        // ID i / 5, e.g. i = 12 goes under ID 2, so the tree nests a few levels.
        b.BranchData.ParentID = i < 5 ? 0 : i / 5; // a few levels deep
        b.BranchData.Name = QStringLiteral("部门%1").arg(i + 1);
        out += packet(skSendBranch, b);
    }
    for (int i = 0; i < employees; ++i) {
        TCBSendEmployee e;
        e.Current = i;
        e.Count = employees - 1;
        Employee &p = e.EmployeeData;
        p.ID = i + 1;
        // Employees are dealt round-robin over department IDs 1 to departments.
        p.BranchID = i % departments + 1;
        // Employee 0 gets the login name "bench", the same name the client is started with below,
        // and the only non-zero LevelID.
        p.LoginName = i == 0 ? QStringLiteral("bench") : QStringLiteral("user%1").arg(i);
        p.Name = QStringLiteral("员工%1").arg(i);
        p.ToolTips = QStringLiteral("职员");
        // Every third employee is sent as online.
        p.State = (i % 3 == 0) ? QStringLiteral("联机") : QStringLiteral("断开");
        p.LevelID = i == 0 ? 3 : 0;
        out += packet(skSendEmployee, e);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A zero, negative or unparsable argument becomes 1 through std::max.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int employees = argc > 2 ? std::max(1, atoi(argv[2])) : 5000;
    const QByteArray stream = directoryStream(employees);

    QTcpServer server;
    // Port 0 lets the system choose a free port; serverPort() then passes it to the client through
    // user.ini.
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "bench: cannot listen on 127.0.0.1\n");
        return 1;
    }
    // One byte more than recordSize() gives for a client login; the read loop below waits for
    // exactly this many bytes before replying.
    const int loginSize = 1 + recordSize(Direction::FromClient, skLogin);

    QList<double> times;
    QList<double> memories;
    for (int run = 0; run < runs; ++run) {
        // A fresh config directory per run, so each client start reads only the user.ini written
        // here.
        QTemporaryDir config;
        QFile ini(config.path() + QStringLiteral("/user.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        ini.write(QStringLiteral("[Software]\ntavik\\Login\\HostName=127.0.0.1\ntavik\\Login\\ServerPort=%1\n"
                                 "tavik\\Login\\DontAutoConnect=1\n")
                      .arg(server.serverPort())
                      .toUtf8());
        ini.close();

        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVIK_CONFIG_DIR"), config.path());
        env.insert(QStringLiteral("TAVIK_PRINT_READY"), QStringLiteral("1"));
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::SeparateChannels);
        client.setReadChannel(QProcess::StandardOutput);
        // The clock starts before the process is launched, so the time covers process start-up,
        // connecting, login and building the tree.
        QElapsedTimer clock;
        clock.start();
        client.start(QStringLiteral(TAVIK_CLIENT), {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                                    QStringLiteral("bench"), QStringLiteral("pw")});
        // If either 10 s wait fails, the whole bench stops with exit code 1.
        if (!client.waitForStarted(10000) || !server.waitForNewConnection(10000)) {
            std::fprintf(stderr, "bench: the client did not connect\n");
            return 1;
        }
        QTcpSocket *socket = server.nextPendingConnection();
        // Waits until the whole login has arrived or a 10 s wait brings nothing; the bytes are
        // then discarded, because the reply never depends on them.
        while (socket->bytesAvailable() < loginSize && socket->waitForReadyRead(10000)) {
        }
        socket->read(loginSize);
        // With no event loop running, the write is pushed out by the waitForBytesWritten calls in
        // the loop below.
        socket->write(stream);
        QByteArray out;
        // Polls in 10 ms steps, alternately flushing the socket and collecting the client's
        // stdout, until "ready" appears or the client exits; out accumulates, so a "ready" split
        // across two reads is still found.
        while (!out.contains("ready") && client.state() == QProcess::Running) {
            socket->waitForBytesWritten(10);
            client.waitForReadyRead(10);
            out += client.readAllStandardOutput();
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        // Resident size is read while the client is still running, before it is killed.
        const qint64 kib = residentKiB(client.processId());
        client.kill();
        client.waitForFinished();
        delete socket;
        if (!out.contains("ready")) {
            std::fprintf(stderr, "bench: the client ended before showing the tree\n");
            return 1;
        }
        times << ms;
        memories << double(kib) / 1024.0;
        std::printf("run %d: %.0f ms to the contact tree, %.1f MiB resident\n", run + 1, ms,
                    double(kib) / 1024.0);
    }
    std::sort(times.begin(), times.end());
    std::sort(memories.begin(), memories.end());
    // Middle element after sorting; with an even count it is the upper of the two middle values,
    // e.g. index 2 of 4.
    const double t = times[times.size() / 2];
    const double m = memories[memories.size() / 2];
    std::printf("median of %d runs, %d employees: %.0f ms (goal 1500 ms: %s), %.1f MiB (goal 80 MiB: %s)\n",
                runs, employees, t, t <= 1500 ? "met" : "MISSED", m, m <= 80 ? "met" : "MISSED");
    return 0;
}
