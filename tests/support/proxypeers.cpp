/*
 * Starts loopback proxies for connection tests, external and scripted. ProxyProcess writes a
 * configuration into its own temporary directory and picks a port with freeLoopbackPort. It
 * launches dante or tinyproxy with all output merged into a log file there, and it counts as ready
 * only once something accepts on that port; otherwise whyNot() holds the reason. Socks4AResponder
 * and HttpTunnelResponder are in-process relays: each accepted client gets an upstream socket and
 * a request buffer, the first request is parsed and recorded, upstream connects only to a loopback
 * address, and bytes are then copied both ways. SilentPeer accepts, keeps what arrives and never
 * replies.
 */
#include "proxypeers.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

namespace tavik::test {
namespace {

// The SHA-512 crypt form of a password, as a shadow file holds it.
QByteArray cryptHash(const QString &password)
{
    // The password goes to openssl on stdin with a trailing newline, and the output's newline is
    // trimmed; if openssl cannot start, the result is empty, which dante() reports as a missing
    // tool.
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("passwd"), QStringLiteral("-6"), QStringLiteral("-stdin")});
    if (!p.waitForStarted(5000))
        return {};
    p.write(password.toUtf8() + '\n');
    p.closeWriteChannel();
    p.waitForFinished(5000);
    return p.readAllStandardOutput().trimmed();
}

QString findLibrary(const QString &name)
{
    // The multiarch folders and the plain library folders are tried in this order, and the first
    // existing full path wins; the result is empty when no folder holds the file.
    for (const char *dir :
         {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib"}) {
        const QString path = QString::fromLatin1(dir) + QLatin1Char('/') + name;
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    // True only when the file opens and every byte is written.
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace

quint16 freeLoopbackPort()
{
    // Port 0 makes the system pick a port, which is read back before s closes on return, so
    // nothing holds the port afterwards; a failed bind returns 0.
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    return s.serverPort();
}

bool waitForPort(quint16 port, int ms)
{
    QDeadlineTimer deadline(ms);
    // Each attempt uses a fresh socket with a 200 ms connect timeout and then a 20 ms event wait,
    // so 10000 ms allows about 45 attempts (10000 / 220) when connects time out, and more when
    // they are refused at once.
    while (!deadline.hasExpired()) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(200)) {
            s.disconnectFromHost();
            return true;
        }
        QTest::qWait(20); // poll again; the peer is still starting
    }
    return false;
}

ProxyProcess::~ProxyProcess()
{
    // The process first gets a terminate request and 3 s to exit, then a kill and another 3 s, so
    // teardown can take up to about 6 s.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

QString ProxyProcess::log() const
{
    QFile f(m_dir.filePath(QStringLiteral("log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

bool ProxyProcess::start(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    // Merged channels plus an output file put stdout and stderr into one log in the temporary
    // directory, which log() reads back for failure reasons.
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("log")));
    m_process.start(program, args);
    if (!m_process.waitForStarted(5000)) {
        m_whyNot = program + QStringLiteral(" did not start");
        return false;
    }
    // For up to 15 s the loop alternates a liveness check with a 200 ms waitForPort. An exit at
    // any point ends the wait with the log as the reason, and the first accepted connection sets
    // m_ready.
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (m_process.state() == QProcess::NotRunning) {
            m_whyNot = program + QStringLiteral(" exited: ") + log();
            return false;
        }
        if (waitForPort(m_port, 200))
            return m_ready = true;
    }
    m_whyNot = program + QStringLiteral(" never listened: ") + log();
    return false;
}

// An unmet requirement returns the object unstarted, with whyNot set and isReady() false; nothing
// is thrown and no null is returned.
std::unique_ptr<ProxyProcess> ProxyProcess::dante(const QString &user, const QString &password)
{
    std::unique_ptr<ProxyProcess> p(new ProxyProcess);
    const QString program = QStringLiteral("/usr/sbin/danted");
    if (!QFileInfo::exists(program)) {
        p->m_whyNot = QStringLiteral("dante-server is not installed (scripts/setup installs it)");
        return p;
    }
    p->m_port = freeLoopbackPort();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With logoutput on stderr, dante's messages reach the merged log file. Clients connect to the
    // internal address, and the external one is where outgoing connections leave from.
    QByteArray conf = "logoutput: stderr\n"
                      "internal: 127.0.0.1 port = " +
                      QByteArray::number(p->m_port) +
                      "\n"
                      "external: 127.0.0.1\n"
                      "clientmethod: none\n";
    if (user.isEmpty()) {
        conf += "socksmethod: none\n";
    } else {
        // dante checks user names against the password database. A private
        // one is slipped in with nss_wrapper, so no system account is needed.
        const QString wrapper = findLibrary(QStringLiteral("libnss_wrapper.so"));
        const QByteArray hash = cryptHash(password);
        // The proxy stays unstarted when either piece is missing, because the username method
        // could not check the account without both.
        if (wrapper.isEmpty() || hash.isEmpty()) {
            p->m_whyNot = QStringLiteral("libnss-wrapper and openssl are needed for a SOCKS account");
            return p;
        }
        const QByteArray name = user.toUtf8();
        // The same name goes into passwd, group and shadow so that all three lookups dante makes
        // agree; root stays in passwd and group beside it.
        writeFile(p->m_dir.filePath(QStringLiteral("passwd")),
                  "root:x:0:0:root:/root:/bin/sh\n" + name + ":x:4242:4242::/nonexistent:/bin/false\n");
        writeFile(p->m_dir.filePath(QStringLiteral("group")), "root:x:0:\n" + name + ":x:4242:\n");
        writeFile(p->m_dir.filePath(QStringLiteral("shadow")), name + ":" + hash + ":19000:0:99999:7:::\n");
        // LD_PRELOAD loads nss_wrapper into danted, and the three NSS_WRAPPER variables point it
        // at the files in the temporary directory.
        env.insert(QStringLiteral("LD_PRELOAD"), wrapper);
        env.insert(QStringLiteral("NSS_WRAPPER_PASSWD"), p->m_dir.filePath(QStringLiteral("passwd")));
        env.insert(QStringLiteral("NSS_WRAPPER_GROUP"), p->m_dir.filePath(QStringLiteral("group")));
        env.insert(QStringLiteral("NSS_WRAPPER_SHADOW"), p->m_dir.filePath(QStringLiteral("shadow")));
        conf += "socksmethod: username\n";
    }
    // The test machine runs as root and has no spare account to drop to.
    conf += "user.privileged: root\n"
            "user.unprivileged: root\n"
            "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
            "socks pass {\n  from: 127.0.0.0/8 to: 127.0.0.0/8\n  command: connect\n}\n";
    const QString confPath = p->m_dir.filePath(QStringLiteral("danted.conf"));
    writeFile(confPath, conf);
    // -f names the configuration and -p the pid file, both in the temporary directory; start()
    // reports its outcome only through m_ready and m_whyNot.
    p->start(program,
             {QStringLiteral("-f"), confPath, QStringLiteral("-p"), p->m_dir.filePath(QStringLiteral("pid"))},
             env);
    return p;
}

// tinyproxy is looked up only in /usr/bin and /usr/sbin. It runs with -d so it stays in the
// foreground, which keeps it the tracked child whose exit start() can see.
std::unique_ptr<ProxyProcess> ProxyProcess::tinyproxy()
{
    std::unique_ptr<ProxyProcess> p(new ProxyProcess);
    const QString program = QStandardPaths::findExecutable(
        QStringLiteral("tinyproxy"), {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin")});
    if (program.isEmpty()) {
        p->m_whyNot = QStringLiteral("tinyproxy is not installed (scripts/setup installs it)");
        return p;
    }
    p->m_port = freeLoopbackPort();
    const QByteArray conf = "Port " + QByteArray::number(p->m_port) +
                            "\n"
                            "Listen 127.0.0.1\n"
                            "Timeout 60\n"
                            "Allow 127.0.0.1\n"
                            "MaxClients 20\n"
                            "LogLevel Info\n";
    const QString confPath = p->m_dir.filePath(QStringLiteral("tinyproxy.conf"));
    writeFile(confPath, conf);
    p->start(program, {QStringLiteral("-d"), QStringLiteral("-c"), confPath},
             QProcessEnvironment::systemEnvironment());
    return p;
}

// ---- SOCKS 4A

Socks4AResponder::Socks4AResponder(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &Socks4AResponder::onConnection);
}

bool Socks4AResponder::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void Socks4AResponder::onConnection()
{
    // Every pending connection is handled in one signal. upstream is a child of client, so both go
    // when the client is deleted after disconnecting; the request buffer is a plain heap array
    // freed in that same handler.
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        auto *buffer = new QByteArray;
        auto *upstream = new QTcpSocket(client);
        connect(client, &QTcpSocket::disconnected, client, [client, buffer] {
            delete buffer;
            client->deleteLater();
        });
        // When the target closes, the client is closed too; the other direction is covered because
        // deleting the client destroys its child upstream.
        connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        connect(upstream, &QTcpSocket::readyRead, client,
                [client, upstream] { client->write(upstream->readAll()); });
        connect(upstream, &QTcpSocket::connected, client, [client, upstream, buffer] {
            // Granted; whatever came after the request goes on to the server.
            client->write(QByteArray("\x00\x5a\x00\x00\x00\x00\x00\x00", 8));
            // Buffered bytes go first, then anything still unread in the client socket, which
            // keeps the client's original byte order.
            upstream->write(*buffer + client->readAll());
            buffer->clear();
        });
        // Any upstream error, such as a refused connect, is answered with the same eight-byte
        // reply used for refusals below, and the client is then closed.
        connect(upstream, &QTcpSocket::errorOccurred, client, [client] {
            client->write(QByteArray("\x00\x5b\x00\x00\x00\x00\x00\x00", 8));
            client->disconnectFromHost();
        });
        connect(client, &QTcpSocket::readyRead, this, [this, client, upstream, buffer] {
            // There are three states: once upstream is connected, data is relayed; while it is
            // connecting, reads are ignored and the bytes wait for the connected handler; while it
            // is unconnected, the request is parsed.
            if (upstream->state() == QAbstractSocket::ConnectedState) {
                upstream->write(client->readAll());
                return;
            }
            if (upstream->state() != QAbstractSocket::UnconnectedState)
                return; // still connecting: the data waits in the socket
            buffer->append(client->readAll());
            // VN 4, CD 1, port, 0.0.0.x, user id NUL, host name NUL
            if (buffer->size() < 9 || quint8(buffer->at(0)) != 4 || quint8(buffer->at(1)) != 1)
                return;
            // The user id runs from offset 8 to the next NUL. A request split over segments just
            // returns and waits for more bytes. Example: 04 01 1F 90 00 00 00 01 'b' 'o' 'b' 00
            // gives userEnd 11.
            const qsizetype userEnd = buffer->indexOf('\0', 8);
            if (userEnd < 0)
                return;
            // A 0.0.0.x address with x nonzero marks the 4A form, whose host name follows the user
            // id; in the example above the name runs from offset 12 to the next NUL.
            const bool named =
                buffer->at(4) == 0 && buffer->at(5) == 0 && buffer->at(6) == 0 && buffer->at(7) != 0;
            QString host;
            qsizetype end = userEnd;
            if (named) {
                end = buffer->indexOf('\0', userEnd + 1);
                if (end < 0)
                    return;
                host = QString::fromLatin1(buffer->mid(userEnd + 1, end - userEnd - 1));
            } else {
                host = QStringLiteral("%1.%2.%3.%4")
                           .arg(quint8(buffer->at(4)))
                           .arg(quint8(buffer->at(5)))
                           .arg(quint8(buffer->at(6)))
                           .arg(quint8(buffer->at(7)));
            }
            // The port is big-endian in bytes 2 and 3, so 0x1F and 0x90 give 8080.
            m_lastPort = quint16(quint8(buffer->at(2)) << 8 | quint8(buffer->at(3)));
            m_lastUser = buffer->mid(8, userEnd - 8);
            m_lastHost = host;
            ++m_requests;
            // The request is removed up to and including its last NUL, so the buffer holds only
            // the bytes after it, which the connected handler forwards.
            buffer->remove(0, end + 1);
            // Loopback only, whatever the request names.
            const QHostAddress target = host == QStringLiteral("localhost")
                                            ? QHostAddress(QHostAddress::LocalHost)
                                            : QHostAddress(host);
            // Any name other than localhost fails to parse as an address and is refused here too.
            // The request is already counted and recorded, so lastHost() also shows refused names.
            if (target.isNull() || !target.isLoopback()) {
                client->write(QByteArray("\x00\x5b\x00\x00\x00\x00\x00\x00", 8));
                client->disconnectFromHost();
                return;
            }
            upstream->connectToHost(target, m_lastPort);
        });
    }
}

// ---- HTTP CONNECT

HttpTunnelResponder::HttpTunnelResponder(const QByteArray &statusLine, QObject *parent)
    : QObject(parent), m_status(statusLine)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpTunnelResponder::onConnection);
}

bool HttpTunnelResponder::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void HttpTunnelResponder::onConnection()
{
    // This handler has the same relay shape as the SOCKS 4A one; head collects the request up to
    // the blank line that ends it.
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        auto *upstream = new QTcpSocket(client);
        auto *head = new QByteArray;
        connect(client, &QTcpSocket::disconnected, client, [client, head] {
            delete head;
            client->deleteLater();
        });
        connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        connect(upstream, &QTcpSocket::readyRead, client,
                [client, upstream] { client->write(upstream->readAll()); });
        connect(upstream, &QTcpSocket::connected, client, [this, client, upstream, head] {
            // The configured line is sent with the CRLF CRLF that ends a reply head, whatever
            // status it names. For example, "HTTP/1.1 200 Connection established" goes out
            // followed by the blank line.
            client->write(m_status + "\r\n\r\n");
            upstream->write(*head + client->readAll());
            head->clear();
        });
        connect(client, &QTcpSocket::readyRead, this, [this, client, upstream, head] {
            if (upstream->state() == QAbstractSocket::ConnectedState) {
                upstream->write(client->readAll());
                return;
            }
            if (upstream->state() != QAbstractSocket::UnconnectedState)
                return;
            head->append(client->readAll());
            // Nothing is parsed until the blank line arrives; lastRequest then keeps the whole
            // head, including that blank line.
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            m_lastRequest = head->left(end + 4);
            ++m_requests;
            head->remove(0, end + 4);
            // "CONNECT host:port HTTP/1.x"
            const QList<QByteArray> words = m_lastRequest.left(m_lastRequest.indexOf("\r\n")).split(' ');
            const qsizetype colon = words.value(1).lastIndexOf(':');
            const QHostAddress target(QString::fromLatin1(words.value(1).left(colon)));
            if (words.value(0) != "CONNECT" || colon < 0 || target.isNull() || !target.isLoopback()) {
                client->write("HTTP/1.1 403 Forbidden\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            // toUShort gives 0 when the text after the colon is not a number.
            upstream->connectToHost(target, words.value(1).mid(colon + 1).toUShort());
        });
    }
}

// ---- silent

SilentPeer::SilentPeer(QObject *parent) : QObject(parent)
{
    // Each socket is reparented to the peer, so it lives as long as the peer does. Bytes from
    // every connection go into one m_received in arrival order, and nothing is ever written back.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            ++m_connections;
            s->setParent(this);
            connect(s, &QTcpSocket::readyRead, this, [this, s] { m_received += s->readAll(); });
        }
    });
}

bool SilentPeer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

} // namespace tavik::test
