// Work plans: due dates (skHoDay), creation (skSendPlan), opening
// (skPlanInfo), progress, checks and grading (skUpdatePlan), deletion
// (skDelPlan), department work (skDeptPlan), handover (skMove) and the
// plans sent at login. Every change is committed before anyone hears of it;
// the issuer and assignee hear of it as their trees need.
#include "plans.h"

#include "handlers.h"
#include "items.h"
#include "texts.h"

#include "server/server.h"
#include "server/session.h"

#include "protocol/daynumber.h"

#include <QLoggingCategory>

#include <cmath>
#include <memory>

// Refusals are logged at info level and storage failures at warning level, under this one
// category.
Q_LOGGING_CATEGORY(lcPlans, "tavik.server.plans")

namespace tavik::server {

namespace plans {

Oversight oversightOf(Server &server, const AccountRow &user)
{
    Oversight o;
    // Levels above 3 also oversee everything. A level of 0 or below leaves both fields empty, so
    // such a user oversees nothing.
    if (user.levelId >= 3)
        o.everything = true;
    else if (user.levelId == 2)
        o.departments = server.directory().departmentAndBelow(user.branchId);
    else if (user.levelId == 1)
        o.departments.insert(user.branchId);
    return o;
}

PlanReach reachOf(const AccountRow &user)
{
    // Plans and reports (see onQueryLog in reports.cpp) take their store condition from the same
    // items::reachOf rule, so one account reaches the same departments in both.
    return items::reachOf(user);
}

bool mayView(Server &server, qint32 userId, const PlanRow &row)
{
    // Issuer and assignee pass before any directory lookup, so they see the plan even when their
    // account row is gone.
    if (row.plan.FromID == userId || row.plan.ToID == userId)
        return true;
    const AccountRow *user = server.directory().account(userId);
    if (!user)
        return false;
    const Oversight o = oversightOf(server, *user);
    // The department ids are the ones stored on the row at creation or handover, not the people's
    // current departments.
    return o.everything || o.departments.contains(row.toDeptId) || o.departments.contains(row.fromDeptId);
}

double now()
{
    // A fractional day number: the whole part is the date and the fraction is the time of day,
    // which is why callers floor it before counting days.
    return daynumber::fromDateTime(QDateTime::currentDateTime());
}

qint32 overDays(const TCBPlan &plan, double today)
{
    // Example: an open plan with PlanDate 45000.0 on today 45003.7 gives floor 45003 minus 45000,
    // so 3 days overdue.
    double end = today;
    if (plan.Status == 2) {
        // A finished plan whose EndDate is under NoEndDateBefore has no usable completion day, so
        // it counts as never overdue.
        if (plan.EndDate < NoEndDateBefore)
            return 0;
        end = plan.EndDate;
    }
    const double days = std::floor(end) - std::floor(plan.PlanDate);
    // Finishing early gives a negative difference, which becomes 0. The cap at a million days
    // keeps the conversion to qint32 from overflowing.
    return days > 0 ? qint32(qMin(days, 1e6)) : 0;
}

qint32 aheadDays(const TCBPlan &plan)
{
    if (plan.Status != 2 || plan.EndDate < NoEndDateBefore)
        return 0;
    // Example: PlanDate 45010 and EndDate 45007.5 give 45010 minus 45007, so 3 days ahead.
    const double days = std::floor(plan.PlanDate) - std::floor(plan.EndDate);
    return days > 0 ? qint32(qMin(days, 1e6)) : 0;
}

TCBPlan forClient(Server &server, const PlanRow &row, double today)
{
    // Works on a copy; the stored row is never changed here.
    TCBPlan p = row.plan;
    const Directory &dir = server.directory();
    // Names are looked up at send time, so renames show at once. A missing account or department
    // leaves the stored name in place.
    if (const AccountRow *from = dir.account(p.FromID))
        p.FromName = from->name;
    if (const AccountRow *to = dir.account(p.ToID))
        p.ToName = to->name;
    if (const DepartmentRow *dept = dir.department(row.toDeptId))
        p.DeptName = dept->name;
    p.OverDay = quint32(overDays(p, today));
    // Outgoing records always carry TypeID 0; on incoming records onUpdatePlan uses TypeID to pick
    // the kind of change.
    p.TypeID = 0;
    return p;
}

void streamPackets(Session &session, QList<QByteArray> packets)
{
    // The list is moved into the session, so the caller's copy is left empty.
    session.sendSeries(std::move(packets));
}

} // namespace plans

namespace {

using plans::forClient;
using plans::mayView;

// Days before today that finished plans are still sent in the lists at login
// and in department work; older ones are found by a query.
constexpr int FinishedKeptDays = 90;
// Neither a typo nor a hostile client makes the due-date walk run long.
constexpr quint32 MaxDays = 3650;
// The ceiling for a plan's daily hours, applied at creation and on each progress report.
constexpr quint32 MaxDayHours = 24;
// Day numbers of 1900-01-01 and 9999-12-31.
constexpr double FirstDay = 2;
constexpr double LastDay = 2958465;

bool validDay(double d)
{
    // Used for the start day a client sends. NaN, infinities and days outside the two ends above
    // are refused.
    return std::isfinite(d) && d >= FirstDay && d <= LastDay;
}

} // namespace

namespace plans {

QDate dueDate(QDate start, quint32 days, const ServerConfig &config)
{
    // Holds Qt day-of-week numbers, where 1 is Monday and 7 is Sunday.
    QSet<int> weekend(config.weekendDays.begin(), config.weekendDays.end());
    if (weekend.size() >= 7)
        weekend.clear(); // a calendar without working days is a mistake
    QSet<QDate> holidays;
    for (const QString &h : config.holidays) {
        const QDate d = QDate::fromString(h, Qt::ISODate);
        // Holiday strings that are not valid ISO dates are skipped, not reported.
        if (d.isValid())
            holidays.insert(d);
    }
    QDate d = start;
    // With 0 days the loop never runs, and start comes back unchanged, even when it is a weekend
    // day or a holiday.
    quint32 left = qMin(days, MaxDays);
    // Bounded even when the holiday list covers years.
    for (int guard = 0; left > 0 && guard < 100'000; ++guard) {
        // Counting begins on the day after start, so start itself is never a working day of the
        // plan. Example with weekend {6,7}: a Friday start with 1 day skips Saturday and Sunday
        // and ends on Monday.
        d = d.addDays(1);
        if (!weekend.contains(d.dayOfWeek()) && !holidays.contains(d))
            --left;
    }
    return d;
}

double dueDay(double begin, qint32 days, const ServerConfig &config)
{
    if (std::isnan(begin))
        return 0;
    // Out-of-range starts are pulled to the nearest end; an infinite start becomes LastDay.
    const QDate start = daynumber::toDate(qBound(FirstDay, begin, LastDay));
    const QDate due = dueDate(start, quint32(qMax(0, days)), config);
    // Adding working days to a start near the far end can pass 9999-12-31, so the result is
    // clamped back to LastDay.
    return qMin(daynumber::fromDate(due), LastDay);
}

} // namespace plans

namespace {

using plans::dueDate;

// May issue plans at all: a leader, anyone when the site does not restrict
// staff (isOnlyUp false), or staff allowed outside their department.
bool mayIssue(const ServerConfig &config, const AccountRow &user)
{
    return user.levelId > 0 || !config.isOnlyUp || user.outDept == 1;
}

// Whom a user may give work to, as the recipient picker offers them.
bool mayAssignTo(Server &server, const AccountRow &user, const AccountRow *target)
{
    if (!target || target->deleted)
        return false;
    // Giving a plan to oneself needs no issuing right. A deleted self was already refused above.
    if (target->id == user.id)
        return true;
    const ServerConfig &config = server.config();
    if (!mayIssue(config, user))
        return false;
    // OutDept staff and users on an unrestricted site are treated as level 3, so they may reach
    // anyone. Otherwise the role is the user's own level, which is at least 1 here because
    // mayIssue passed.
    const int role = (user.outDept == 1 || !config.isOnlyUp) ? 3 : user.levelId;
    if (role >= 3)
        return true;
    if (role == 2)
        return server.directory().departmentAndBelow(user.branchId).contains(target->branchId);
    // Role 1 reaches only the user's own department.
    return target->branchId == user.branchId;
}

// May grade a finished plan: its issuer, any leader but its assignee, and a
// level-3 leader even as its assignee. Nobody else grades their own work,
// not even when they issued it to themselves.
bool mayGrade(Server &server, const AccountRow &user, const PlanRow &row)
{
    if (row.plan.Status != 2)
        return false;
    if (row.plan.ToID == user.id)
        return user.levelId >= 3;
    if (row.plan.FromID == user.id || user.levelId >= 3)
        return true;
    // By now level-3 leaders have returned true, so this covers level 1 and 2 leaders who oversee
    // the issuing or receiving department.
    return user.levelId > 0 && mayView(server, user.id, row);
}

// Whom a user may hand work over to, as the handover's picker offers them:
// it goes by the user's own level alone (no exception for OutDept or an
// unrestricted isOnlyUp), and with IsLevel on it hides the people of rank in
// the user's own department.
bool mayHandOverTo(Server &server, const AccountRow &user, const AccountRow &target)
{
    const int role = user.levelId;
    if (role >= 3)
        return true;
    // Example: with IsLevel on, a level-2 user may not hand work to a level-2 colleague in the
    // same department, but may hand it to someone of that rank in a department below.
    if (server.config().isLevel && target.id != user.id && target.branchId == user.branchId &&
        ((role == 2 && target.levelId > 1) || (role == 1 && target.levelId > 0)))
        return false;
    if (role == 2)
        return server.directory().departmentAndBelow(user.branchId).contains(target.branchId);
    return target.branchId == user.branchId;
}

// Anyone but the assignee who sees an open, ungraded plan may check it.
bool mayCheck(Server &server, const AccountRow &user, const PlanRow &row)
{
    // Quality under 1 means not graded. An open plan cannot be graded yet (mayGrade needs Status
    // 2), so the check window ends when the plan is finished.
    return row.plan.ToID != user.id && row.plan.Status != 2 && row.plan.Quality < 1 &&
           mayView(server, user.id, row);
}

void sendToLeaders(Server &server, const PlanRow &row, const QByteArray &packet)
{
    // The online map's keys are user ids. Staff (level 0 or below) are skipped because they
    // oversee nothing.
    for (auto it = server.online().cbegin(); it != server.online().cend(); ++it) {
        const AccountRow *user = server.directory().account(it.key());
        if (!user || user->levelId <= 0)
            continue;
        const plans::Oversight o = plans::oversightOf(server, *user);
        // Only the receiving department counts here, unlike mayView, which also counts the issuing
        // one.
        if (o.everything || o.departments.contains(row.toDeptId))
            server.sendTo(user->id, packet);
    }
}

// After a change: the assignee's "my work" and the issuer's "issued" lists.
void routeChange(Server &server, const PlanRow &row)
{
    // When a plan's issuer is also its assignee, that user gets both packets, one for each list.
    const TCBPlan out = forClient(server, row, plans::now());
    server.sendTo(out.ToID, packet(skUpdatePlan, out));
    server.sendTo(out.FromID, packet(skSendOverPlan, out));
}

void onHoDay(Session &s, const TCBHo &ho)
{
    if (!s.requireLogin())
        return;
    // Always answered: the client's send button waits for it.
    TCBHo answer = ho;
    // The due day goes back in the BeginDate field; all other fields are echoed as the client sent
    // them.
    answer.BeginDate = plans::dueDay(ho.BeginDate, ho.TheDay, s.server().config());
    s.post(packet(skHoDay, answer));
}

void onSendPlan(Session &s, const TCBPlan &in)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    const AccountRow *me = server.directory().account(s.userId());
    if (!me)
        return;
    // A null or deleted target is refused inside mayAssignTo.
    const AccountRow *target = server.directory().account(in.ToID);
    if (!mayAssignTo(server, *me, target)) {
        qCInfo(lcPlans) << "user" << me->id << "may not give a plan to" << in.ToID;
        return;
    }
    // A blank title or an implausible start day drops the request without an answer.
    if (in.Title.trimmed().isEmpty() || !validDay(in.BeginDate))
        return;

    PlanRow row;
    TCBPlan &p = row.plan;
    p.FromID = me->id; // whatever FromID says
    p.ToID = target->id;
    p.FromName = me->name;
    p.ToName = target->name;
    row.fromDeptId = me->branchId;
    row.toDeptId = target->branchId;
    p.CreateDate = plans::now();
    p.BeginDate = in.BeginDate;
    // TheDay is capped at MaxDays before the due date is computed, so the walk and the stored
    // value agree.
    p.TheDay = qMin(in.TheDay, MaxDays);
    p.DayHours = qMin(in.DayHours, MaxDayHours);
    // The due date is the server's rule, not the client's copy of it.
    p.PlanDate = daynumber::fromDate(dueDate(daynumber::toDate(p.BeginDate), p.TheDay, server.config()));
    // Process holds the calendar days from start to due date. Example: a Friday start of 45000
    // with 1 working day is due Monday 45003, so Process is 3.
    p.Process = qint32(std::lround(p.PlanDate - p.BeginDate));
    p.Title = in.Title;
    p.PlanText = in.PlanText;
    p.DoText = in.DoText;
    p.CheckText = in.CheckText;
    p.ActionText = in.ActionText;
    // Priority is forced into the range 0 to 2, and a negative file size becomes 0.
    p.priority = qBound(0, in.priority, 2);
    p.isNew = true;
    p.TrueFileName = in.TrueFileName;
    p.FileName = in.FileName;
    p.FileSize = qMax(0, in.FileSize);

    // A sub-cycle hangs under a plan its sender issued or works on.
    std::optional<PlanRow> parent;
    // An unknown parent, or one the sender neither issued nor works on, turns the plan into a
    // top-level plan rather than a refused one.
    if (in.PID > 0) {
        parent = server.storage().plans().plan(in.PID);
        if (parent && parent->plan.FromID != me->id && parent->plan.ToID != me->id)
            parent.reset();
    }
    p.PID = parent ? parent->plan.id : 0;

    Storage &st = server.storage();
    // The plan row is added first because the text binding needs its new id. Any step that returns
    // false makes the whole transaction fail, and nobody is told of the plan.
    const bool ok = st.database().transaction([&] {
        const auto id = st.plans().add(row);
        if (!id)
            return false;
        p.id = *id;
        const auto ids =
            st.texts().bindPending(me->id, TextOfPlan, p.id, {in.IDP, in.IDD, in.IDC, in.IDA, in.IDL});
        // Exactly one id must come back for each of the five slots, or nothing is stored.
        if (!ids || ids->size() != 5)
            return false;
        p.IDP = ids->at(0);
        p.IDD = ids->at(1);
        p.IDC = ids->at(2);
        p.IDA = ids->at(3);
        p.IDL = ids->at(4);
        if (!st.plans().update(row))
            return false;
        if (parent) {
            // The parent points only to its latest sub-cycle; a second sub-cycle overwrites the
            // first one's link.
            parent->plan.SID = p.id;
            if (!st.plans().update(*parent))
                return false;
        }
        return true;
    });
    if (!ok) {
        qCWarning(lcPlans) << "could not store a plan of user" << me->id;
        return;
    }
    const TCBPlan out = forClient(server, row, plans::now());
    // The assignee, the issuer and the leaders overseeing the receiving department each get the
    // packet kind their own list expects.
    server.sendTo(out.ToID, packet(skSendPlan, out));
    server.sendTo(out.FromID, packet(skSendOverPlan, out));
    sendToLeaders(server, row, packet(skMySendPlan, out));
}

void onPlanInfo(Session &s, const TCBPlan &in)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    auto row = server.storage().plans().plan(in.id);
    if (!row || !mayView(server, s.userId(), *row))
        return;
    // Only the assignee opening the plan clears isNew. The answer goes out whatever the update
    // returns.
    if (row->plan.ToID == s.userId() && row->plan.isNew) {
        // Seen now: the reminders stop calling it new.
        row->plan.isNew = false;
        server.storage().plans().update(*row);
    }
    s.post(packet(skPlanInfo, forClient(server, *row, plans::now())));
}

void onUpdatePlan(Session &s, const TCBPlan &in)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    const AccountRow *me = server.directory().account(s.userId());
    auto found = server.storage().plans().plan(in.id);
    if (!me || !found)
        return;
    // The change is made on a copy and is stored only after every field for the chosen case is
    // set.
    PlanRow row = *found;
    TCBPlan &p = row.plan;
    const bool assignee = p.ToID == me->id;

    switch (in.TypeID) {
    case 2: // progress by the assignee
        // Once a plan is graded (Quality of 1 or more), its assignee can no longer change it.
        if (!assignee || p.Quality >= 1) {
            qCInfo(lcPlans) << "user" << me->id << "may not report progress on plan" << p.id;
            return;
        }
        // A Status outside 0 to 3 leaves the status as it was, but the remaining fields are still
        // taken.
        if (in.Status >= 0 && in.Status <= 3) {
            // EndDate is stamped only when the plan first becomes finished, so finishing it again
            // keeps the first date. Reopening clears EndDate, so overDays counts to today again.
            if (in.Status == 2 && p.Status != 2)
                p.EndDate = plans::now();
            else if (in.Status != 2)
                p.EndDate = 0;
            p.Status = in.Status;
        }
        // A finished plan shows 0 remaining; an open one takes the client's figure.
        p.Process = p.Status == 2 ? 0 : in.Process;
        p.DayHours = qMin(in.DayHours, MaxDayHours);
        p.PlanText = in.PlanText;
        p.DoText = in.DoText;
        p.CheckText = in.CheckText;
        p.ActionText = in.ActionText;
        p.TrueFileName = in.TrueFileName;
        p.FileName = in.FileName;
        p.FileSize = qMax(0, in.FileSize);
        p.isNew = false;
        // A touched row can no longer be deleted by its issuer (see onDelPlan).
        row.touched = true;
        break;
    case 3: // grading of a finished plan
        if (!mayGrade(server, *me, row)) {
            qCInfo(lcPlans) << "user" << me->id << "may not grade plan" << p.id;
            return;
        }
        // A quality outside 0 to 6 is ignored; the rest of the grading still applies.
        if (in.Quality >= 0 && in.Quality <= 6)
            p.Quality = in.Quality;
        // Score and comment are a leader's.
        if (me->levelId > 0) {
            p.Inte = in.Inte;
            p.ReText = in.ReText;
        }
        break;
    case 4: // a check by someone else
        if (!mayCheck(server, *me, row)) {
            qCInfo(lcPlans) << "user" << me->id << "may not check plan" << p.id;
            return;
        }
        // A check changes only the check text.
        p.CheckText = in.CheckText;
        break;
    default:
        // An unknown TypeID is ignored without an answer.
        return;
    }
    if (!server.storage().plans().update(row)) {
        qCWarning(lcPlans) << "could not store the change of plan" << p.id;
        return;
    }
    // Leaders are not told of progress, grades or checks, only the assignee and the issuer.
    routeChange(server, row);
}

void onDelPlan(Session &s, const TCBPlan &in)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    Storage &st = server.storage();
    const auto row = st.plans().plan(in.id);
    if (!row)
        return;
    // The plan is a copy taken before removal, so it stays usable for the notice after the row is
    // gone.
    const TCBPlan &p = row->plan;
    // Only its issuer, and only while nobody has worked on it.
    if (p.FromID != s.userId() || p.Status != 0 || p.Quality >= 1 || row->touched) {
        qCInfo(lcPlans) << "user" << s.userId() << "may not delete plan" << p.id;
        return;
    }
    const bool ok = st.database().transaction([&] {
        if (!st.plans().remove(p.id) || !st.texts().removeItem(TextOfPlan, p.id))
            return false;
        // Fetches the plan's parent (id equal to its PID) and its sub-cycles (parent_id equal to
        // its id), at most 1000 rows.
        const auto linked =
            st.plans().select(QStringLiteral("p.id = ? OR p.parent_id = ?"), {p.PID, p.id}, 1000);
        if (!linked)
            return false;
        // Links that point at the removed plan are cleared. Every fetched row is written back,
        // even one whose links are unchanged.
        for (PlanRow other : *linked) {
            if (other.plan.SID == p.id)
                other.plan.SID = 0;
            if (other.plan.PID == p.id)
                other.plan.PID = 0;
            if (!st.plans().update(other))
                return false;
        }
        return true;
    });
    if (!ok) {
        qCWarning(lcPlans) << "could not delete plan" << p.id;
        return;
    }
    const QByteArray gone = packet(skDelPlan, forClient(server, *row, plans::now()));
    server.sendTo(p.ToID, gone);
    // A plan issued to oneself is announced once.
    if (p.FromID != p.ToID)
        server.sendTo(p.FromID, gone);
}

// Open plans and recently finished ones, as "and" condition text.
QString currentCondition()
{
    // The placeholder takes the cutoff day. Example: today 45100.6 gives a cutoff of 45100 minus
    // 90, which is 45010, so a plan finished on day 45010 is still listed.
    return QStringLiteral("(p.status <> 2 OR p.end_date >= ?)");
}

void onDeptPlan(Session &s)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    const AccountRow *me = server.directory().account(s.userId());
    // Only leaders ask for department work; staff get no answer.
    if (!me || me->levelId <= 0)
        return;
    const plans::Oversight o = plans::oversightOf(server, *me);
    QString where = currentCondition();
    const double today = plans::now();
    // The cutoff is the first bound value, matching the placeholder of currentCondition. The
    // department ids follow in the order of their placeholders.
    QVariantList values{std::floor(today) - FinishedKeptDays};
    if (!o.everything) {
        // A leader whose oversight holds no department gets no answer.
        if (o.departments.isEmpty())
            return;
        QStringList marks;
        for (qint32 d : o.departments) {
            marks << QStringLiteral("?");
            values << d;
        }
        where += QStringLiteral(" AND p.to_dept_id IN (%1)").arg(marks.join(QStringLiteral(", ")));
    }
    // Filters by receiving department only, returning at most 10000 rows.
    const auto rows = server.storage().plans().select(where, values, 10'000);
    if (!rows)
        return;
    QList<QByteArray> out;
    for (const PlanRow &r : *rows)
        out << packet(skMySendPlan, forClient(server, r, today));
    plans::streamPackets(s, std::move(out));
}

void onMove(Session &s, const TCBMove &move)
{
    if (!s.requireLogin())
        return;
    Server &server = s.server();
    const AccountRow *me = server.directory().account(s.userId());
    if (!me)
        return;
    // Only a level-3 leader hands over somebody else's work.
    if (move.FromID != me->id && me->levelId < 3) {
        qCInfo(lcPlans) << "user" << me->id << "may not hand over the work of" << move.FromID;
        return;
    }
    const AccountRow *from = server.directory().account(move.FromID);
    const AccountRow *to = server.directory().account(move.ToID);
    if (!from || !to || to->deleted || from->id == to->id)
        return;
    if (!mayHandOverTo(server, *me, *to)) {
        qCInfo(lcPlans) << "user" << me->id << "may not hand work over to" << to->id;
        return;
    }
    Storage &st = server.storage();
    QString where = QStringLiteral("p.to_id = ?");
    // A nonzero TypeID moves only unfinished plans; TypeID 0 moves finished ones too.
    if (move.TypeID != 0)
        where += QStringLiteral(" AND p.status <> 2");
    QList<PlanRow> moved;
    const bool ok = st.database().transaction([&] {
        const auto rows = st.plans().select(where, {from->id}, 1'000'000);
        if (!rows)
            return false;
        // The issuer stays as it was. The receiving department follows the new assignee, so
        // oversight moves with the plan, and isNew makes the plans show as new to their new owner.
        for (PlanRow r : *rows) {
            r.plan.ToID = to->id;
            r.plan.ToName = to->name;
            r.toDeptId = to->branchId;
            r.plan.isNew = true;
            if (!st.plans().update(r))
                return false;
            // Only rows that were actually updated are collected, and they are announced after the
            // commit.
            moved << r;
        }
        return true;
    });
    if (!ok) {
        qCWarning(lcPlans) << "could not hand over the work of" << from->id;
        return;
    }
    qCInfo(lcPlans) << "user" << me->id << "handed" << moved.size() << "plans of" << from->id << "to"
                    << to->id;
    const double today = plans::now();
    for (const PlanRow &r : moved) {
        const TCBPlan out = forClient(server, r, today);
        // The old assignee drops each plan, the new one gets it as received work, the issuer's
        // list is refreshed, and leaders of the new department hear of it.
        server.sendTo(from->id, packet(skDelPlan, out));
        server.sendTo(to->id, packet(skSendPlan, out));
        server.sendTo(out.FromID, packet(skSendOverPlan, out));
        sendToLeaders(server, r, packet(skMySendPlan, out));
    }
}

// Runs as an afterLogin hook, so it needs no login check of its own.
void sendOwnPlans(Session &s)
{
    Server &server = s.server();
    const double today = plans::now();
    const QVariant since = std::floor(today) - FinishedKeptDays;
    const QString current = currentCondition();
    QList<QByteArray> out;
    const auto mine = server.storage().plans().select(QStringLiteral("p.to_id = ? AND ") + current,
                                                      {s.userId(), since}, 10'000);
    const auto issued = server.storage().plans().select(QStringLiteral("p.from_id = ? AND ") + current,
                                                        {s.userId(), since}, 10'000);
    // A list whose query fails is skipped; the other list is still sent. A plan issued to oneself
    // appears in both lists.
    if (mine)
        for (const PlanRow &r : *mine)
            out << packet(skSendPlan, forClient(server, r, today));
    if (issued)
        for (const PlanRow &r : *issued)
            out << packet(skSendOverPlan, forClient(server, r, today));
    // Both lists go out as one series, received work first.
    plans::streamPackets(s, std::move(out));
}

bool mayWritePlanText(Server &server, qint32 userId, const TextRow &text)
{
    const AccountRow *me = server.directory().account(userId);
    const auto row = server.storage().plans().plan(text.pid);
    if (!me || !row)
        return false;
    const bool assignee = row->plan.ToID == userId;
    const bool graded = row->plan.Quality >= 1;
    // These rules follow onUpdatePlan: the assignee writes until grading, checkers may also write
    // text 3, and text 5 belongs to leaders who may grade. Any other seq is never writable.
    switch (text.seq) {
    case 1:
    case 2:
    case 4:
        return assignee && !graded;
    case 3:
        return (assignee && !graded) || mayCheck(server, *me, *row);
    case 5:
        return mayGrade(server, *me, *row) && (me->levelId > 0);
    default:
        return false;
    }
}

} // namespace

void registerPlanHandlers(Registry &registry)
{
    registry.handlers.on<TCBHo>(skHoDay, &onHoDay);
    registry.handlers.on<TCBPlan>(skSendPlan, &onSendPlan);
    registry.handlers.on<TCBPlan>(skPlanInfo, &onPlanInfo);
    registry.handlers.on<TCBPlan>(skUpdatePlan, &onUpdatePlan);
    registry.handlers.on<TCBPlan>(skDelPlan, &onDelPlan);
    registry.handlers.onBare(skDeptPlan, &onDeptPlan);
    registry.handlers.on<TCBMove>(skMove, &onMove);
    registry.afterLogin.push_back(&sendOwnPlans);
    // Anyone who may view a plan may read its texts. Writing goes by mayWritePlanText.
    texts::setAccess(TextOfPlan, texts::Access{
                                     [](Server &server, qint32 userId, const TextRow &text) {
                                         const auto row = server.storage().plans().plan(text.pid);
                                         return row && mayView(server, userId, *row);
                                     },
                                     &mayWritePlanText,
                                 });
}

} // namespace tavik::server
