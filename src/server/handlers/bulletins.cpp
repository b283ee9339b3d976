// Bulletins: skSendBoardMsg (publish, or the publisher's change), skDelBoard,
// skBoardInfo, skBoardCon (query), and the valid bulletins a user receives
// at login. Publishing needs BoardID above 0. The audience is everybody
// (TypeID 0), the departments (3) or the people (1) named in ToList; the
// publisher always sees their own bulletin. A bulletin is valid for theDay
// days from its creation; when they are over, it is withdrawn (skDelBoard)
// from the lists of the users online.
#include "handlers.h"
#include "items.h"
#include "texts.h"

#include "server/server.h"
#include "server/session.h"

#include "protocol/daynumber.h"

#include <QLoggingCategory>
#include <QTimer>

#include <cmath>

Q_LOGGING_CATEGORY(lcBulletins, "tavik.server.bulletins")

namespace tavik::server {

namespace {

enum Audience { Everybody = 0, People = 1, Departments = 3 };
// As many receivers as the publishing window lets one choose.
constexpr int MaxReceivers = 16;

bool receives(const AccountRow &viewer, const BulletinRow &row)
{
    const TCBBoardMSG &b = row.board;
    if (viewer.id == b.FromID)
        return true;
    switch (b.TypeID) {
    case Everybody:
        return true;
    case People:
        return items::parseIdList(b.ToList, MaxReceivers).contains(viewer.id);
    case Departments:
        return items::parseIdList(b.ToList, MaxReceivers).contains(viewer.branchId);
    default:
        return false;
    }
}

QList<qint32> onlineReceivers(Server &server, const BulletinRow &row)
{
    return items::onlineWhere(server, [&](const AccountRow &a) { return receives(a, row); });
}

// Only the publisher changes or deletes a bulletin.
bool mayChange(qint32 userId, const BulletinRow &row)
{
    return row.board.FromID == userId;
}

std::optional<BulletinRow> bulletinOf(Server &server, qint32 id)
{
    return server.storage().bulletins().get(id);
}

TCBBoardMSG withName(const Directory &directory, TCBBoardMSG b)
{
    if (const AccountRow *a = directory.account(b.FromID))
        b.FromName = a->loginName;
    return b;
}

TCBBoardSub summary(const TCBBoardMSG &b)
{
    TCBBoardSub s;
    s.id = b.id;
    s.FromID = b.FromID;
    s.FromName = b.FromName;
    s.WhoName = b.WhoName;
    s.CreateDate = b.CreateDate;
    s.HintDate = b.HintDate;
    s.Title = b.Title;
    s.TypeID = b.TypeID;
    s.theWeek = b.theWeek;
    s.theDay = b.theDay;
    s.ToList = b.ToList;
    return s;
}

bool valid(const BulletinRow &row, double now)
{
    return row.board.CreateDate + row.board.theDay > now;
}

// Receivers that name nobody in the directory are left out.
QString cleanReceivers(const Directory &directory, qint32 audience, const QString &list)
{
    QList<qint32> ids;
    for (qint32 id : items::parseIdList(list, MaxReceivers)) {
        const bool known = audience == People ? items::activeAccount(directory, id) != nullptr
                                              : directory.department(id) != nullptr;
        if (known)
            ids << id;
    }
    return items::formatIdList(ids);
}

void onSendBoardMsg(Session &s, const TCBBoardMSG &r)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    const Directory &directory = server.directory();
    const AccountRow *me = items::activeAccount(directory, s.userId());
    if (!me)
        return;
    if (me->boardId <= 0) {
        qCInfo(lcBulletins) << "user" << me->id << "may not publish bulletins";
        return;
    }
    if (r.Title.trimmed().isEmpty() ||
        (r.TypeID != Everybody && r.TypeID != People && r.TypeID != Departments))
        return;
    BulletinStore &store = server.storage().bulletins();

    std::optional<BulletinRow> old;
    if (r.id != 0) {
        old = store.get(r.id);
        if (!old)
            return;
        if (!mayChange(me->id, *old)) {
            qCInfo(lcBulletins) << "user" << me->id << "may not change bulletin" << r.id;
            return;
        }
    }
    BulletinRow row;
    TCBBoardMSG &b = row.board;
    b = r;
    b.FromID = me->id;
    b.FromName.clear();
    row.deptId = me->branchId;
    b.CreateDate = old ? old->board.CreateDate : items::now();
    if (!items::plausibleDay(b.HintDate))
        b.HintDate = items::now();
    b.theDay = qBound(1, r.theDay, 100000);
    b.theWeek = (r.theWeek >= -1 && r.theWeek <= 7) ? r.theWeek : -1;
    b.ToList = b.TypeID == Everybody ? QString() : cleanReceivers(directory, b.TypeID, r.ToList);
    b.Length = qMax(0, r.Length);
    // IDC is the server's: the text bound to the bulletin when it was stored.
    b.IDC = old ? old->board.IDC : 0;

    QList<qint32> before;
    if (old) {
        before = onlineReceivers(server, *old);
        b.id = old->board.id;
        if (!store.updateByPublisher(row))
            return;
    } else {
        const bool ok = items::insertWithText(
            server.storage(), me->id, TextOfBulletin, r.IDC, [&] { return store.insert(row); },
            [&](qint32 id, qint32 textId) {
                b.id = id;
                b.IDC = textId;
                return store.updateByPublisher(row);
            });
        if (!ok) {
            qCWarning(lcBulletins) << "could not store a bulletin of user" << me->id;
            return;
        }
    }
    // Lists show a bulletin once per notice: a changed one is taken away
    // first, then announced anew to its present audience.
    TCBBoardMSG gone;
    gone.id = b.id;
    const QByteArray removed = packet(skDelBoard, gone);
    for (qint32 id : std::as_const(before))
        server.sendTo(id, removed);
    if (!valid(row, items::now()))
        return;
    const QByteArray notice = packet(skBoardMSG, summary(withName(directory, b)));
    for (qint32 id : onlineReceivers(server, row))
        server.sendTo(id, notice);
}

void onDelBoard(Session &s, const TCBBoardMSG &r)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    BulletinStore &store = server.storage().bulletins();
    const auto row = store.get(r.id);
    if (!row)
        return;
    if (!mayChange(s.userId(), *row)) {
        qCInfo(lcBulletins) << "user" << s.userId() << "may not delete bulletin" << r.id;
        return;
    }
    const QList<qint32> receivers = onlineReceivers(server, *row);
    Storage &st = server.storage();
    if (!st.database().transaction([&] {
            return store.remove(row->board.id) && st.texts().removeItem(TextOfBulletin, row->board.id);
        }))
        return;
    TCBBoardMSG gone;
    gone.id = row->board.id;
    gone.FromID = row->board.FromID;
    const QByteArray p = packet(skDelBoard, gone);
    for (qint32 id : receivers)
        server.sendTo(id, p);
}

bool mayRead(const Directory &directory, const AccountRow &viewer, const BulletinRow &row)
{
    return receives(viewer, row) || items::inScope(directory, viewer, row.deptId);
}

void onBoardInfo(Session &s, const TCBBoardSub &r)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    const AccountRow *me = server.directory().account(s.userId());
    const auto row = server.storage().bulletins().get(r.id);
    if (!me || !row || !mayRead(server.directory(), *me, *row))
        return;
    s.post(packet(skBoardInfo, withName(server.directory(), row->board)));
}

void onBoardCon(Session &s, const TCBBoardCon &q)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    const Directory &directory = server.directory();
    const AccountRow *me = directory.account(s.userId());
    if (!me)
        return;
    BulletinQuery query;
    query.reach = items::reachOf(*me);
    // Whole days: the range ends with the last day's last moment.
    if (q.BeginDate1 != -1 && std::isfinite(q.BeginDate1) && std::isfinite(q.BeginDate2)) {
        query.hintDates.from = std::floor(q.BeginDate1);
        if (q.BeginDate2 > 0)
            query.hintDates.to = std::floor(q.BeginDate2) + 1 - 1e-9;
    }
    query.fromName = items::condition(q.FromName);
    query.whoName = items::condition(q.WhoName);
    query.text = items::condition(q.Title);
    QList<BulletinRow> rows;
    if (!server.storage().bulletins().find(query, items::MaxAnswerRows + 1, &rows))
        return;
    if (rows.size() > items::MaxAnswerRows) {
        qCInfo(lcBulletins) << "bulletin query of user" << me->id << "cut at" << items::MaxAnswerRows
                            << "rows";
        rows.resize(items::MaxAnswerRows);
    }
    QList<TCBBoardSub> hits;
    hits.reserve(rows.size());
    for (const BulletinRow &row : std::as_const(rows))
        hits << summary(withName(directory, row.board));
    items::sendNumbered(s, skQueryBoard, hits, &TCBSendQuryBoard::CBBoardSub);
}

// A bulletin ends after its days of validity. Users who log in later do not
// get it; those online when it ends have it taken off their lists here.
class ExpirySweeper : public QObject
{
public:
    explicit ExpirySweeper(Server &server) : QObject(&server), server_(server), last_(items::now())
    {
        timer_.setInterval(server.config().bulletinSweepMs);
        connect(&timer_, &QTimer::timeout, this, &ExpirySweeper::sweep);
        timer_.start();
    }

private:
    void sweep()
    {
        const double now = items::now();
        QList<BulletinRow> ended;
        if (!server_.storage().bulletins().endedBetween(last_, now, &ended))
            return; // tried again, over the longer span, next time
        last_ = now;
        for (const BulletinRow &row : std::as_const(ended)) {
            TCBBoardMSG gone;
            gone.id = row.board.id;
            gone.FromID = row.board.FromID;
            const QByteArray p = packet(skDelBoard, gone);
            for (qint32 id : onlineReceivers(server_, row))
                server_.sendTo(id, p);
        }
    }

    Server &server_;
    QTimer timer_;
    double last_; // bulletins that ended up to here are withdrawn
};

void sendAtLogin(Session &s)
{
    // Nobody has a bulletin to lose before the first login.
    items::perServer<ExpirySweeper>(s.server());

    Server &server = s.server();
    const AccountRow *me = server.directory().account(s.userId());
    if (!me)
        return;
    QList<BulletinRow> rows;
    if (!server.storage().bulletins().validAt(items::now(), &rows))
        return;
    items::sendList(s, skBoardMSG, rows, [&](const BulletinRow &row) {
        return receives(*me, row) ? std::optional(summary(withName(server.directory(), row.board)))
                                  : std::nullopt;
    });
}

} // namespace

void registerBulletinHandlers(Registry &registry)
{
    registry.handlers.on<TCBBoardMSG>(skSendBoardMsg, &onSendBoardMsg);
    registry.handlers.on<TCBBoardMSG>(skDelBoard, &onDelBoard);
    registry.handlers.on<TCBBoardSub>(skBoardInfo, &onBoardInfo);
    registry.handlers.on<TCBBoardCon>(skBoardCon, &onBoardCon);
    registry.afterLogin.push_back(&sendAtLogin);
    texts::setAccess(TextOfBulletin, texts::itemAccess(&bulletinOf, &mayRead, &mayChange));
}

} // namespace tavik::server
