// skChangeNameAndPassword: a user changes their own display name and
// password within the rights of their account (Modify).
#include "handlers.h"

#include "server/password.h"
#include "server/server.h"
#include "server/session.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAccount, "tavik.server.account")

namespace tavik::server {

namespace {

bool mayChangeName(int modify)
{
    return modify == 0 || modify == 2;
}

bool mayChangePassword(int modify)
{
    return modify == 0 || modify == 1;
}

void onChangeNameAndPassword(Session &s, const TCBChangeNameAndPassword &change)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    const qint32 id = s.userId();
    // Only one's own account; a record naming somebody else changes nothing.
    if (change.ID != id) {
        qCInfo(lcAccount) << "user" << id << "tried to change account" << change.ID;
        return;
    }
    const AccountRow *account = server.directory().account(id);
    if (!account)
        return;
    const QString name = change.Name.trimmed();
    const QString newPassword = change.Password.trimmed();
    if (name.isEmpty())
        return;
    const bool nameChanges = name != account->name;
    const int modify = account->modify;
    // A request that asks for anything it may not do is refused whole; the
    // client reports the missing answer as a failure.
    if ((nameChanges && !mayChangeName(modify)) || (!newPassword.isEmpty() && !mayChangePassword(modify))) {
        qCInfo(lcAccount) << "user" << id << "asked for a change their account does not allow";
        return;
    }
    const QString hash =
        newPassword.isEmpty() ? QString() : password::hash(newPassword, server.config().pbkdf2Iterations);
    if (!server.storage().accounts().changeNameAndPassword(id, nameChanges ? name : QString(), hash)) {
        qCWarning(lcAccount) << "could not store the change of user" << id;
        return;
    }
    if (!hash.isEmpty()) {
        server.directory().setPasswordHash(id, hash);
        server.verifiedLogins().forget(id);
    }
    if (nameChanges)
        server.directory().setName(id, name);

    TCBNameAndPasswordChanged notice;
    notice.ID = id;
    notice.Name = name;
    const QByteArray p = packet(skNameAndPasswordChanged, notice);
    if (nameChanges)
        server.broadcast(p);
    else
        s.post(p); // a password alone concerns nobody else
}

} // namespace

void registerAccountHandlers(Registry &registry)
{
    registry.handlers.on<TCBChangeNameAndPassword>(skChangeNameAndPassword, &onChangeNameAndPassword);
}

} // namespace tavik::server
