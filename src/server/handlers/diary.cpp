// Work diary: skWork (a new entry, or the author's change), skDelWork,
// skWorkInfo, skQueryWork, and the entries a user may see at login. Who
// sees an entry follows its visibility: 0 everybody, 1 the author alone,
// 2 the author's department, 3 and 4 the author's superiors.
#include "handlers.h"
#include "items.h"

#include "server/server.h"
#include "server/session.h"

#include "protocol/daynumber.h"
#include "protocol/gbk.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDiary, "tavik.server.diary")

namespace tavik::server {

namespace {

enum Visibility { Public = 0, Personal = 1, Department = 2, Superior = 3, SuperiorToo = 4 };

bool mayRead(const Directory &directory, const AccountRow &viewer, const TCBWork &w)
{
    if (viewer.id == w.UserID)
        return true;
    switch (w.TypeID) {
    case Public:
        return true;
    case Department:
        return viewer.branchId == w.DeptID;
    case Superior:
    case SuperiorToo: {
        const AccountRow *author = directory.account(w.UserID);
        return author && items::isSuperiorOf(directory, viewer, *author);
    }
    default:
        // Personal, and any value we do not know: the author alone.
        return false;
    }
}

TCBWork withName(const Directory &directory, TCBWork w)
{
    if (const AccountRow *a = directory.account(w.UserID))
        w.UserName = a->loginName;
    return w;
}

TCBWorkSub summary(const TCBWork &w)
{
    TCBWorkSub s;
    s.Workid = w.Workid;
    s.Title = w.Title;
    s.UserID = w.UserID;
    s.UserName = w.UserName;
    s.CreateDate = w.CreateDate;
    s.WorkDate = w.WorkDate;
    s.TypeID = w.TypeID;
    s.DeptID = w.DeptID;
    return s;
}

// Online users who may read the entry.
QList<qint32> onlineReaders(Server &server, const TCBWork &w)
{
    return items::onlineWhere(server, [&](const AccountRow &a) { return mayRead(server.directory(), a, w); });
}

void takeAuthorFields(TCBWork &to, const TCBWork &from)
{
    to.Title = from.Title;
    to.Content = from.Content.left(qBound(0, from.Length, 1000));
    to.Length = int(to.Content.size());
    to.WorkDate =
        items::plausibleDay(from.WorkDate) ? from.WorkDate : daynumber::fromDate(QDate::currentDate());
    to.TypeID = from.TypeID;
    to.Remark = from.Remark;
    to.TrueFileName = from.TrueFileName;
    to.FileName = from.FileName;
    to.FileSize = from.FileSize;
}

void onWork(Session &s, const TCBWork &r)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    const AccountRow *me = items::activeAccount(server.directory(), s.userId());
    if (!me || r.Title.trimmed().isEmpty())
        return;
    DiaryStore &store = server.storage().diary();

    QList<qint32> before; // readers of the entry before a change
    TCBWork w;
    if (r.Workid == 0) {
        takeAuthorFields(w, r);
        w.UserID = me->id;
        w.DeptID = me->branchId;
        w.CreateDate = items::now();
        const auto id = store.insert(w);
        if (!id) {
            qCWarning(lcDiary) << "could not store a diary entry of user" << me->id;
            return;
        }
        w.Workid = *id;
    } else {
        const auto old = store.get(r.Workid);
        if (!old)
            return;
        if (old->UserID != me->id) {
            qCInfo(lcDiary) << "user" << me->id << "may not change diary entry" << r.Workid;
            return;
        }
        before = onlineReaders(server, *old);
        w = *old;
        takeAuthorFields(w, r);
        if (!store.updateByAuthor(w))
            return;
    }
    w = withName(server.directory(), w);
    const QList<qint32> after = onlineReaders(server, w);
    const QByteArray added = packet(skWork, summary(w));
    for (qint32 id : after)
        server.sendTo(id, added);
    // Those who may no longer read it lose it from their list.
    TCBWork gone;
    gone.Workid = w.Workid;
    const QByteArray removed = packet(skDelWork, gone);
    for (qint32 id : std::as_const(before)) {
        if (!after.contains(id))
            server.sendTo(id, removed);
    }
}

void onDelWork(Session &s, const TCBWork &r)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    DiaryStore &store = server.storage().diary();
    const auto old = store.get(r.Workid);
    if (!old)
        return;
    if (old->UserID != s.userId()) {
        qCInfo(lcDiary) << "user" << s.userId() << "may not delete diary entry" << r.Workid;
        return;
    }
    const QList<qint32> readers = onlineReaders(server, *old);
    if (!store.remove(old->Workid))
        return;
    TCBWork gone;
    gone.Workid = old->Workid;
    gone.UserID = old->UserID;
    const QByteArray p = packet(skDelWork, gone);
    for (qint32 id : readers)
        server.sendTo(id, p);
}

void onWorkInfo(Session &s, const TCBWork &r)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    const AccountRow *me = server.directory().account(s.userId());
    const auto w = server.storage().diary().get(r.Workid);
    if (!me || !w || !mayRead(server.directory(), *me, *w))
        return;
    s.post(packet(skWorkInfo, withName(server.directory(), *w)));
}

void onQueryWork(Session &s, const TCBWork &q)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    const Directory &directory = server.directory();
    const AccountRow *me = directory.account(s.userId());
    if (!me)
        return;
    DiaryQuery query;
    query.reach = items::reachOf(*me);
    query.levelId = me->levelId;
    query.workDates = items::querySpan(q.WorkDate, q.CreateDate);
    query.title = items::condition(q.Title);
    query.remark = items::condition(q.Remark);
    query.userName = items::condition(q.UserName);
    const QString content =
        items::condition(gbk::decode(q.Content.left(qBound(0, q.Length, int(q.Content.size())))));
    // The content is stored as the GBK bytes clients send. A trail byte
    // may look like an ASCII character, so a byte match only narrows the
    // entries down; the text is compared here. A condition that does not
    // survive the way to bytes and back is compared here alone.
    const QByteArray contentBytes = gbk::encode(content);
    if (gbk::decode(contentBytes) == content)
        query.contentBytes = contentBytes;
    QList<TCBWork> rows;
    if (!server.storage().diary().find(query, items::MaxAnswerRows + 1, &rows))
        return;
    QList<TCBWork> hits;
    for (const TCBWork &row : std::as_const(rows)) {
        if (!items::matches(gbk::decode(row.Content), content))
            continue;
        if (hits.size() == items::MaxAnswerRows) {
            qCInfo(lcDiary) << "diary query of user" << me->id << "cut at" << items::MaxAnswerRows << "rows";
            break;
        }
        hits << withName(directory, row);
    }
    items::sendNumbered(s, skQueryWork, hits, &TCBSendQuryWork::WorkData);
}

void sendAtLogin(Session &s)
{
    Server &server = s.server();
    const Directory &directory = server.directory();
    const AccountRow *me = directory.account(s.userId());
    if (!me)
        return;
    // Beyond the public, own and department entries: those for superiors
    // by the people the user stands above (nobody, for staff).
    QList<TCBWork> rows;
    if (!server.storage().diary().candidatesFor(me->id, me->branchId, me->levelId, &rows))
        return;
    items::sendList(s, skWork, rows, [&](const TCBWork &w) {
        return mayRead(directory, *me, w) ? std::optional(summary(withName(directory, w))) : std::nullopt;
    });
}

} // namespace

void registerDiaryHandlers(Registry &registry)
{
    registry.handlers.on<TCBWork>(skWork, &onWork);
    registry.handlers.on<TCBWork>(skDelWork, &onDelWork);
    registry.handlers.on<TCBWork>(skWorkInfo, &onWorkInfo);
    registry.handlers.on<TCBWork>(skQueryWork, &onQueryWork);
    registry.afterLogin.push_back(&sendAtLogin);
}

} // namespace tavik::server
