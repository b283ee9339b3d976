/*
 * Opens the server connection with libcurl in connect-only mode, directly or through the
 * configured proxy, retrying as the target allows. It then takes the socket from curl, makes it
 * blocking and records the local end. From then on, sendAll, readExact and readSome use plain
 * system calls on that socket, and every loop checks the shared closed flag. shutdown sets that
 * flag once, which ends blocked reads and fails later ones. The curl handle stays with the
 * Connection until the destructor, whose cleanup closes the socket.
 */
#include "connection.h"

#include "protocol/gbk.h"

#include <QLoggingCategory>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcConnection, "tavik.session.connection")

namespace tavik {
namespace {

void initCurlOnce()
{
    // curl_global_init must run once before any handle exists; call_once keeps concurrent first
    // connects from both running it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int progressCheck(void *cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *flag = static_cast<const std::atomic<bool> *>(cancel);
    // A nonzero return makes curl abort the attempt with CURLE_ABORTED_BY_CALLBACK; with no flag
    // nothing aborts it.
    return flag && flag->load() ? 1 : 0;
}

bool isDottedIPv4(const QString &text)
{
    in_addr addr{};
    // inet_pton accepts only four dotted decimal parts, so "10.0.0" or a host name falls back to
    // HostName.
    return !text.isEmpty() && inet_pton(AF_INET, text.toLatin1().constData(), &addr) == 1;
}

long curlProxyType(ProxyKind kind)
{
    switch (kind) {
    case pcSocks4:
        return CURLPROXY_SOCKS4;
    case pcSocks4A:
        return CURLPROXY_SOCKS4A;
    case pcSocks5:
        // The proxy resolves names, as the SOCKS 5 clients of this system always did.
        return CURLPROXY_SOCKS5_HOSTNAME;
    case pcHTTP:
        return CURLPROXY_HTTP;
    case pcNone:
        break;
    }
    // pcNone gives -1; open uses the type only when a proxy is set.
    return -1;
}

} // namespace

QString chooseServerHost(const Varnix &v)
{
    const QString ip = v.HostIP.trimmed();
    return isDottedIPv4(ip) ? ip : v.HostName.trimmed();
}

ConnectTarget connectTargetFor(const Varnix &v)
{
    ConnectTarget t;
    t.host = chooseServerHost(v);
    t.port = v.ServerPort;
    t.proxy = v.ProxyCategory;
    t.proxyHost = v.ProxyAddress.trimmed();
    t.proxyPort = v.ProxyPort;
    t.proxyUser = v.ProxyUsername;
    t.proxyPassword = v.ProxyPassword;
    return t;
}

std::unique_ptr<Connection> Connection::open(const ConnectTarget &target, const std::atomic<bool> *cancel,
                                             QString *error)
{
    initCurlOnce();
    auto fail = [&](const QString &why) -> std::unique_ptr<Connection> {
        if (error)
            *error = why;
        return nullptr;
    };
    // Valid ports are 1 to 65535, for the server and, when one is used, the proxy.
    if (target.host.isEmpty() || target.port <= 0 || target.port > 65535)
        return fail(QStringLiteral("no server address"));
    const bool viaProxy = target.proxy != pcNone;
    if (viaProxy && (target.proxyHost.isEmpty() || target.proxyPort <= 0 || target.proxyPort > 65535))
        return fail(QStringLiteral("no proxy address"));

    // The URL is built part by part so that no character of a host setting
    // can change its meaning.
    CURLU *url = curl_url();
    const QByteArray host = target.host.toUtf8();
    const QByteArray port = QByteArray::number(target.port);
    const bool urlOk = curl_url_set(url, CURLUPART_SCHEME, "http", 0) == CURLUE_OK &&
                       curl_url_set(url, CURLUPART_HOST, host.constData(), 0) == CURLUE_OK &&
                       curl_url_set(url, CURLUPART_PORT, port.constData(), 0) == CURLUE_OK;
    if (!urlOk) {
        curl_url_cleanup(url);
        return fail(QStringLiteral("invalid server host"));
    }

    // An HTTP tunnel gets a single try; a tries value of 0 or less still gives one try.
    const int tries = target.proxy == pcHTTP ? 1 : qMax(1, target.tries);
    const QByteArray proxyHost = target.proxyHost.toUtf8();
    const QByteArray proxyUser = gbk::encode(target.proxyUser);
    const QByteArray proxyPassword = gbk::encode(target.proxyPassword);
    QString lastError;
    for (int attempt = 0; attempt < tries; ++attempt) {
        // Cancel is checked before each attempt, so a cancel between tries stops the loop at once.
        if (cancel && cancel->load())
            break;
        CURL *curl = curl_easy_init();
        if (!curl)
            break;
        curl_easy_setopt(curl, CURLOPT_CURLU, url);
        // Connect only: curl does the TCP and proxy handshakes and sends no HTTP request. NOSIGNAL
        // keeps curl from using signals for timeouts.
        curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(target.connectTimeoutMs));
        // The progress callback runs only when NOPROGRESS is 0; it carries the cancel flag.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progressCheck);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool> *>(cancel));
        if (viaProxy) {
            curl_easy_setopt(curl, CURLOPT_PROXYTYPE, curlProxyType(target.proxy));
            curl_easy_setopt(curl, CURLOPT_PROXY, proxyHost.constData());
            curl_easy_setopt(curl, CURLOPT_PROXYPORT, long(target.proxyPort));
            if (target.proxy == pcHTTP)
                curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
            if (!target.proxyUser.isEmpty()) {
                curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.constData());
                curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
            }
        } else {
            // Never take a proxy from the environment: the settings decide.
            curl_easy_setopt(curl, CURLOPT_PROXY, "");
        }

        const CURLcode rc = curl_easy_perform(curl);
        curl_socket_t fd = CURL_SOCKET_BAD;
        if (rc == CURLE_OK)
            curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &fd);
        if (rc != CURLE_OK || fd == CURL_SOCKET_BAD) {
            lastError = QString::fromUtf8(curl_easy_strerror(rc));
            curl_easy_cleanup(curl);
            // A cancel ends the loop; any other failure moves on to the next try, with its error
            // kept.
            if (rc == CURLE_ABORTED_BY_CALLBACK)
                break;
            continue;
        }

        // From here on the socket is ours to read with blocking calls.
        const int flags = fcntl(fd, F_GETFL);
        // Clearing O_NONBLOCK makes recv and send block, which the read and write loops rely on;
        // TCP_NODELAY sends each small packet without waiting.
        if (flags != -1)
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

        std::unique_ptr<Connection> c(new Connection);
        // The Connection takes over the curl handle, whose cleanup in the destructor closes fd.
        c->m_curl = curl;
        c->m_fd = int(fd);
        sockaddr_storage local{};
        socklen_t len = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &len) == 0) {
            char text[INET6_ADDRSTRLEN] = {};
            // Other address families leave the address empty and the port 0.
            if (local.ss_family == AF_INET) {
                const auto *a = reinterpret_cast<const sockaddr_in *>(&local);
                inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
                c->m_localPort = ntohs(a->sin_port);
            } else if (local.ss_family == AF_INET6) {
                const auto *a = reinterpret_cast<const sockaddr_in6 *>(&local);
                inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
                c->m_localPort = ntohs(a->sin6_port);
            }
            c->m_localAddress = QString::fromLatin1(text);
        }
        curl_url_cleanup(url);
        return c;
    }
    curl_url_cleanup(url);
    qCInfo(lcConnection) << "connect to" << target.host << target.port << "failed:" << lastError;
    // When no attempt produced an error text, the reason reads "cancelled".
    return fail(lastError.isEmpty() ? QStringLiteral("cancelled") : lastError);
}

Connection::~Connection()
{
    shutdown();
    // Cleaning up the handle closes the socket.
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL *>(m_curl));
}

bool Connection::sendAll(const char *data, qsizetype size)
{
    while (size > 0) {
        if (m_closed.load())
            return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE; a
        // partial send advances the pointer and loops.
        const ssize_t n = ::send(m_fd, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool Connection::readExact(char *data, qsizetype size)
{
    while (size > 0) {
        if (m_closed.load())
            return false;
        // MSG_WAITALL asks for all the bytes, but an interrupted call can return fewer, so the
        // loop continues with the rest.
        const ssize_t n = ::recv(m_fd, data, size_t(size), MSG_WAITALL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The peer closed or the link broke: every later read fails too.
            shutdown();
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

qsizetype Connection::readSome(char *data, qsizetype capacity)
{
    for (;;) {
        if (m_closed.load())
            return 0;
        // Returns after the first chunk, however small; capacity bounds its size.
        const ssize_t n = ::recv(m_fd, data, size_t(capacity), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            shutdown();
            return 0;
        }
        return qsizetype(n);
    }
}

void Connection::shutdown()
{
    // exchange lets only the first call shut the socket; SHUT_RDWR wakes a recv blocked on another
    // thread, while the descriptor stays open.
    if (!m_closed.exchange(true) && m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

} // namespace tavik
