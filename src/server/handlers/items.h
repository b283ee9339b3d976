// What the report, diary, bulletin and message handlers share: who stands
// above whom, how far a user's queries reach, query conditions, and long
// answer series.
#pragma once

#include "server/directory.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tavik::server {

class Session;

namespace items {

// The time on the wire, now.
double now();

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

// A text condition as the query dialogs send it: blanks around it mean
// nothing, and an empty condition matches everything.
QString condition(const QString &text);
// Case-sensitive substring match of a condition made by condition().
bool matches(const QString &value, const QString &cond);

// Date range of a query: from -1 means no range; to 0 or less means no end.
struct DateRange
{
    bool used = false;
    double from = 0;
    double to = 0; // inclusive
    bool contains(double day) const { return !used || (day >= from && (to <= 0 || day <= to)); }
};

// Sends whole packets as the client reads them, so a long series never
// piles up in the server's memory.
void sendSeries(Session &session, QList<QByteArray> packets);

// Employee ids named in a list like ",12,37,5,": each id once, in order,
// at most max; anything that is not a positive number is skipped.
QList<qint32> parseIdList(const QString &list, int max);
QString formatIdList(const QList<qint32> &ids);

} // namespace items
} // namespace tavik::server
