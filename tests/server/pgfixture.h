// A throw-away PostgreSQL server on a free loopback port, from Debian's
// binaries, in a temporary folder. Runs as the postgres user when the tests
// run as root (PostgreSQL refuses to run as root).
#pragma once

#include "server/config.h"
#include "support/peers.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavik::test {

// Start() must succeed before any other member is used: it picks the binaries, creates a cluster
// in a temporary folder, starts it and creates the database "tavik". Stop() and startAgain() then
// reuse that data folder and port, so config() stays valid across a restart. The destructor stops
// whatever is still running.
class PostgresFixture
{
public:
    // Empty when the server runs; else why it could not be started.
    QString start()
    {
        // Folder names are compared as text and taken in reverse order, so of "15" and "16" the
        // folder "16" is tried first.
        const QStringList versions =
            QDir(QStringLiteral("/usr/lib/postgresql"))
                .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
        for (const QString &v : versions) {
            const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
            // A folder counts only if it has both initdb and pg_ctl; the first such folder ends
            // the search.
            if (QFile::exists(bin + QStringLiteral("/initdb")) &&
                QFile::exists(bin + QStringLiteral("/pg_ctl"))) {
                bin_ = bin;
                break;
            }
        }
        // bin_ is still empty when no folder qualified.
        if (bin_.isEmpty())
            return QStringLiteral("PostgreSQL server binaries are not installed");
        if (!dir_.isValid())
            return QStringLiteral("no temporary folder");
        // As root, every tool is run through runuser as postgres. The temporary folder is handed
        // to that user so initdb can create the data folder inside it.
        if (::geteuid() == 0) {
            const passwd *pw = ::getpwnam("postgres");
            if (!pw)
                return QStringLiteral("running as root and there is no postgres user to run PostgreSQL");
            runAs_ = QStringLiteral("postgres");
            if (::chown(QFile::encodeName(dir_.path()).constData(), pw->pw_uid, pw->pw_gid) != 0)
                return QStringLiteral("cannot hand the temporary folder to postgres");
        }
        // The system picks a free loopback port for a listener that is closed at once; the port
        // number is then given to PostgreSQL through -p.
        QTcpServer probe;
        if (!probe.listen(QHostAddress(QHostAddress::LocalHost), 0))
            return QStringLiteral("no free port");
        port_ = probe.serverPort();
        probe.close();

        // The same data path is rebuilt by stop(), startAgain() and the destructor.
        const QString data = dir_.filePath(QStringLiteral("data"));
        QString out;
        // The superuser is named tavik, and trust authentication lets config() go without a
        // password. --no-sync skips flushing the new cluster to disk.
        if (!run(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("tavik"),
                  QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--no-sync")},
                 &out))
            return QStringLiteral("initdb failed: ") + out;
        // startAgain() is also what sets started_.
        if (const QString why = startAgain(); !why.isEmpty())
            return why;
        // Connects over TCP on port_ and creates "tavik", the name config() returns.
        if (!run(QStringLiteral("createdb"),
                 {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                  QString::number(port_), QStringLiteral("-U"), QStringLiteral("tavik"),
                  QStringLiteral("tavik")},
                 &out))
            return QStringLiteral("createdb failed: ") + out;
        // An empty string means success.
        return {};
    }

    // Stops the running server as its administrator would (fast: open
    // connections are cut); true when it stopped.
    bool stop()
    {
        // With no server believed running, nothing is stopped and the result is false.
        if (!started_)
            return false;
        // -w waits for the stop. If pg_ctl fails, started_ stays true, so the destructor still
        // tries an immediate stop.
        started_ = !run(QStringLiteral("pg_ctl"),
                        {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-m"),
                         QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")},
                        nullptr);
        return !started_;
    }
    // Starts the server (again) on the same port; empty when it runs.
    QString startAgain()
    {
        // Pins the port, puts the Unix socket in the temporary folder, listens on loopback only
        // and turns fsync off. Every start uses the same port_.
        const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off")
                                    .arg(port_)
                                    .arg(dir_.path());
        QString out;
        // The server log goes into the temporary folder. -w returns only once the server accepts
        // connections or pg_ctl gives up.
        if (!run(QStringLiteral("pg_ctl"),
                 {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-o"), options,
                  QStringLiteral("-l"), dir_.filePath(QStringLiteral("log")), QStringLiteral("-w"),
                  QStringLiteral("start")},
                 &out))
            return QStringLiteral("pg_ctl start failed: ") + out;
        started_ = true;
        return {};
    }

    ~PostgresFixture()
    {
        // Runs before dir_ is destroyed, since members outlive the destructor body. Immediate mode
        // without -w does not wait for the shutdown.
        if (started_)
            run(QStringLiteral("pg_ctl"),
                {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-m"),
                 QStringLiteral("immediate"), QStringLiteral("stop")},
                nullptr);
    }

    // No password is set, because the cluster was created with trust authentication.
    server::DatabaseConfig config() const
    {
        server::DatabaseConfig c;
        c.driver = QStringLiteral("QPSQL");
        c.host = QStringLiteral("127.0.0.1");
        c.port = port_;
        c.name = QStringLiteral("tavik");
        c.user = QStringLiteral("tavik");
        return c;
    }

    // A fresh, empty database for one test.
    QString freshDatabase(const QString &name)
    {
        // The drop's result is ignored; out is overwritten by createdb's output.
        QString out;
        run(QStringLiteral("dropdb"),
            {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port_),
             QStringLiteral("-U"), QStringLiteral("tavik"), QStringLiteral("--if-exists"), name},
            &out);
        // On failure createdb's merged output is the reason; on success it returns empty.
        if (!run(QStringLiteral("createdb"),
                 {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                  QString::number(port_), QStringLiteral("-U"), QStringLiteral("tavik"), name},
                 &out))
            return out;
        return {};
    }

private:
    // Stdout and stderr are merged into output, which is read even when the tool failed. ok needs
    // the process to finish within 60 seconds, exit normally and return code 0.
    bool run(const QString &tool, const QStringList &args, QString *output)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(dir_.path());
        const QString program = bin_ + QLatin1Char('/') + tool;
        if (runAs_.isEmpty())
            p.start(program, args);
        else
            p.start(QStringLiteral("runuser"),
                    QStringList{QStringLiteral("-u"), runAs_, QStringLiteral("--"), program} + args);
        const bool ok =
            p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (output)
            *output = QString::fromLocal8Bit(p.readAll());
        return ok;
    }

    // The temporary folder holds the data folder, the socket and the log; everything runs with it
    // as working directory.
    QTemporaryDir dir_;
    QString bin_;
    QString runAs_;
    // Zero until start() finds a port.
    quint16 port_ = 0;
    // True from a successful start until a successful stop.
    bool started_ = false;
};

} // namespace tavik::test
