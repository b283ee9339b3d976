#include "diary.h"

#include <QSqlQuery>
#include <QVariant>

namespace tavik::server {

using rows::Sql;
using rows::text;

namespace {

const QString Columns =
    QStringLiteral("id, user_id, dept_id, title, content, create_date, work_date, type_id, "
                   "remark, true_file_name, file_name, file_size");

QByteArray content(const TCBWork &w)
{
    // Only the bytes the record says are used. No content is an empty
    // one: a null array would be bound as NULL.
    const QByteArray c = w.Content.left(qBound(0, w.Length, 1000));
    return c.isNull() ? QByteArray("") : c;
}

// Entries for superiors (3 and 4) by those below the reader: of a lower
// level, in the reader's department or one below it. Chosen in SQL, never
// bound one by one: a leader high up stands above thousands.
Sql forSuperior(qint32 readerId, qint32 levelId, qint32 deptId)
{
    return Sql().add(QStringLiteral("(type_id IN (3, 4) AND user_id IN (SELECT e.id FROM employees e "
                                    "WHERE e.id <> ? AND e.level_id < ? AND e.branch_id IN ") +
                         rows::departmentAndBelow() + QStringLiteral("))"),
                     {readerId, levelId, deptId});
}

TCBWork readRow(const QSqlQuery &q)
{
    TCBWork w;
    w.Workid = q.value(0).toInt();
    w.UserID = q.value(1).toInt();
    w.DeptID = q.value(2).toInt();
    w.Title = q.value(3).toString();
    w.Content = q.value(4).toByteArray();
    w.Length = int(w.Content.size());
    w.CreateDate = q.value(5).toDouble();
    w.WorkDate = q.value(6).toDouble();
    w.TypeID = q.value(7).toInt();
    w.Remark = q.value(8).toString();
    w.TrueFileName = q.value(9).toString();
    w.FileName = q.value(10).toString();
    w.FileSize = q.value(11).toInt();
    return w;
}

} // namespace

std::optional<qint32> DiaryStore::insert(const TCBWork &w)
{
    QSqlQuery q = db_.query();
    if (!db_.exec(
            q,
            QStringLiteral("INSERT INTO diary (user_id, dept_id, title, content, create_date, work_date, "
                           "type_id, remark, true_file_name, file_name, file_size) VALUES "
                           "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
            {w.UserID, w.DeptID, text(w.Title), content(w), w.CreateDate, w.WorkDate, w.TypeID,
             text(w.Remark), text(w.TrueFileName), text(w.FileName), w.FileSize}) ||
        !q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

bool DiaryStore::updateByAuthor(const TCBWork &w)
{
    QSqlQuery q = db_.query();
    return db_.exec(
               q,
               QStringLiteral("UPDATE diary SET dept_id = ?, title = ?, content = ?, work_date = ?, "
                              "type_id = ?, remark = ?, true_file_name = ?, file_name = ?, file_size = ? "
                              "WHERE id = ?"),
               {w.DeptID, text(w.Title), content(w), w.WorkDate, w.TypeID, text(w.Remark),
                text(w.TrueFileName), text(w.FileName), w.FileSize, w.Workid}) &&
           q.numRowsAffected() == 1;
}

bool DiaryStore::remove(qint32 id)
{
    return rows::removeById(db_, QStringLiteral("diary"), id);
}

std::optional<TCBWork> DiaryStore::get(qint32 id)
{
    QList<TCBWork> rows;
    if (!select(QStringLiteral("id = ?"), {id}, &rows) || rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

bool DiaryStore::candidatesFor(qint32 readerId, qint32 deptId, qint32 levelId, QList<TCBWork> *out)
{
    Sql where;
    where.add(QStringLiteral("type_id = 0 OR user_id = ? OR (type_id = 2 AND dept_id = ?)"),
              {readerId, deptId});
    if (levelId > 0)
        where.add(QStringLiteral(" OR ")).add(forSuperior(readerId, levelId, deptId));
    return select(where.text, where.values, out);
}

bool DiaryStore::find(const DiaryQuery &f, int limit, QList<TCBWork> *out)
{
    const rows::Reach &r = f.reach;
    // Entries for superiors (3 and 4) go to leaders of a higher level whose
    // department is the author's or one above it (staff, level 0 or below,
    // are nobody's superior); public (0) and department (2) entries, the
    // latter of the asker's own department, only when in reach.
    Sql scope;
    scope.add(QStringLiteral("user_id = ?"), {r.userId});
    if (f.levelId > 0)
        scope.add(QStringLiteral(" OR ")).add(forSuperior(r.userId, f.levelId, r.departmentId));
    scope.add(QStringLiteral(" OR (type_id = 0 AND ("))
        .add(rows::departmentInReach(QStringLiteral("dept_id"), r))
        .add(QStringLiteral(")) OR (type_id = 2 AND dept_id = ? AND ("), {r.departmentId})
        .add(rows::departmentInReach(QStringLiteral("dept_id"), r))
        .add(QStringLiteral("))"));
    rows::Conditions where(db_.isSqlite());
    where.add(scope);
    where.addSpan(QStringLiteral("work_date"), f.workDates);
    where.addContains(QStringLiteral("title"), f.title);
    where.addContains(QStringLiteral("remark"), f.remark);
    if (!f.contentBytes.isEmpty())
        where.add(rows::gbkContains(QStringLiteral("content")), {f.contentBytes});
    where.addPerson(QStringLiteral("user_id"), f.userName);
    const Sql w = where.sql();
    return rows::select(db_,
                        QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM diary WHERE ") + w.text +
                            QStringLiteral(" ORDER BY work_date, id LIMIT ?"),
                        w.values + QVariantList{qMax(limit, 0)}, &readRow, out);
}

bool DiaryStore::select(const QString &where, const QVariantList &values, QList<TCBWork> *out)
{
    return rows::select(db_,
                        QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM diary WHERE ") + where +
                            QStringLiteral(" ORDER BY work_date, id"),
                        values, &readRow, out);
}

} // namespace tavik::server
