/*
 * Implements the helpers declared in items.h: wire-time day checks, the level rules that decide
 * who stands above whom and how far a viewer reaches, query conditions and date spans, storing an
 * item together with its pending text in one transaction, and the comma-framed id lists. None of
 * these functions keeps state of its own; each reads the Directory, Server or Storage it is
 * passed, so results follow the directory as it stands at the call.
 */
#include "items.h"

#include "server/server.h"
#include "server/session.h"

#include "protocol/daynumber.h"

#include <QDateTime>

#include <cmath>
#include <memory>

namespace tavik::server::items {

double now()
{
    return daynumber::fromDateTime(QDateTime::currentDateTime());
}

bool plausibleDay(double day)
{
    // isfinite rejects NaN and infinities before the range test; the upper bound is exclusive.
    return std::isfinite(day) && day >= 1 && day < 2958466;
}

const AccountRow *activeAccount(const Directory &directory, qint32 id)
{
    const AccountRow *a = directory.account(id);
    return a && !a->deleted ? a : nullptr;
}

// Returns 0 for an unknown author. Example: a level 1 author in department 5, which has users of
// levels 2 and 3, gets the level 2 user; with nobody above in 5, the search moves to 5's parent.
qint32 defaultSuperior(const Directory &directory, qint32 authorId)
{
    const AccountRow *author = directory.account(authorId);
    if (!author)
        return 0;
    QSet<qint32> seen;
    qint32 dept = author->branchId;
    // seen stops a loop when department parents form a cycle.
    while (dept != 0 && !seen.contains(dept)) {
        seen.insert(dept);
        const AccountRow *best = nullptr;
        for (const AccountRow &a : directory.accounts()) {
            if (a.deleted || a.id == authorId || a.branchId != dept || a.levelId <= author->levelId)
                continue;
            // accounts() is in directory order, so the first of a level wins.
            if (!best || a.levelId < best->levelId)
                best = &a;
        }
        if (best)
            return best->id;
        const DepartmentRow *d = directory.department(dept);
        // A department missing from the directory ends the climb with 0.
        dept = d ? d->parentId : 0;
    }
    return 0;
}

bool isSuperiorOf(const Directory &directory, const AccountRow &viewer, const AccountRow &author)
{
    // Levels of 0 and below are all staff, whatever their numbers.
    if (viewer.levelId <= 0 || viewer.id == author.id || viewer.levelId <= author.levelId)
        return false;
    // Same-level viewers fail the level test above, so peers never count as superiors.
    return directory.departmentAndBelow(viewer.branchId).contains(author.branchId);
}

bool inScope(const Directory &directory, const AccountRow &viewer, qint32 itemDeptId)
{
    if (viewer.levelId >= 3)
        return true;
    if (viewer.levelId == 2)
        return directory.departmentAndBelow(viewer.branchId).contains(itemDeptId);
    if (viewer.levelId == 1)
        return viewer.branchId == itemDeptId;
    return false;
}

rows::Reach reachOf(const AccountRow &viewer)
{
    rows::Reach r;
    r.userId = viewer.id;
    r.departmentId = viewer.branchId;
    // Levels 0 and below leave the kind Reach starts with; userId and departmentId are always
    // filled.
    if (viewer.levelId >= 3)
        r.kind = rows::Reach::Everything;
    else if (viewer.levelId == 2)
        r.kind = rows::Reach::DepartmentAndBelow;
    else if (viewer.levelId == 1)
        r.kind = rows::Reach::Department;
    return r;
}

QList<qint32> onlineWhere(Server &server, const std::function<bool(const AccountRow &)> &pick)
{
    QList<qint32> out;
    for (auto it = server.online().cbegin(); it != server.online().cend(); ++it) {
        // Online ids the directory no longer knows are skipped rather than passed to pick.
        const AccountRow *a = server.directory().account(it.key());
        if (a && pick(*a))
            out << a->id;
    }
    return out;
}

rows::DaySpan querySpan(double from, double to)
{
    rows::DaySpan span;
    // to is used only when from is; from 45000 with to 0 gives an open-ended span, and from -1
    // gives no range at all.
    if (from != -1 && std::isfinite(from)) {
        span.from = from;
        if (to > 0 && std::isfinite(to))
            span.to = to;
    }
    return span;
}

QString condition(const QString &text)
{
    return text.trimmed();
}

bool matches(const QString &value, const QString &cond)
{
    return cond.isEmpty() || value.contains(cond, Qt::CaseSensitive);
}

bool insertWithText(Storage &storage, qint32 authorId, TextOwner owner, qint32 provisionalId,
                    const std::function<std::optional<qint32>()> &insert,
                    const std::function<bool(qint32 id, qint32 textId)> &bind)
{
    // Fails unless insert gives an id, exactly one pending text binds to the provisional id, and
    // bind succeeds.
    return storage.database().transaction([&] {
        const auto id = insert();
        if (!id)
            return false;
        const auto texts = storage.texts().bindPending(authorId, owner, *id, {provisionalId});
        return texts && texts->size() == 1 && bind(*id, texts->first());
    });
}

void sendSeries(Session &session, QList<QByteArray> packets)
{
    session.sendSeries(std::move(packets));
}

QList<qint32> parseIdList(const QString &list, int max)
{
    QList<qint32> out;
    const auto parts = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        bool ok = false;
        const qint32 id = p.trimmed().toInt(&ok);
        // Bad and repeated ids are skipped before the max test, so they never use up the limit:
        // ",12,x,12,-3,37," with max 2 gives 12 and 37.
        if (!ok || id <= 0 || out.contains(id))
            continue;
        if (out.size() >= max)
            break;
        out << id;
    }
    return out;
}

QString formatIdList(const QList<qint32> &ids)
{
    if (ids.isEmpty())
        return {};
    // Frames every id in commas, so [12, 37] gives ",12,37,", which parseIdList reads back; an
    // empty list gives an empty string, not ",".
    QString s = QStringLiteral(",");
    for (qint32 id : ids)
        s += QString::number(id) + QLatin1Char(',');
    return s;
}

} // namespace tavik::server::items
