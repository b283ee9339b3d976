// An FTP server for attachment tests and benchmarks: pyftpdlib on a free
// loopback port, one account whose root is a temporary folder, optionally
// throttled so that a transfer is still running when a test acts on it.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tavik::test {

class FtpPeer
{
public:
    struct Options
    {
        QString user = QStringLiteral("att");
        QString password = QStringLiteral("s3cret-ftp");
        // Bytes per second of each data connection; 0: as fast as it goes.
        int rateLimit = 0;
        // Root of the account; a temporary folder when empty.
        QString root;
    };

    // Starts the server; isReady() tells whether it came up.
    static std::unique_ptr<FtpPeer> start(const Options &options);
    static std::unique_ptr<FtpPeer> start() { return start(Options()); }
    ~FtpPeer();

    bool isReady() const { return m_port != 0; }
    QString whyNot() const { return m_whyNot; }
    quint16 port() const { return m_port; }
    QString user() const { return m_options.user; }
    QString password() const { return m_options.password; }
    // The account's root folder on disk.
    QString root() const { return m_root; }
    // What the server wrote to its log.
    QString log();
    // Stops the server at once (connections in flight break).
    void stop();

private:
    FtpPeer() = default;

    Options m_options;
    QTemporaryDir m_dir;
    QString m_root;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_whyNot;
};

} // namespace tavik::test
