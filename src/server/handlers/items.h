// What the report, diary, bulletin and message handlers share: who stands
// above whom, how far a user's queries reach, query conditions, items
// stored with their long text, and the lists and numbered answer series
// they send.
#pragma once

#include "server/directory.h"
#include "server/storage/rows.h"
#include "server/storage/texts.h"

#include "protocol/protocol.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tavik::server {

class Server;
class Session;
class Storage;

namespace items {

// The time on the wire, now.
double now();

// A day number from 1900 to 9999; anything else (NaN included) is not a date.
bool plausibleDay(double day);

// The one T of a server: made at first use as a child of the server (T is a
// QObject whose constructor takes the server) and gone with it.
template <typename T>
T &perServer(Server &server)
{
    static QHash<const Server *, QPointer<T>> made;
    QPointer<T> &t = made[&server];
    if (!t)
        t = new T(server);
    return *t;
}

// The account of a user who may act: exists and is not deleted.
const AccountRow *activeAccount(const Directory &directory, qint32 id);

// The nearest user of a higher level in the author's department, else in
// the department above it, and so on up; the lowest such level wins, then
// the directory order. 0 when there is none (the author is at the top).
qint32 defaultSuperior(const Directory &directory, qint32 authorId);

// viewer stands above author: a higher level, and the author works in the
// viewer's department or one below it.
bool isSuperiorOf(const Directory &directory, const AccountRow &viewer, const AccountRow &author);

// How far a user's queries and look-ups reach beyond the items they take
// part in: level 3 everything, level 2 their department and those below it,
// level 1 their own department, staff nothing more.
bool inScope(const Directory &directory, const AccountRow &viewer, qint32 itemDeptId);

// inScope() for queries that run in the database; userId is the viewer's.
rows::Reach reachOf(const AccountRow &viewer);

// A query answers at most this many rows; it fetches one more to tell that
// the answer was cut.
constexpr int MaxAnswerRows = 10'000;

// Online users the predicate picks.
QList<qint32> onlineWhere(Server &server, const std::function<bool(const AccountRow &)> &pick);

// A text condition as the query dialogs send it: blanks around it mean
// nothing, and an empty condition matches everything.
QString condition(const QString &text);
// Case-sensitive substring match of a condition made by condition().
bool matches(const QString &value, const QString &cond);
// The dates of a report or diary query: from -1 means no range; to 0 or
// less means no end.
rows::DaySpan querySpan(double from, double to);

// Stores a new item and, in the same transaction, gives it the text its
// author sent just before under the provisional id: insert() stores the
// item and returns its id, then bind(id, textId) writes both into it.
bool insertWithText(Storage &storage, qint32 authorId, TextOwner owner, qint32 provisionalId,
                    const std::function<std::optional<qint32>()> &insert,
                    const std::function<bool(qint32 id, qint32 textId)> &bind);

// Sends whole packets as the client reads them, so a long series never
// piles up in the server's memory.
void sendSeries(Session &session, QList<QByteArray> packets);

// Sends a list of items as a series: one packet of kind for each row that
// record() turns into a record; rows it gives nothing for are left out.
template <typename Row, typename Make>
void sendList(Session &session, quint8 kind, const QList<Row> &rows, Make record)
{
    QList<QByteArray> packets;
    packets.reserve(rows.size());
    for (const Row &row : rows) {
        if (const auto r = record(row))
            packets << packet(kind, *r);
    }
    sendSeries(session, std::move(packets));
}

// Sends a query's answer: one packet of kind per hit, numbered Current 1
// to Count, the hit in the answer's field.
template <typename Answer, typename Hit>
void sendNumbered(Session &session, quint8 kind, const QList<Hit> &hits, Hit Answer::*field)
{
    QList<QByteArray> packets;
    packets.reserve(hits.size());
    for (qsizetype i = 0; i < hits.size(); ++i) {
        Answer a;
        a.Current = qint32(i + 1);
        a.Count = qint32(hits.size());
        a.*field = hits.at(i);
        packets << packet(kind, a);
    }
    sendSeries(session, std::move(packets));
}

// Employee ids named in a list like ",12,37,5,": each id once, in order,
// at most max; anything that is not a positive number is skipped.
QList<qint32> parseIdList(const QString &list, int max);
QString formatIdList(const QList<qint32> &ids);

} // namespace items
} // namespace tavik::server
