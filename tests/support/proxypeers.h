// Proxies for connection tests, each started on a free loopback port with a
// temporary configuration and stopped with its owner: dante (SOCKS 4 and 5,
// optionally with user name and password), tinyproxy (HTTP CONNECT), and two
// scripted peers of our own: a SOCKS 4A responder (dante has no 4A) and a
// proxy that accepts and never answers.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

namespace tavik::test {

// A port nobody listens on right now.
quint16 freeLoopbackPort();
// Polls until something accepts connections on 127.0.0.1:port.
bool waitForPort(quint16 port, int ms = 10000);

// An external proxy program. isReady() is false, with a reason in
// whyNot(), when the program is not installed or did not come up.
class ProxyProcess
{
public:
    ~ProxyProcess();
    bool isReady() const { return m_ready; }
    QString whyNot() const { return m_whyNot; }
    quint16 port() const { return m_port; }
    QString log() const;

    // dante; with a user, the SOCKS 5 user name/password method is required
    // and checked against a private account database (never the system's).
    static std::unique_ptr<ProxyProcess> dante(const QString &user = {}, const QString &password = {});
    static std::unique_ptr<ProxyProcess> tinyproxy();

private:
    bool start(const QString &program, const QStringList &args, const QProcessEnvironment &env);

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_ready = false;
    QString m_whyNot;
};

// SOCKS 4A: connects to the host name the client asks for and relays.
class Socks4AResponder : public QObject
{
    Q_OBJECT
public:
    explicit Socks4AResponder(QObject *parent = nullptr);
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    // What the last request named.
    QString lastHost() const { return m_lastHost; }
    QByteArray lastUserId() const { return m_lastUser; }
    quint16 lastPort() const { return m_lastPort; }
    int requests() const { return m_requests; }

private:
    void onConnection();

    QTcpServer m_server;
    QString m_lastHost;
    QByteArray m_lastUser;
    quint16 m_lastPort = 0;
    int m_requests = 0;
};

// An HTTP proxy that opens CONNECT tunnels and answers with a chosen status
// line; records the request it got, byte for byte.
class HttpTunnelResponder : public QObject
{
    Q_OBJECT
public:
    explicit HttpTunnelResponder(const QByteArray &statusLine, QObject *parent = nullptr);
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    QByteArray lastRequest() const { return m_lastRequest; }
    int requests() const { return m_requests; }

private:
    void onConnection();

    QByteArray m_status;
    QTcpServer m_server;
    QByteArray m_lastRequest;
    int m_requests = 0;
};

// Accepts connections and never says a word.
class SilentPeer : public QObject
{
    Q_OBJECT
public:
    explicit SilentPeer(QObject *parent = nullptr);
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }
    QByteArray received() const { return m_received; }

private:
    QTcpServer m_server;
    int m_connections = 0;
    QByteArray m_received;
};

} // namespace tavik::test
