#include "plans.h"

#include <QSqlQuery>
#include <QVariant>

namespace tavik::server {

namespace {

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

QString text(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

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

} // namespace

std::optional<qint32> PlanStore::add(const PlanRow &row)
{
    QStringList marks;
    for (int i = 0; i < Writable.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery q = db_.query();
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
    QVariantList v = values(row);
    v << row.plan.id;
    QSqlQuery q = db_.query();
    return db_.exec(q, QStringLiteral("UPDATE plans SET %1 WHERE id = ?").arg(sets.join(QLatin1String(", "))),
                    v) &&
           q.numRowsAffected() == 1;
}

bool PlanStore::remove(qint32 id)
{
    QSqlQuery q = db_.query();
    return db_.exec(q, QStringLiteral("DELETE FROM plans WHERE id = ?"), {id}) && q.numRowsAffected() == 1;
}

std::optional<QList<PlanRow>> PlanStore::select(const QString &where, const QVariantList &values, int limit)
{
    QSqlQuery q = db_.query();
    q.setForwardOnly(true);
    QVariantList v = values;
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

QString PlanStore::contains(const QString &column) const
{
    // Both take text or bytes; both compare exactly.
    return db_.isSqlite() ? QStringLiteral("instr(%1, ?) > 0").arg(column)
                          : QStringLiteral("position(? in %1) > 0").arg(column);
}

} // namespace tavik::server
