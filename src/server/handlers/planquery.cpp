// Plan query (skQueryPlan) and status and quality statistics (skQueryCon).
// Text conditions match as substrings, a date range whose first day is
// negative is not used, and the asker sees only plans they may see: staff
// their own, leaders their department's (and below for level 2), level 3
// everything. Answers are series numbered Current 1 to Count; an empty
// answer sends nothing.
#include "plans.h"

#include "handlers.h"

#include "server/server.h"
#include "server/session.h"

#include "protocol/gbk.h"

#include <QLoggingCategory>

#include <cmath>
#include <map>

Q_LOGGING_CATEGORY(lcPlanQuery, "tavik.server.planquery")

namespace tavik::server {

namespace {

// The most rows one answer carries; a wider question is to be narrowed.
constexpr int MaxAnswerRows = 10'000;
// The most plans one question looks at.
constexpr int MaxScannedPlans = 200'000;

// Conditions as SQL text with '?' for every outside value.
struct Where
{
    QStringList parts;
    QVariantList values;

    void add(const QString &part, const QVariantList &v = {})
    {
        parts << part;
        values += v;
    }
    QString text() const { return parts.isEmpty() ? QString() : parts.join(QLatin1String(" AND ")); }
};

QString idList(const QSet<qint32> &ids)
{
    QStringList out;
    for (qint32 id : ids)
        out << QString::number(id); // our own integers, never client text
    return out.join(QLatin1Char(','));
}

// Limits a question to what the asker may see; false when that is nothing.
bool addScope(Server &server, const AccountRow &me, bool ownAsIssuerToo, Where &w)
{
    const plans::Oversight o = plans::oversightOf(server, me);
    if (o.everything)
        return true;
    QString own =
        ownAsIssuerToo ? QStringLiteral("p.from_id = ? OR p.to_id = ?") : QStringLiteral("p.to_id = ?");
    QVariantList v = ownAsIssuerToo ? QVariantList{me.id, me.id} : QVariantList{me.id};
    if (!o.departments.isEmpty()) {
        const QString depts = idList(o.departments);
        own += ownAsIssuerToo
                   ? QStringLiteral(" OR p.to_dept_id IN (%1) OR p.from_dept_id IN (%1)").arg(depts)
                   : QStringLiteral(" OR p.to_dept_id IN (%1)").arg(depts);
    }
    w.add(QLatin1Char('(') + own + QLatin1Char(')'), v);
    return true;
}

// People whose current name contains the text.
QSet<qint32> peopleNamed(Server &server, const QString &text)
{
    QSet<qint32> out;
    for (const AccountRow &a : server.directory().accounts())
        if (a.name.contains(text))
            out.insert(a.id);
    return out;
}

QSet<qint32> departmentsNamed(Server &server, const QString &text)
{
    QSet<qint32> out;
    for (const DepartmentRow &d : server.directory().departments())
        if (d.name.contains(text))
            out.insert(d.id);
    return out;
}

// false: nobody can match, the answer is empty.
bool addIdCondition(const QString &column, const QSet<qint32> &ids, Where &w)
{
    if (ids.isEmpty())
        return false;
    w.add(QStringLiteral("%1 IN (%2)").arg(column, idList(ids)));
    return true;
}

void addRange(const QString &column, double first, double last, Where &w)
{
    if (!std::isfinite(first) || first < 0)
        return; // not used
    w.add(QStringLiteral("%1 >= ? AND %1 <= ?").arg(column), {first, std::isfinite(last) ? last : first});
}

void onQueryPlan(Session &s, const TCBQueryPlan &q)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    const AccountRow *me = server.directory().account(s.userId());
    if (!me)
        return;
    PlanStore &store = server.storage().plans();
    Where w;
    addScope(server, *me, true, w);

    const QString toName = q.ToName.trimmed();
    const QString fromName = q.FromName.trimmed();
    const QString toDept = q.ToDeptName.trimmed();
    const QString fromDept = q.FromDeptName.trimmed();
    if (!toName.isEmpty() && !addIdCondition(QStringLiteral("p.to_id"), peopleNamed(server, toName), w))
        return;
    if (!fromName.isEmpty() && !addIdCondition(QStringLiteral("p.from_id"), peopleNamed(server, fromName), w))
        return;
    if (!toDept.isEmpty() &&
        !addIdCondition(QStringLiteral("p.to_dept_id"), departmentsNamed(server, toDept), w))
        return;
    if (!fromDept.isEmpty() &&
        !addIdCondition(QStringLiteral("p.from_dept_id"), departmentsNamed(server, fromDept), w))
        return;
    if (const QString title = q.Title.trimmed(); !title.isEmpty())
        w.add(store.contains(QStringLiteral("p.title")), {title});
    // A stage text matches in its preview or anywhere in its long text.
    const struct
    {
        QString text;
        const char *column;
        int seq;
    } stages[] = {{q.PlanText.trimmed(), "p.plan_text", 1},
                  {q.DoText.trimmed(), "p.do_text", 2},
                  {q.CheckText.trimmed(), "p.check_text", 3},
                  {q.ActionText.trimmed(), "p.action_text", 4}};
    for (const auto &stage : stages) {
        if (stage.text.isEmpty())
            continue;
        w.add(QStringLiteral("(%1 OR EXISTS (SELECT 1 FROM long_texts t WHERE t.type_id = 1 AND t.pid = p.id "
                             "AND t.seq = %2 AND t.provisional_id = 0 AND %3))")
                  .arg(store.contains(QLatin1String(stage.column)))
                  .arg(stage.seq)
                  .arg(store.contains(QStringLiteral("t.content"))),
              {stage.text, gbk::encode(stage.text)});
    }
    addRange(QStringLiteral("p.begin_date"), q.BeginDate1, q.BeginDate2, w);
    addRange(QStringLiteral("p.plan_date"), q.PlanDate1, q.PlanDate2, w);
    addRange(QStringLiteral("p.end_date"), q.EndDate1, q.EndDate2, w);
    if (q.TheDay != 0)
        w.add(QStringLiteral("p.the_day = ?"), {q.TheDay});
    if (q.DayHours != 0)
        w.add(QStringLiteral("p.day_hours = ?"), {q.DayHours});
    if (q.Quality >= 0)
        w.add(QStringLiteral("p.quality = ?"), {q.Quality});
    if (q.Status >= 0)
        w.add(QStringLiteral("p.status = ?"), {q.Status});
    if (q.priority >= 0)
        w.add(QStringLiteral("p.priority = ?"), {q.priority});

    const auto rows = store.select(w.text(), w.values, MaxScannedPlans);
    if (!rows)
        return;
    const double today = plans::now();
    const bool aheadUsed = q.AheadBegin != 0 || q.AheadEnd != 0;
    QList<TCBPlan> found;
    for (const PlanRow &r : *rows) {
        const TCBPlan p = plans::forClient(server, r, today);
        const qint32 over = qint32(p.OverDay);
        if (over < q.OverDayBegin || over > q.OverDayEnd)
            continue;
        const qint32 ahead = plans::aheadDays(p);
        if (aheadUsed && (ahead < q.AheadBegin || ahead > q.AheadEnd))
            continue;
        found << p;
        if (found.size() >= MaxAnswerRows) {
            qCInfo(lcPlanQuery) << "plan query of user" << me->id << "cut at" << MaxAnswerRows << "rows";
            break;
        }
    }
    QList<QByteArray> out;
    for (int i = 0; i < found.size(); ++i) {
        TCBSendQury row;
        row.Current = i + 1;
        row.Count = int(found.size());
        row.PlanData = found[i];
        out << packet(skQueryPlan, row);
    }
    plans::streamPackets(s, std::move(out));
}

struct Tally
{
    qint32 deptId = 0;
    qint32 personId = 0;
    TCBStatus status;
    TCBQuality quality;
};

// Position of each department in a depth-first walk of the tree.
QHash<qint32, int> treeOrder(const Directory &dir)
{
    QHash<qint32, QList<qint32>> children;
    QSet<qint32> known;
    for (const DepartmentRow &d : dir.departments())
        known.insert(d.id);
    QList<qint32> roots;
    for (const DepartmentRow &d : dir.departments()) {
        if (known.contains(d.parentId) && d.parentId != d.id)
            children[d.parentId] << d.id;
        else
            roots << d.id;
    }
    QHash<qint32, int> order;
    QList<qint32> stack;
    for (auto it = roots.crbegin(); it != roots.crend(); ++it)
        stack << *it;
    while (!stack.isEmpty()) {
        const qint32 id = stack.takeLast();
        if (order.contains(id))
            continue; // a cycle
        order.insert(id, int(order.size()));
        const QList<qint32> below = children.value(id);
        for (auto it = below.crbegin(); it != below.crend(); ++it)
            stack << *it;
    }
    return order;
}

void onQueryCon(Session &s, const TCBQueryCon &q)
{
    if (!s.requireLogin())
        return;
    if (q.typeID != 0 && q.typeID != 1)
        return;
    Server &server = s.server();
    const Directory &dir = server.directory();
    const AccountRow *me = dir.account(s.userId());
    if (!me)
        return;
    Where w;
    addScope(server, *me, false, w);
    if (const QString dept = q.DeptName.trimmed();
        !dept.isEmpty() && !addIdCondition(QStringLiteral("p.to_dept_id"), departmentsNamed(server, dept), w))
        return;
    if (const QString name = q.UserName.trimmed();
        !name.isEmpty() && !addIdCondition(QStringLiteral("p.to_id"), peopleNamed(server, name), w))
        return;
    addRange(QStringLiteral("p.begin_date"), q.BeginDate1, q.BeginDate2, w);
    const auto rows = server.storage().plans().select(w.text(), w.values, MaxScannedPlans);
    if (!rows)
        return;

    // One row per department and person: departments as in the tree, each
    // followed by those below it; people in the directory's order.
    const QHash<qint32, int> deptOrder = treeOrder(dir);
    QHash<qint32, int> personOrder;
    for (int i = 0; i < dir.accounts().size(); ++i)
        personOrder.insert(dir.accounts()[i].id, i);
    std::map<std::pair<int, int>, Tally> tallies;
    const double today = plans::now();
    const double dateShown = std::isfinite(q.BeginDate1) && q.BeginDate1 >= 0 ? q.BeginDate1 : 0;
    for (const PlanRow &r : *rows) {
        const TCBPlan p = plans::forClient(server, r, today);
        const std::pair<int, int> key{deptOrder.value(r.toDeptId, INT_MAX),
                                      personOrder.value(p.ToID, INT_MAX)};
        auto [it, added] = tallies.try_emplace(key);
        Tally &t = it->second;
        if (added) {
            t.status.DeptID = t.quality.DeptID = r.toDeptId;
            t.status.DeptName = t.quality.DeptName = p.DeptName;
            t.status.toID = t.quality.toID = p.ToID;
            t.status.toName = t.quality.toName = p.ToName;
            t.status.BeginDate = t.quality.BeginDate = dateShown;
        }
        TCBStatus &st = t.status;
        switch (p.Status) {
        case 1:
            ++st.doing;
            break;
        case 2:
            ++st.done;
            break;
        case 3:
            ++st.stop;
            break;
        default:
            ++st.nodo;
            break;
        }
        ++st.allCount;
        if (p.OverDay > 0)
            ++(p.Status == 2 ? st.OverCount : st.OverWaitCount);
        TCBQuality &qu = t.quality;
        switch (p.Quality) {
        case 1:
            ++qu.Quality1;
            break;
        case 2:
            ++qu.Quality2;
            break;
        case 3:
            ++qu.Quality3;
            break;
        case 4:
            ++qu.Quality4;
            break;
        case 5:
            ++qu.Quality5;
            break;
        case 6:
            ++qu.Quality6;
            break;
        default:
            ++qu.Quality0;
            break;
        }
        ++qu.allCount;
        qu.allInte += p.Inte;
    }
    QList<QByteArray> out;
    const int count = int(qMin<size_t>(tallies.size(), MaxAnswerRows));
    int current = 0;
    for (const auto &[key, t] : tallies) {
        if (current >= count)
            break;
        ++current;
        if (q.typeID == 0) {
            TCBSendQuryStatus row;
            row.Current = current;
            row.Count = count;
            row.CBStatus = t.status;
            out << packet(skQueryStatus, row);
        } else {
            TCBSendQuryQuality row;
            row.Current = current;
            row.Count = count;
            row.CBQuality = t.quality;
            out << packet(skQueryQuality, row);
        }
    }
    plans::streamPackets(s, std::move(out));
}

} // namespace

void registerPlanQueryHandlers(Registry &registry)
{
    registry.handlers.on<TCBQueryPlan>(skQueryPlan, &onQueryPlan);
    registry.handlers.on<TCBQueryCon>(skQueryCon, &onQueryCon);
}

} // namespace tavik::server
