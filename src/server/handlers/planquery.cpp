// Plan query (skQueryPlan) and status and quality statistics (skQueryCon).
// Text conditions match as substrings, a date range whose first day is
// negative is not used, and the asker sees only plans they may see: staff
// their own, leaders their department's (and below for level 2), level 3
// everything. The database does the matching and counting; answers are
// series numbered Current 1 to Count; an empty answer sends nothing.
#include "plans.h"

#include "handlers.h"

#include "server/server.h"
#include "server/session.h"

#include <QLoggingCategory>

#include <algorithm>
#include <climits>
#include <cmath>
#include <tuple>

Q_LOGGING_CATEGORY(lcPlanQuery, "tavik.server.planquery")

namespace tavik::server {

namespace {

// The most rows one answer carries; a wider question is to be narrowed.
constexpr int MaxAnswerRows = 10'000;

// A range of day numbers; unused when its first day is negative or no number.
std::optional<PlanConditions::Days> dayRange(double first, double last)
{
    if (!std::isfinite(first) || first < 0)
        return std::nullopt;
    return PlanConditions::Days{first, std::isfinite(last) ? last : first};
}

void onQueryPlan(Session &s, const TCBQueryPlan &q)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    const AccountRow *me = server.directory().account(s.userId());
    if (!me)
        return;
    PlanConditions c;
    c.reach = plans::reachOf(*me);
    c.issuedToo = true;
    c.toName = q.ToName.trimmed();
    c.fromName = q.FromName.trimmed();
    c.toDeptName = q.ToDeptName.trimmed();
    c.fromDeptName = q.FromDeptName.trimmed();
    c.title = q.Title.trimmed();
    c.stages = {q.PlanText.trimmed(), q.DoText.trimmed(), q.CheckText.trimmed(), q.ActionText.trimmed()};
    c.begin = dayRange(q.BeginDate1, q.BeginDate2);
    c.due = dayRange(q.PlanDate1, q.PlanDate2);
    c.end = dayRange(q.EndDate1, q.EndDate2);
    if (q.TheDay != 0)
        c.theDay = q.TheDay;
    if (q.DayHours != 0)
        c.dayHours = q.DayHours;
    if (q.Quality >= 0)
        c.quality = q.Quality;
    if (q.Status >= 0)
        c.status = q.Status;
    if (q.priority >= 0)
        c.priority = q.priority;
    c.overDays = PlanConditions::Span{q.OverDayBegin, q.OverDayEnd};
    if (q.AheadBegin != 0 || q.AheadEnd != 0)
        c.aheadDays = PlanConditions::Span{q.AheadBegin, q.AheadEnd};
    c.today = plans::now();

    // One more than is sent tells that the answer was cut.
    auto rows = server.storage().plans().find(c, MaxAnswerRows + 1);
    if (!rows)
        return;
    if (rows->size() > MaxAnswerRows) {
        qCInfo(lcPlanQuery) << "plan query of user" << me->id << "cut at" << MaxAnswerRows << "rows";
        rows->resize(MaxAnswerRows);
    }
    QList<QByteArray> out;
    out.reserve(rows->size());
    for (int i = 0; i < rows->size(); ++i) {
        TCBSendQury row;
        row.Current = i + 1;
        row.Count = int(rows->size());
        row.PlanData = plans::forClient(server, rows->at(i), c.today);
        out << packet(skQueryPlan, row);
    }
    plans::streamPackets(s, std::move(out));
}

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
    // Counted where each plan was received.
    PlanConditions c;
    c.reach = plans::reachOf(*me);
    c.issuedToo = false;
    c.toDeptName = q.DeptName.trimmed();
    c.toName = q.UserName.trimmed();
    c.begin = dayRange(q.BeginDate1, q.BeginDate2);
    c.today = plans::now();
    auto tallies = server.storage().plans().tally(c);
    if (!tallies)
        return;

    // One row per department and person: departments as in the tree, each
    // followed by those below it; people in the directory's order; those the
    // directory no longer knows last.
    const QHash<qint32, int> deptOrder = treeOrder(dir);
    QHash<qint32, int> personOrder;
    for (int i = 0; i < dir.accounts().size(); ++i)
        personOrder.insert(dir.accounts()[i].id, i);
    const auto key = [&](const PlanTally &t) {
        return std::tuple(deptOrder.value(t.deptId, INT_MAX), personOrder.value(t.personId, INT_MAX),
                          t.deptId, t.personId);
    };
    std::sort(tallies->begin(), tallies->end(),
              [&](const PlanTally &a, const PlanTally &b) { return key(a) < key(b); });
    if (tallies->size() > MaxAnswerRows)
        tallies->resize(MaxAnswerRows);

    const double dateShown = c.begin ? c.begin->first : 0;
    QList<QByteArray> out;
    out.reserve(tallies->size());
    const int count = int(tallies->size());
    for (int i = 0; i < count; ++i) {
        const PlanTally &t = tallies->at(i);
        const AccountRow *person = dir.account(t.personId);
        const DepartmentRow *dept = dir.department(t.deptId);
        const QString deptName = dept ? dept->name : QString();
        const QString toName = person ? person->name : t.storedToName;
        if (q.typeID == 0) {
            TCBSendQuryStatus row;
            row.Current = i + 1;
            row.Count = count;
            TCBStatus &st = row.CBStatus;
            st.DeptID = t.deptId;
            st.DeptName = deptName;
            st.toID = t.personId;
            st.toName = toName;
            st.BeginDate = dateShown;
            st.nodo = t.notStarted;
            st.doing = t.doing;
            st.done = t.done;
            st.stop = t.paused;
            st.allCount = t.all;
            st.OverCount = t.overdueDone;
            st.OverWaitCount = t.overdueOpen;
            out << packet(skQueryStatus, row);
        } else {
            TCBSendQuryQuality row;
            row.Current = i + 1;
            row.Count = count;
            TCBQuality &qu = row.CBQuality;
            qu.DeptID = t.deptId;
            qu.DeptName = deptName;
            qu.toID = t.personId;
            qu.toName = toName;
            qu.BeginDate = dateShown;
            qint32 *grades[] = {&qu.Quality0, &qu.Quality1, &qu.Quality2, &qu.Quality3,
                                &qu.Quality4, &qu.Quality5, &qu.Quality6};
            for (size_t g = 0; g < t.quality.size(); ++g)
                *grades[g] = t.quality[g];
            qu.allCount = t.all;
            qu.allInte = qint32(std::clamp<qint64>(t.score, INT_MIN, INT_MAX));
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
