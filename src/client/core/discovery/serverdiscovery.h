// "查找服务器": a one-byte probe to 127.0.0.1 and to every address of the
// computer's own /24 on the server port; a server answers with the same byte
// and its source address becomes the server host, saved for the next start.
//
// Only an answer to a probe of ours counts: it must come within a short
// window after the probe (AcceptWindowMs), from an address that was probed,
// from the server port, and only the first one of a search. Anything later
// would let whoever answers redirect the next login and its password. An
// answer while the session is connected or connecting changes nothing.
// Update datagrams (skBuildFile, skUpdateFile) are ignored: the updater is
// installed by an administrator, never written from the network.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace tavik {

class Session;
class SettingsStore;
class TMySocket;
struct Varnix;

class ServerDiscovery : public QObject
{
    Q_OBJECT
public:
    static constexpr int AcceptWindowMs = 3000;

    ServerDiscovery(Varnix &v, Session &session, SettingsStore &store, QObject *parent = nullptr);
    ~ServerDiscovery() override;

    // The computer's own IPv4 address as text; tests give a loopback one.
    void setLocalAddressSource(std::function<QString()> source) { m_localAddress = std::move(source); }
    void setAcceptWindow(int ms) { m_window.setInterval(ms); }

    // 127.0.0.1, then the own address's first three parts followed by 1 to
    // 255. Only 127.0.0.1 when the address is not a dotted IPv4 address.
    static QStringList probeTargets(const QString &localIp);
    // The own address: the first IPv4 address of the host name; where that
    // is a loopback address (a Debian /etc/hosts), the first address of an
    // interface that is up and not loopback.
    static QString hostAddress();

    // Sends the probes from a new socket and opens the window for an answer.
    void probe();
    bool searching() const { return m_window.isActive(); }
    // Ends the window now, as its timer does (tests drive it).
    void closeWindow();

    // The server's answer, on the UI thread.
    void ProcessCBServer(const QHostAddress &from);

    int socketCount() const { return m_sockets.size(); }

Q_SIGNALS:
    void probeSent(const QHostAddress &to, quint16 port);
    // An answer was taken: HostName is set and saved.
    void serverFound(const QString &address);
    // The window of a search closed; found says whether an answer was taken.
    void searchFinished(bool found);
    // A datagram that changed nothing, and why (for the log and tests).
    void datagramIgnored(const QString &why);

private:
    void onDatagram(TMySocket *socket, const QByteArray &data, const QHostAddress &from, quint16 port);

    Varnix &m_v;
    Session &m_session;
    SettingsStore &m_store;
    std::function<QString()> m_localAddress;
    QList<TMySocket *> m_sockets; // MySockets: every search's socket, until the program ends
    TMySocket *m_current = nullptr;
    QSet<quint32> m_probed;
    quint16 m_probedPort = 0;
    QTimer m_window;
    bool m_found = false;
};

} // namespace tavik
