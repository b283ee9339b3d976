// Settings of one server process: read from an INI file, then overridden by
// the command line. Every interval is a setting so tests can shorten it.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

namespace tavik::server {

struct DatabaseConfig
{
    QString driver = QStringLiteral("QSQLITE"); // or QPSQL
    QString path;                               // SQLite file
    QString host = QStringLiteral("127.0.0.1"); // PostgreSQL
    int port = 5432;
    QString name = QStringLiteral("tavik");
    QString user;
    QString password;
    // SQLite: FULL makes each commit survive a power cut, not only a crash
    // of this process; NORMAL (with WAL) only the latter.
    bool synchronousFull = true;
    // SQLite: copy the log back into the database file on a thread of its
    // own instead of inside a commit.
    bool backgroundCheckpoint = true;
    // SQLite: how long a write waits for another writer (an admin command,
    // a backup) to let go of the database before it fails.
    int busyTimeoutMs = 5'000;
};

// The FTP server the login reply announces to clients for attachments.
struct FtpConfig
{
    bool onServerHost = false; // the FTP server runs on this host
    QString host;              // else this host
    int port = 21;
    QString user;
    QString password; // given to every client in the login reply by design of the protocol
    QString path;
    bool enabled() const { return onServerHost || !host.isEmpty(); }
};

struct ServerConfig
{
    QHostAddress listenAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 listenPort = 8000;
    DatabaseConfig database;
    FtpConfig ftp;

    // Login reply flags.
    bool isOnlyUp = false;
    bool isLevel = false;
    QString url;

    // Working calendar for due dates: ISO day numbers that are not worked
    // (6 Saturday, 7 Sunday), extra holidays, hours per day.
    QList<int> weekendDays{6, 7};
    QList<QString> holidays; // "yyyy-MM-dd"
    int dayHours = 8;

    // Connections.
    int loginTimeoutMs = 10'000;     // connected but not logged in
    int idleTimeoutMs = 200'000;     // no byte received
    int outputCapBytes = 256 * 1024; // a client whose unsent output passes this is dropped
    int shutdownGraceMs = 2'000;     // "server stopped" answers before exit
    int pbkdf2Iterations = 20'000;   // for new password hashes
    int passwordWorkers = 0;         // password checks at once; 0: one per core
    int passwordSharePercent = 12;   // of a core the checks share with a busy event loop
    bool rememberVerified = true;    // a login with the password that verified last skips the slow check
    int directoryPollMs = 5'000;     // picks up admin changes made by another process
    int bulletinSweepMs = 60'000;    // withdraws bulletins that ended from online users' lists

    // Reads an INI file; returns an error text, empty on success. Keys that
    // are absent keep their current values.
    QString load(const QString &file);
    // "ADDR:PORT", "[v6]:PORT" or ":PORT"; returns an error text.
    QString setListen(const QString &text);
};

} // namespace tavik::server
