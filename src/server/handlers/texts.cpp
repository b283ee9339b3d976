// skUpdateText and skTextInfo: long texts of plans, reports and bulletins.
// The author of a text is always the logged-in user, whatever fromID says.
#include "texts.h"

#include "handlers.h"

#include "server/server.h"
#include "server/session.h"

#include <QLoggingCategory>
#include <QSet>

#include <map>

Q_LOGGING_CATEGORY(lcTexts, "tavik.server.texts")

namespace tavik::server {

namespace {

std::map<qint32, texts::Access> &accessTable()
{
    static std::map<qint32, texts::Access> table;
    return table;
}

bool lastWriter(Server &, qint32 userId, const TextRow &row)
{
    return row.fromId == userId;
}

bool mayRead(Server &server, qint32 userId, const TextRow &row)
{
    const auto it = accessTable().find(row.typeId);
    if (it == accessTable().end() || !it->second.mayRead)
        return lastWriter(server, userId, row);
    return it->second.mayRead(server, userId, row);
}

bool mayWrite(Server &server, qint32 userId, const TextRow &row)
{
    const auto it = accessTable().find(row.typeId);
    if (it == accessTable().end() || !it->second.mayWrite)
        return lastWriter(server, userId, row);
    return it->second.mayWrite(server, userId, row);
}

bool knownOwner(qint32 typeId)
{
    return typeId == TextOfPlan || typeId == TextOfReport || typeId == TextOfBulletin;
}

void onUpdateText(Session &s, const TCBText &t)
{
    if (!s.requireLogin())
        return;
    if (!knownOwner(t.TypeID))
        return;
    Server &server = s.server();
    TextStore &store = server.storage().texts();
    const qint32 user = s.userId();
    if (t.id < 0) {
        // Waits for the item this user sends next.
        if (!store.putPending(user, t.id, t.TypeID, t.Content))
            qCWarning(lcTexts) << "could not keep a pending text of user" << user;
        return;
    }
    const auto row = store.text(t.id);
    // The id must name a stored text of the item the record says it belongs to.
    if (!row || row->typeId != t.TypeID || row->pid != t.PID) {
        qCInfo(lcTexts) << "user" << user << "wrote to long text" << t.id << "which names no text of item"
                        << t.TypeID << t.PID;
        return;
    }
    if (!mayWrite(server, user, *row)) {
        qCInfo(lcTexts) << "user" << user << "may not change long text" << t.id;
        return;
    }
    if (!store.replace(row->id, user, t.Content))
        qCWarning(lcTexts) << "could not store long text" << t.id;
}

void onTextInfo(Session &s, const TCBTextList &list)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    TextStore &store = server.storage().texts();
    QSet<qint32> seen;
    QByteArray out;
    for (const QString &part : list.IDList.split(QLatin1Char(','))) {
        bool ok = false;
        const qint32 id = part.trimmed().toInt(&ok);
        // Provisional ids name no stored text.
        if (!ok || id <= 0 || seen.contains(id))
            continue;
        seen.insert(id);
        const auto row = store.text(id);
        if (!row || row->content.isEmpty() || !mayRead(server, s.userId(), *row))
            continue;
        TCBText t;
        t.id = row->id;
        t.fromID = row->fromId;
        t.TypeID = row->typeId;
        t.Seq = row->seq;
        t.PID = row->pid;
        t.Length = qint32(row->content.size());
        t.Content = row->content;
        out += packet(skUpdateText, t);
    }
    if (!out.isEmpty())
        s.post(out);
}

} // namespace

namespace texts {

void setAccess(qint32 typeId, Access access)
{
    accessTable()[typeId] = std::move(access);
}

} // namespace texts

void registerTextHandlers(Registry &registry)
{
    registry.handlers.on<TCBText>(skUpdateText, &onUpdateText);
    registry.handlers.on<TCBTextList>(skTextInfo, &onTextInfo);
    // Provisional ids count from 1 again in a new client run, so pending
    // texts never outlive the session that sent them.
    registry.afterLogin.push_back([](Session &s) { s.server().storage().texts().dropPending(s.userId()); });
}

} // namespace tavik::server
