/*
 * Runs a search for the server over UDP. probe() makes a new TMySocket, sends packet(skServer) to
 * every address from probeTargets on the configured server port, records those addresses and port,
 * and starts the single-shot window. Each arriving datagram goes through onDatagram, which passes
 * only an skServer answer on the current socket, before any other answer was taken, from a probed
 * address and port, on to ProcessCBServer. That stores the address in Varnix and the settings
 * store and ends the search. closeWindow reports searchFinished only while m_current is set, and
 * ProcessCBServer clears it, so a timeout after a taken answer reports nothing more.
 */
#include "serverdiscovery.h"

#include "directory/varnix.h"
#include "protocol/protocol.h"
#include "session/session.h"
#include "settings/settingsstore.h"
#include "tmysocket.h"

#include <QHostInfo>
#include <QLoggingCategory>
#include <QNetworkInterface>

namespace tavik {

Q_LOGGING_CATEGORY(lcDiscovery, "tavik.discovery")

ServerDiscovery::ServerDiscovery(Varnix &v, Session &session, SettingsStore &store, QObject *parent)
    : QObject(parent), m_v(v), m_session(session), m_store(store),
      m_localAddress(&ServerDiscovery::hostAddress)
{
    // One window per probe: a later probe() restarts it, and its timeout ends the search through
    // closeWindow.
    m_window.setSingleShot(true);
    m_window.setInterval(AcceptWindowMs);
    connect(&m_window, &QTimer::timeout, this, &ServerDiscovery::closeWindow);
}

ServerDiscovery::~ServerDiscovery() = default;

QStringList ServerDiscovery::probeTargets(const QString &localIp)
{
    // Loopback always comes first, and is the only target when the local address is not a dotted
    // IPv4 address.
    QStringList targets{QStringLiteral("127.0.0.1")};
    bool ok = false;
    QHostAddress(localIp).toIPv4Address(&ok);
    // The dot count also requires a text of exactly four parts, besides parsing as IPv4.
    if (!ok || localIp.count(QLatin1Char('.')) != 3)
        return targets;
    const QString prefix = localIp.left(localIp.lastIndexOf(QLatin1Char('.')) + 1);
    for (int n = 1; n <= 255; ++n)
        targets.append(prefix + QString::number(n));
    return targets;
}

QString ServerDiscovery::hostAddress()
{
    // A loopback address is only the fallback, returned when neither pass finds another IPv4
    // address.
    QString loopback;
    for (const QHostAddress &a : QHostInfo::fromName(QHostInfo::localHostName()).addresses()) {
        if (a.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        if (!a.isLoopback())
            return a.toString();
        if (loopback.isEmpty())
            loopback = a.toString();
    }
    // Reached when the host name resolves to loopback addresses only, or to none.
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.ip().isLoopback())
                return e.ip().toString();
    }
    return loopback;
}

void ServerDiscovery::probe()
{
    const QString local = m_localAddress ? m_localAddress() : QString();
    auto *socket = new TMySocket(m_v, this);
    socket->LocalIP = local;
    connect(socket, &TMySocket::datagramArrived, this,
            [this, socket](const QByteArray &data, const QHostAddress &from, quint16 port) {
                onDatagram(socket, data, from, port);
            });
    // Sockets of earlier searches are kept; their late answers fail the current-socket test in
    // onDatagram.
    m_sockets.append(socket);
    m_current = socket;
    m_found = false;
    m_probed.clear();
    // The port is read from Varnix now, so a later change of the setting does not change which
    // answers count.
    m_probedPort = quint16(m_v.ServerPort);

    const QByteArray probe = packet(skServer);
    socket->RemotePort = m_probedPort;
    for (const QString &target : probeTargets(local)) {
        socket->RemoteAdd = target;
        // The probed set holds numeric IPv4 values, matched against the sender of an answer.
        m_probed.insert(QHostAddress(target).toIPv4Address());
        Q_EMIT probeSent(QHostAddress(target), m_probedPort);
        socket->SendBuffer(probe); // a failed send is one address fewer, nothing more
    }
    m_window.start();
}

void ServerDiscovery::closeWindow()
{
    // The window counts as open while m_current is set, not while the timer runs.
    const bool wasOpen = m_current != nullptr;
    m_window.stop();
    m_current = nullptr;
    if (wasOpen)
        Q_EMIT searchFinished(m_found);
}

void ServerDiscovery::onDatagram(TMySocket *socket, const QByteArray &data, const QHostAddress &from,
                                 quint16 port)
{
    // readPending never passes an empty datagram, so the first byte always exists.
    const quint8 kind = quint8(data.at(0));
    QString why;
    // The kind is tested first, so update datagrams are refused even inside the window.
    if (kind == skBuildFile || kind == skUpdateFile)
        why = QStringLiteral("update datagram");
    else if (kind != skServer)
        why = QStringLiteral("unknown kind");
    else if (socket != m_current || m_found)
        why = QStringLiteral("answer outside the search window");
    else if (port != m_probedPort || !m_probed.contains(from.toIPv4Address()))
        why = QStringLiteral("answer from an address that was not probed");
    if (!why.isEmpty()) {
        qCInfo(lcDiscovery) << "ignored datagram from" << from.toString() << port << ":" << why;
        Q_EMIT datagramIgnored(why);
        return;
    }
    ProcessCBServer(from);
}

void ServerDiscovery::ProcessCBServer(const QHostAddress &from)
{
    // While a session is up or connecting, nothing is stored and m_found stays false, so the
    // window stays open.
    if (m_session.connected() || m_session.connecting()) {
        Q_EMIT datagramIgnored(QStringLiteral("answer while connected"));
        return;
    }
    // Set before anything else, so any further answer of this search fails the test in onDatagram.
    m_found = true;
    const QString address = from.toString();
    m_v.HostName = address;
    m_v.HostIP = address;
    // If the key cannot be opened, only the in-memory host is changed.
    if (auto key = m_store.openKey(RegistryRoot::CurrentUser, m_v.AppKey + QStringLiteral("\\Login")))
        key->writeString(QStringLiteral("HostName"), address);
    qCInfo(lcDiscovery) << "server found at" << address;
    // The search is over before anyone reacts: a login dialog opened from
    // here must not see further answers of the same search.
    m_window.stop();
    m_current = nullptr;
    Q_EMIT serverFound(address);
    Q_EMIT searchFinished(true);
}

} // namespace tavik
