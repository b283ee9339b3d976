/*
 * Reads and writes plan rows, each a TCBPlan plus the department ids and touched flag of PlanRow,
 * and answers filtered searches and per-assignee tallies. Columns, Writable, values() and read()
 * walk the same 36 columns in one order: id first, then the 35 writable ones. A new column
 * therefore goes into all four at the same position. ConditionWriter turns PlanConditions into SQL
 * text with bound values for either SQLite or PostgreSQL. find and tally both select from its
 * source() table, which adds the derived over_raw and ahead_raw day counts, and both gather values
 * in the order their placeholders appear in the text.
 */
#include "plans.h"

#include "protocol/gbk.h"

#include <QSqlQuery>
#include <QVariant>

#include <cmath>

namespace tavik::server {

namespace {

// The p. prefix lets the list work both on the plans table and on source()'s derived table, which
// is also named p.
const QString Columns = QStringLiteral(
    "p.id, p.from_id, p.to_id, p.from_dept_id, p.to_dept_id, p.from_name, p.to_name, p.create_date, "
    "p.begin_date, p.plan_date, p.end_date, p.title, p.plan_text, p.do_text, p.check_text, p.action_text, "
    "p.re_text, p.inte, p.the_day, p.day_hours, p.quality, p.status, p.process, p.priority, p.is_new, "
    "p.touched, p.true_file_name, p.file_name, p.file_size, p.parent_id, p.sub_id, p.idp, p.idd, p.idc, "
    "p.ida, p.idl");

// The columns after id, in the order of Columns, for INSERT and UPDATE.
const QStringList Writable{QStringLiteral("from_id"),      QStringLiteral("to_id"),
                           QStringLiteral("from_dept_id"), QStringLiteral("to_dept_id"),
                           QStringLiteral("from_name"),    QStringLiteral("to_name"),
                           QStringLiteral("create_date"),  QStringLiteral("begin_date"),
                           QStringLiteral("plan_date"),    QStringLiteral("end_date"),
                           QStringLiteral("title"),        QStringLiteral("plan_text"),
                           QStringLiteral("do_text"),      QStringLiteral("check_text"),
                           QStringLiteral("action_text"),  QStringLiteral("re_text"),
                           QStringLiteral("inte"),         QStringLiteral("the_day"),
                           QStringLiteral("day_hours"),    QStringLiteral("quality"),
                           QStringLiteral("status"),       QStringLiteral("process"),
                           QStringLiteral("priority"),     QStringLiteral("is_new"),
                           QStringLiteral("touched"),      QStringLiteral("true_file_name"),
                           QStringLiteral("file_name"),    QStringLiteral("file_size"),
                           QStringLiteral("parent_id"),    QStringLiteral("sub_id"),
                           QStringLiteral("idp"),          QStringLiteral("idd"),
                           QStringLiteral("idc"),          QStringLiteral("ida"),
                           QStringLiteral("idl")};

// Maps a null QString to an empty one, so the NOT NULL text columns are always given a string.
QString text(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

// Gives 35 values in Writable order for positional binding. TheDay and DayHours are unsigned
// 32-bit, widened to qint64 so a value above 2147483647 is stored as a positive integer; read()
// narrows them back. Flags are stored as 1 or 0.
QVariantList values(const PlanRow &r)
{
    const TCBPlan &p = r.plan;
    return {p.FromID,
            p.ToID,
            r.fromDeptId,
            r.toDeptId,
            text(p.FromName),
            text(p.ToName),
            p.CreateDate,
            p.BeginDate,
            p.PlanDate,
            p.EndDate,
            text(p.Title),
            text(p.PlanText),
            text(p.DoText),
            text(p.CheckText),
            text(p.ActionText),
            text(p.ReText),
            p.Inte,
            qint64(p.TheDay),
            qint64(p.DayHours),
            p.Quality,
            p.Status,
            p.Process,
            p.priority,
            p.isNew ? 1 : 0,
            r.touched ? 1 : 0,
            text(p.TrueFileName),
            text(p.FileName),
            p.FileSize,
            p.PID,
            p.SID,
            p.IDP,
            p.IDD,
            p.IDC,
            p.IDA,
            p.IDL};
}

// Reads by position, so the query must select Columns exactly in this order; i advances once per
// column, from id at 0 to idl at 35.
PlanRow read(const QSqlQuery &q)
{
    PlanRow r;
    TCBPlan &p = r.plan;
    int i = 0;
    p.id = q.value(i++).toInt();
    p.FromID = q.value(i++).toInt();
    p.ToID = q.value(i++).toInt();
    r.fromDeptId = q.value(i++).toInt();
    r.toDeptId = q.value(i++).toInt();
    p.FromName = q.value(i++).toString();
    p.ToName = q.value(i++).toString();
    p.CreateDate = q.value(i++).toDouble();
    p.BeginDate = q.value(i++).toDouble();
    p.PlanDate = q.value(i++).toDouble();
    p.EndDate = q.value(i++).toDouble();
    p.Title = q.value(i++).toString();
    p.PlanText = q.value(i++).toString();
    p.DoText = q.value(i++).toString();
    p.CheckText = q.value(i++).toString();
    p.ActionText = q.value(i++).toString();
    p.ReText = q.value(i++).toString();
    p.Inte = q.value(i++).toInt();
    p.TheDay = quint32(q.value(i++).toLongLong());
    p.DayHours = quint32(q.value(i++).toLongLong());
    p.Quality = q.value(i++).toInt();
    p.Status = q.value(i++).toInt();
    p.Process = q.value(i++).toInt();
    p.priority = q.value(i++).toInt();
    p.isNew = q.value(i++).toInt() != 0;
    r.touched = q.value(i++).toInt() != 0;
    p.TrueFileName = q.value(i++).toString();
    p.FileName = q.value(i++).toString();
    p.FileSize = q.value(i++).toInt();
    p.PID = q.value(i++).toInt();
    p.SID = q.value(i++).toInt();
    p.IDP = q.value(i++).toInt();
    p.IDD = q.value(i++).toInt();
    p.IDC = q.value(i++).toInt();
    p.IDA = q.value(i++).toInt();
    p.IDL = q.value(i++).toInt();
    return r;
}

using rows::Sql;

// Writes condition SQL for one dialect. The flag is its only state, so a single writer serves both
// source() and where() of one query.
class ConditionWriter
{
public:
    explicit ConditionWriter(bool sqlite) : sqlite_(sqlite) {}

    QString contains(const QString &column) const { return rows::contains(sqlite_, column); }

    // The whole days of a day number; floor() is optional in SQLite builds.
    QString floorOf(const QString &x) const
    {
        // CAST truncates toward zero, and the comparison subtracts one more for negative
        // fractions: -1.5 gives -1 - 1 = -2, and 2.7 gives 2 - 0 = 2. x is pasted three times, so
        // it must be a column expression, not a placeholder.
        return sqlite_ ? QStringLiteral("(CAST(%1 AS INTEGER) - (%1 < CAST(%1 AS INTEGER)))").arg(x)
                       : QStringLiteral("floor(%1)").arg(x);
    }

    // The plans with their days overdue and days ahead before the limits
    // (over_raw, ahead_raw), as table p.
    Sql source(double today) const
    {
        const QString due = floorOf(QStringLiteral("p.plan_date"));
        const QString end = floorOf(QStringLiteral("p.end_date"));
        // Pasted in as an integer literal rather than bound, so the derived table binds only the
        // one today value.
        const QString noDate = QString::number(qint64(NoEndDateBefore));
        // For a done plan (status 2), over_raw is the whole days from the due date to the end
        // date, or 0 when end_date is below NoEndDateBefore; for any other plan it is today's
        // whole day minus the due day. ahead_raw is the due day minus the end day for a done plan
        // with end_date at or above that limit, and 0 otherwise. Example: due 100.6, done with end
        // 98.2 (not below the limit) gives over_raw -2 and ahead_raw 2; open with today 103.4
        // gives over_raw 3. today is floored here and cast so PostgreSQL knows the placeholder's
        // type.
        return Sql().add(
            QStringLiteral("(SELECT p.*, CASE WHEN p.status = 2 THEN CASE WHEN p.end_date < %1 "
                           "THEN 0 ELSE %2 - %3 END ELSE CAST(? AS DOUBLE PRECISION) - %3 END "
                           "AS over_raw, CASE WHEN p.status = 2 AND p.end_date >= %1 THEN %3 - %2 "
                           "ELSE 0 END AS ahead_raw FROM plans p) p")
                .arg(noDate, end, due),
            {std::floor(today)});
    }

    Sql where(const PlanConditions &c) const
    {
        QList<Sql> parts;
        if (Sql r = reach(c); !r.text.isEmpty())
            parts << r;
        // Matches ids against the directory's current names, so every employee or department whose
        // name contains the text qualifies.
        const auto named = [&](const QString &text, const char *column, const char *table) {
            if (!text.isEmpty())
                parts << Sql().add(
                    QStringLiteral("%1 IN (SELECT x.id FROM %2 x WHERE %3)")
                        .arg(QLatin1String(column), QLatin1String(table), contains(QStringLiteral("x.name"))),
                    {text});
        };
        named(c.toName, "p.to_id", "employees");
        named(c.fromName, "p.from_id", "employees");
        named(c.toDeptName, "p.to_dept_id", "departments");
        named(c.fromDeptName, "p.from_dept_id", "departments");
        if (!c.title.isEmpty())
            parts << Sql().add(contains(QStringLiteral("p.title")), {c.title});
        static const char *const stageColumns[] = {"p.plan_text", "p.do_text", "p.check_text",
                                                   "p.action_text"};
        // Stage i pairs a plan column with long_texts seq i + 1: plan_text 1, do_text 2,
        // check_text 3, action_text 4. provisional_id = 0 leaves out texts still waiting for their
        // plan. The three values follow the placeholders in order: the text for the column test,
        // then the seq, then the GBK bytes for gbk_contains().
        for (int i = 0; i < 4; ++i) {
            const QString &text = c.stages[size_t(i)];
            if (text.isEmpty())
                continue;
            // Long texts are stored as the GBK bytes clients send.
            parts << Sql().add(
                QStringLiteral("(%1 OR EXISTS (SELECT 1 FROM long_texts t WHERE t.type_id = 1 "
                               "AND t.pid = p.id AND t.seq = ? AND t.provisional_id = 0 AND %2))")
                    .arg(contains(QLatin1String(stageColumns[i])),
                         rows::gbkContains(QStringLiteral("t.content"))),
                {text, i + 1, gbk::encode(text)});
        }
        const auto days = [&](const std::optional<PlanConditions::Days> &d, const char *column) {
            if (d)
                parts << Sql().add(QStringLiteral("%1 >= ? AND %1 <= ?").arg(QLatin1String(column)),
                                   {d->first, d->last});
        };
        days(c.begin, "p.begin_date");
        days(c.due, "p.plan_date");
        days(c.end, "p.end_date");
        const auto equal = [&](const auto &value, const char *column) {
            if (value)
                parts << Sql().add(QLatin1String(column) + QStringLiteral(" = ?"), {*value});
        };
        equal(c.theDay, "p.the_day");
        equal(c.dayHours, "p.day_hours");
        equal(c.quality, "p.quality");
        equal(c.status, "p.status");
        equal(c.priority, "p.priority");
        // raw is pasted several times, so it must name a column of source(). Example: over_raw -3
        // is counted as 0, so overDays {0, 0} picks the plans that are not overdue, including
        // those finished early.
        const auto span = [&](const std::optional<PlanConditions::Span> &s, const char *raw) {
            if (!s)
                return;
            // Never negative, at most a million days, as clients are told.
            const QString limited = QStringLiteral("(CASE WHEN %1 <= 0 THEN 0 WHEN %1 > 1000000 THEN 1000000 "
                                                   "ELSE %1 END)")
                                        .arg(QLatin1String(raw));
            parts << Sql().add(QStringLiteral("%1 >= ? AND %1 <= ?").arg(limited), {s->first, s->last});
        };
        span(c.overDays, "p.over_raw");
        span(c.aheadDays, "p.ahead_raw");

        Sql out;
        // 1 = 1 keeps the caller's " WHERE " valid when nothing narrows the search.
        if (parts.isEmpty())
            return out.add(QStringLiteral("1 = 1"));
        // Each part is parenthesised before the AND so the ORs from reach() stay grouped, giving
        // (a OR b) AND (c).
        for (qsizetype i = 0; i < parts.size(); ++i)
            out.add((i ? QStringLiteral(" AND (") : QStringLiteral("(")) + parts[i].text + QLatin1Char(')'),
                    parts[i].values);
        return out;
    }

private:
    // The asker's own plans, and those of the departments in reach.
    static Sql reach(const PlanConditions &c)
    {
        // Everything adds no part. Otherwise the part covers the plans addressed to the asker,
        // plus those they issued when issuedToo is set. Department then adds that one department,
        // and any other kind adds the ids departmentAndBelow() yields for departmentId. Example:
        // Department with issuedToo gives p.to_id = ? OR p.from_id = ? OR p.to_dept_id = ? OR
        // p.from_dept_id = ?, bound to user, user, dept, dept.
        const PlanReach &r = c.reach;
        if (r.kind == PlanReach::Everything)
            return {};
        Sql out;
        out.add(QStringLiteral("p.to_id = ?"), {r.userId});
        if (c.issuedToo)
            out.add(QStringLiteral(" OR p.from_id = ?"), {r.userId});
        if (r.kind == PlanReach::Own)
            return out;
        const QString inReach = r.kind == PlanReach::Department
                                    ? QStringLiteral(" = ?")
                                    : QStringLiteral(" IN ") + rows::departmentAndBelow();
        out.add(QStringLiteral(" OR p.to_dept_id") + inReach, {r.departmentId});
        if (c.issuedToo)
            out.add(QStringLiteral(" OR p.from_dept_id") + inReach, {r.departmentId});
        return out;
    }

    bool sqlite_;
};

} // namespace

std::optional<qint32> PlanStore::add(const PlanRow &row)
{
    QStringList marks;
    for (int i = 0; i < Writable.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery q = db_.query();
    // A failed insert, or no row returned, yields nullopt.
    if (!db_.exec(q,
                  QStringLiteral("INSERT INTO plans (%1) VALUES (%2) RETURNING id")
                      .arg(Writable.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
                  values(row)) ||
        !q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

std::optional<PlanRow> PlanStore::plan(qint32 id)
{
    // A non-positive id is never looked up and yields nullopt.
    if (id <= 0)
        return std::nullopt;
    QSqlQuery q = db_.query();
    if (!db_.exec(q, QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM plans p WHERE p.id = ?"),
                  {id}) ||
        !q.next())
        return std::nullopt;
    return read(q);
}

bool PlanStore::update(const PlanRow &row)
{
    QStringList sets;
    for (const QString &c : Writable)
        sets << c + QStringLiteral(" = ?");
    // The id goes last to match the WHERE placeholder that follows the 35 SET ones.
    QVariantList v = values(row);
    v << row.plan.id;
    QSqlQuery q = db_.query();
    // True only when exactly one row changed, so an unknown id reports false.
    return db_.exec(q, QStringLiteral("UPDATE plans SET %1 WHERE id = ?").arg(sets.join(QLatin1String(", "))),
                    v) &&
           q.numRowsAffected() == 1;
}

bool PlanStore::remove(qint32 id)
{
    QSqlQuery q = db_.query();
    // As in update, an id that is not there returns false.
    return db_.exec(q, QStringLiteral("DELETE FROM plans WHERE id = ?"), {id}) && q.numRowsAffected() == 1;
}

std::optional<QList<PlanRow>> PlanStore::select(const QString &where, const QVariantList &values, int limit)
{
    QSqlQuery q = db_.query();
    q.setForwardOnly(true);
    QVariantList v = values;
    // The limit binds after the caller's values because LIMIT ? follows the caller's where text.
    // Unlike in find(), the limit is not clamped here.
    v << limit;
    if (!db_.exec(q,
                  QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM plans p WHERE ") +
                      (where.isEmpty() ? QStringLiteral("1 = 1") : where) +
                      QStringLiteral(" ORDER BY p.id LIMIT ?"),
                  v))
        return std::nullopt;
    QList<PlanRow> out;
    while (q.next())
        out << read(q);
    return out;
}

std::optional<QList<PlanRow>> PlanStore::find(const PlanConditions &c, int limit)
{
    const ConditionWriter w(db_.isSqlite());
    Sql sql;
    // Values gather in text order: today from source(), then the where values, then the limit.
    // qMax turns a negative limit into 0, which returns no rows on both databases; SQLite on its
    // own would read a negative LIMIT as no limit.
    sql.add(QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM "))
        .add(w.source(c.today))
        .add(QStringLiteral(" WHERE "))
        .add(w.where(c))
        .add(QStringLiteral(" ORDER BY p.id LIMIT ?"), {qMax(limit, 0)});
    QSqlQuery q = db_.query();
    q.setForwardOnly(true);
    if (!db_.exec(q, sql.text, sql.values))
        return std::nullopt;
    QList<PlanRow> out;
    while (q.next())
        out << read(q);
    return out;
}

std::optional<QList<PlanTally>> PlanStore::tally(const PlanConditions &c)
{
    const ConditionWriter w(db_.isSqlite());
    // Each fragment ends in ", " so the next column, finally COUNT(*), can follow directly.
    const auto count = [](const QString &when, const QString &name) {
        return QStringLiteral("SUM(CASE WHEN %1 THEN 1 ELSE 0 END) AS %2, ").arg(when, name);
    };
    // not_started counts every status other than 1, 2 and 3, so 0 and unknown values land there,
    // and q0 likewise takes any quality outside 1 to 6. The two overdue counts split the plans
    // with a positive over_raw by whether they are done.
    QString counts = count(QStringLiteral("p.status NOT IN (1, 2, 3)"), QStringLiteral("not_started")) +
                     count(QStringLiteral("p.status = 1"), QStringLiteral("doing")) +
                     count(QStringLiteral("p.status = 2"), QStringLiteral("done")) +
                     count(QStringLiteral("p.status = 3"), QStringLiteral("paused")) +
                     count(QStringLiteral("p.status = 2 AND p.over_raw > 0"), QStringLiteral("over_done")) +
                     count(QStringLiteral("p.status <> 2 AND p.over_raw > 0"), QStringLiteral("over_open")) +
                     count(QStringLiteral("p.quality NOT BETWEEN 1 AND 6"), QStringLiteral("q0"));
    for (int grade = 1; grade <= 6; ++grade)
        counts += count(QStringLiteral("p.quality = %1").arg(grade), QStringLiteral("q%1").arg(grade));
    Sql sql;
    // Groups by assignee department and assignee. The name comes from the group's lowest-id plan,
    // joined back through first_id, so it is the to_name stored on that plan. There is no ORDER
    // BY, so the order of the groups is left to the database.
    sql.add(QStringLiteral(
                "SELECT g.to_dept_id, g.to_id, f.to_name, g.not_started, g.doing, g.done, g.paused, "
                "g.all_count, g.over_done, g.over_open, g.q0, g.q1, g.q2, g.q3, g.q4, g.q5, g.q6, "
                "g.score FROM (SELECT p.to_dept_id, p.to_id, MIN(p.id) AS first_id, ") +
            counts + QStringLiteral("COUNT(*) AS all_count, SUM(p.inte) AS score FROM "))
        .add(w.source(c.today))
        .add(QStringLiteral(" WHERE "))
        .add(w.where(c))
        .add(QStringLiteral(" GROUP BY p.to_dept_id, p.to_id) g JOIN plans f ON f.id = g.first_id"));
    QSqlQuery q = db_.query();
    q.setForwardOnly(true);
    if (!db_.exec(q, sql.text, sql.values))
        return std::nullopt;
    QList<PlanTally> out;
    while (q.next()) {
        PlanTally t;
        int i = 0;
        t.deptId = q.value(i++).toInt();
        t.personId = q.value(i++).toInt();
        t.storedToName = q.value(i++).toString();
        // The seven counts follow the outer select order, with all_count between paused and
        // over_done.
        for (qint32 *n :
             {&t.notStarted, &t.doing, &t.done, &t.paused, &t.all, &t.overdueDone, &t.overdueOpen})
            *n = q.value(i++).toInt();
        // One column per entry of t.quality, q0 first, in the order the q0 to q6 columns are
        // listed.
        for (qint32 &n : t.quality)
            n = q.value(i++).toInt();
        t.score = q.value(i++).toLongLong();
        out << t;
    }
    return out;
}

} // namespace tavik::server
