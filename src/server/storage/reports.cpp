/*
 * Reads and writes work reports in the reports table for ReportStore. Every read goes through one
 * column list and readRow, and every query goes through the private select, which orders by log
 * date and then id; find builds its WHERE clause from a ReportQuery with rows::Conditions and adds
 * a LIMIT. Writes are split by role: insert leaves the review fields empty, updateByAuthor changes
 * only the author's fields, and review changes only the review fields, so neither side overwrites
 * the other.
 */
#include "reports.h"

#include "protocol/gbk.h"
#include "texts.h"

#include <QSqlQuery>
#include <QVariant>

namespace tavik::server {

using rows::Sql;
using rows::text;

namespace {

// readRow reads these columns by index in this order, so a column added or moved here must be
// changed there too.
const QString Columns = QStringLiteral(
    "id, user_id, dept_id, to_id, seltype, title, content, idc, length, sum_up, next_step, create_date, "
    "log_date, week_seq, type_id, re_text, inte, say_id, say_name, true_file_name, file_name, file_size");

// say_id goes to reviewerId rather than into the log, and UserName and DeptName stay empty;
// seltype is stored as an integer, and any nonzero value reads as true.
ReportRow readRow(const QSqlQuery &q)
{
    ReportRow r;
    TCBLog &l = r.log;
    l.Logid = q.value(0).toInt();
    l.UserID = q.value(1).toInt();
    l.DeptID = q.value(2).toInt();
    l.ToID = q.value(3).toInt();
    l.seltype = q.value(4).toInt() != 0;
    l.Title = q.value(5).toString();
    l.Content = q.value(6).toString();
    l.IDC = q.value(7).toInt();
    l.Length = q.value(8).toInt();
    l.SumUp = q.value(9).toString();
    l.NextStep = q.value(10).toString();
    l.CreateDate = q.value(11).toDouble();
    l.LogDate = q.value(12).toDouble();
    l.WeekSeq = q.value(13).toInt();
    l.TypeID = q.value(14).toInt();
    l.ReText = q.value(15).toString();
    l.Inte = q.value(16).toInt();
    r.reviewerId = q.value(17).toInt();
    l.SayName = q.value(18).toString();
    l.TrueFileName = q.value(19).toString();
    l.FileName = q.value(20).toString();
    l.FileSize = q.value(21).toInt();
    return r;
}

} // namespace

// The review columns are written as empty or zero, so a new report starts unreviewed. RETURNING id
// gives the new id as a one-row result; a failed statement or a missing row gives nullopt.
std::optional<qint32> ReportStore::insert(const TCBLog &l)
{
    QSqlQuery q = db_.query();
    if (!db_.exec(
            q,
            QStringLiteral("INSERT INTO reports (user_id, dept_id, to_id, seltype, title, content, idc, "
                           "length, sum_up, next_step, create_date, log_date, week_seq, type_id, re_text, "
                           "inte, say_id, say_name, true_file_name, file_name, file_size) VALUES "
                           "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', 0, 0, '', ?, ?, ?) RETURNING id"),
            {l.UserID, l.DeptID, l.ToID, l.seltype ? 1 : 0, text(l.Title), text(l.Content), l.IDC, l.Length,
             text(l.SumUp), text(l.NextStep), l.CreateDate, l.LogDate, l.WeekSeq, l.TypeID,
             text(l.TrueFileName), text(l.FileName), l.FileSize}) ||
        !q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

// user_id, to_id, seltype, create_date and the review columns keep their values; false when no
// report has this id.
bool ReportStore::updateByAuthor(const TCBLog &l)
{
    QSqlQuery q = db_.query();
    return db_.exec(
               q,
               QStringLiteral("UPDATE reports SET title = ?, content = ?, idc = ?, length = ?, sum_up = ?, "
                              "next_step = ?, log_date = ?, week_seq = ?, type_id = ?, dept_id = ?, "
                              "true_file_name = ?, file_name = ?, file_size = ? WHERE id = ?"),
               {text(l.Title), text(l.Content), l.IDC, l.Length, text(l.SumUp), text(l.NextStep), l.LogDate,
                l.WeekSeq, l.TypeID, l.DeptID, text(l.TrueFileName), text(l.FileName), l.FileSize,
                l.Logid}) &&
           q.numRowsAffected() == 1;
}

// Writes only the review columns; the author's fields are left as they are.
bool ReportStore::review(qint32 id, const QString &reText, qint32 inte, const QString &sayName,
                         qint32 reviewerId)
{
    QSqlQuery q = db_.query();
    return db_.exec(q,
                    QStringLiteral(
                        "UPDATE reports SET re_text = ?, inte = ?, say_name = ?, say_id = ? WHERE id = ?"),
                    {text(reText), inte, text(sayName), reviewerId, id}) &&
           q.numRowsAffected() == 1;
}

bool ReportStore::remove(qint32 id)
{
    return rows::removeById(db_, QStringLiteral("reports"), id);
}

std::optional<ReportRow> ReportStore::get(qint32 id)
{
    QList<ReportRow> rows;
    if (!select(QStringLiteral("id = ?"), {id}, &rows) || rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

bool ReportStore::byOrTo(qint32 userId, QList<ReportRow> *out)
{
    return select(QStringLiteral("user_id = ? OR to_id = ?"), {userId, userId}, out);
}

bool ReportStore::find(const ReportQuery &f, int limit, QList<ReportRow> *out)
{
    // Whatever the reach, the first term lets the asker see what they wrote, received or reviewed;
    // for Reach::Own, departmentInReach gives 1 = 0, so only those reports match. Conditions wraps
    // each term in parentheses, so this OR does not swallow the terms ANDed after it.
    rows::Conditions where(db_.isSqlite());
    const qint32 me = f.reach.userId;
    where.add(Sql()
                  .add(QStringLiteral("user_id = ? OR to_id = ? OR say_id = ? OR "), {me, me, me})
                  .add(rows::departmentInReach(QStringLiteral("dept_id"), f.reach)));
    where.addSpan(QStringLiteral("log_date"), f.logDates);
    where.addIf(f.typeId, QStringLiteral("type_id = ?"));
    where.addIf(f.weekSeq, QStringLiteral("week_seq = ?"));
    where.addContains(QStringLiteral("title"), f.title);
    // The content column holds the preview; the whole text is the report's
    // long text, stored as the GBK bytes the client sent.
    if (!f.content.isEmpty())
        where.add(where.contains(QStringLiteral("content")) +
                      QStringLiteral(" OR EXISTS (SELECT 1 FROM long_texts t WHERE t.type_id = %1 AND "
                                     "t.pid = reports.id AND t.seq = 1 AND t.provisional_id = 0 AND %2)")
                          .arg(QString::number(TextOfReport), rows::gbkContains(QStringLiteral("t.content"))),
                  {f.content, gbk::encode(f.content)});
    where.addContains(QStringLiteral("sum_up"), f.sumUp);
    where.addContains(QStringLiteral("next_step"), f.nextStep);
    where.addPerson(QStringLiteral("user_id"), f.userName);
    where.addDepartment(QStringLiteral("dept_id"), f.deptName);
    // The content term binds two values in the order of its '?' marks: the text for the preview
    // match, then its GBK bytes for the long text.
    const Sql w = where.sql();
    // The limit is bound after the condition's values; a negative limit becomes 0 and yields no
    // rows.
    return rows::select(db_,
                        QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM reports WHERE ") +
                            w.text + QStringLiteral(" ORDER BY log_date, id LIMIT ?"),
                        w.values + QVariantList{qMax(limit, 0)}, &readRow, out);
}

// where is SQL text from this file with '?' marks, and values fill them in order.
bool ReportStore::select(const QString &where, const QVariantList &values, QList<ReportRow> *out)
{
    return rows::select(db_,
                        QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM reports WHERE ") + where +
                            QStringLiteral(" ORDER BY log_date, id"),
                        values, &readRow, out);
}

} // namespace tavik::server
