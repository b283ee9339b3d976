// The TCP connection to the central server. libcurl opens it (directly, or
// through a SOCKS 4, 4A, 5 or HTTP CONNECT proxy) and hands over the socket;
// after that the socket carries raw packets with blocking reads and writes.
#pragma once

#include "directory/varnix.h"

#include <QString>

#include <atomic>
#include <memory>

namespace tavik {

struct ConnectTarget
{
    QString host;
    int port = 0;
    ProxyKind proxy = pcNone;
    QString proxyHost;
    int proxyPort = 0;
    QString proxyUser; // empty: no proxy authentication
    QString proxyPassword;
    int connectTimeoutMs = 8000;
    // Tries for a direct or SOCKS connection; an HTTP tunnel is tried once.
    int tries = 3;
};

// The server host: HostIP when it holds a valid dotted IPv4 address, else HostName.
QString chooseServerHost(const Varnix &v);
ConnectTarget connectTargetFor(const Varnix &v);

class Connection
{
public:
    // Opens a connection; blocks up to tries x timeout. cancel, when set,
    // ends an attempt early (checked at least once a second). Returns null on
    // failure with a reason in error (for logs; never holds a password).
    static std::unique_ptr<Connection> open(const ConnectTarget &target, const std::atomic<bool> *cancel,
                                            QString *error = nullptr);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    int socket() const { return m_fd; }
    // Our end of the connection (towards the proxy when there is one).
    QString localAddress() const { return m_localAddress; }
    int localPort() const { return m_localPort; }

    // One packet, written whole; false when the connection failed.
    bool sendAll(const char *data, qsizetype size);
    // Blocks until size bytes arrived; false when the connection closed or failed.
    bool readExact(char *data, qsizetype size);
    // Blocks until at least one byte arrived; the count read, or 0 when the
    // connection closed or failed.
    qsizetype readSome(char *data, qsizetype capacity);
    // Wakes a blocked reader and makes every later read and write fail. The
    // socket itself is closed by the destructor, once nobody reads it.
    void shutdown();
    bool isOpen() const { return !m_closed.load(); }

private:
    Connection() = default;
    void *m_curl = nullptr;
    int m_fd = -1;
    QString m_localAddress;
    int m_localPort = 0;
    std::atomic<bool> m_closed{false};
};

// One background connect. The worker owns nothing of the session: it fills
// result and posts the attempt back; a cancelled or replaced attempt's result
// is simply dropped, which closes its socket.
struct ConnectAttempt
{
    ConnectTarget target;
    std::atomic<bool> cancel{false};
    std::unique_ptr<Connection> result;
};

} // namespace tavik
