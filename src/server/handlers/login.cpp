// skLogin: checks the version and the password, refuses or accepts, then
// sends the directory and the user's own items (Session::acceptLogin).
#include "handlers.h"

#include "server/server.h"
#include "server/session.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLogin, "tavik.server.login")

namespace tavik::server {

namespace {

TCBLoginResult loginReply(const ServerConfig &config)
{
    TCBLoginResult r;
    r.IsLogin = true;
    r.isOnlyUp = config.isOnlyUp;
    r.IsLevel = config.isLevel;
    r.URL = config.url;
    r.ServerFtp = config.ftp.onServerHost;
    r.ClientFtp = config.ftp.enabled();
    if (r.ClientFtp) {
        r.UserName = config.ftp.user;
        r.Password = config.ftp.password;
        r.fptPort = config.ftp.port;
        r.ftpIP = config.ftp.host;
        r.ftpPath = config.ftp.path;
    }
    return r;
}

void refuse(Session &s, const QString &why)
{
    TCBLoginResult r;
    r.IsLogin = false;
    r.Result = why;
    s.stream(packet(skLoginResult, r));
    // The client closes too; we do not wait for it.
    s.closeAfterFlush();
}

void finishLogin(Session &s, const TCBLogin &login, bool passwordOk)
{
    Server &server = s.server();
    if (server.stopping())
        return refuse(s, ServerStopped);
    const AccountRow *account = server.directory().accountByLogin(login.LoginName);
    if (!account || !passwordOk) {
        qCInfo(lcLogin) << "refused login from" << s.peerAddress() << ": wrong name or password";
        return refuse(s, PasswordError);
    }
    // Told only to someone who knows the password.
    if (account->deleted)
        return refuse(s, UserIsDeleted);
    if (server.sessionOf(account->id))
        return refuse(s, SameUserJustLogin);

    const qint32 id = account->id;
    LiveInfo live;
    live.state = login.State.trimmed().isEmpty() ? QStringLiteral("联机") : login.State.trimmed();
    live.localIp = login.LocalIP;
    live.localPort = login.LocalPort;
    live.ip = s.peerAddress();
    live.port = s.peerPort();
    server.goOnline(s, id, live);

    TCBLoginResult reply = loginReply(server.config());
    reply.Modify = qBound(0, account->modify, 3);
    s.stream(packet(skLoginResult, reply));
    s.acceptLogin(id, server.directory().snapshot());

    TCBStateChanged arrived;
    arrived.ID = id;
    arrived.State = live.state;
    server.broadcast(packet(skStateChanged, arrived), id);
    qCInfo(lcLogin) << "user" << id << "logged in from" << live.ip;
}

void onLogin(Session &s, const TCBLogin &login)
{
    // The one handler for a connection that is not logged in yet: a second
    // login on the same connection is not ours to make sense of.
    if (s.phase() != Session::Phase::Connected)
        return s.drop("login on a connection that already sent one");
    Server &server = s.server();
    if (server.stopping())
        return refuse(s, ServerStopped);
    if (login.Version != Ver)
        return refuse(s, NeedNewVersion);
    const AccountRow *account = server.directory().accountByLogin(login.LoginName);
    const QString hash = account ? account->passwordHash : server.decoyHash();
    s.setAuthenticating(login.LoginName);
    // The password that verified last time, against the same stored hash:
    // a reconnect costs no full check (see VerifiedLogins).
    if (account && server.config().rememberVerified &&
        server.verifiedLogins().matches(account->id, hash, login.Password))
        return finishLogin(s, login, true);
    server.verifyPassword(s, login.Password, hash, [login, hash](Session &session, bool ok) {
        Server &server = session.server();
        const AccountRow *checked = server.directory().accountByLogin(login.LoginName);
        // Only while the hash it was checked against is still the stored one.
        if (ok && checked && !checked->deleted && checked->passwordHash == hash &&
            server.config().rememberVerified)
            server.verifiedLogins().remember(checked->id, hash, login.Password);
        finishLogin(session, login, ok);
    });
}

} // namespace

void registerLoginHandlers(Registry &registry)
{
    registry.handlers.on<TCBLogin>(skLogin, &onLogin);
}

} // namespace tavik::server
