/*
 * Stores bulletins for BulletinStore. readRow and values convert between the bulletins table and
 * BulletinRow, and every read runs through select or rows::select, sorted by create_date and then
 * id. Validity is worked out in SQL as create_date + the_day compared against a moment. find
 * builds its filter with rows::Conditions: the audience the asker may see, then the optional date
 * span, publisher, name and text conditions.
 */
#include "bulletins.h"

#include "protocol/gbk.h"
#include "texts.h"

#include <QSqlQuery>
#include <QVariant>

namespace tavik::server {

using rows::Sql;
using rows::text;

namespace {

// readRow reads by these positions. values() skips id, so insert's placeholders begin at from_id
// and updateByPublisher appends the id last.
const QString Columns = QStringLiteral(
    "id, from_id, dept_id, who_name, create_date, hint_date, title, content, idc, type_id, length, "
    "the_week, the_day, to_list, true_file_name, file_name, file_size");

BulletinRow readRow(const QSqlQuery &q)
{
    BulletinRow r;
    TCBBoardMSG &b = r.board;
    b.id = q.value(0).toInt();
    b.FromID = q.value(1).toInt();
    r.deptId = q.value(2).toInt();
    b.WhoName = q.value(3).toString();
    b.CreateDate = q.value(4).toDouble();
    b.HintDate = q.value(5).toDouble();
    b.Title = q.value(6).toString();
    b.Content = q.value(7).toString();
    b.IDC = q.value(8).toInt();
    b.TypeID = q.value(9).toInt();
    b.Length = q.value(10).toInt();
    b.theWeek = q.value(11).toInt();
    b.theDay = q.value(12).toInt();
    b.ToList = q.value(13).toString();
    b.TrueFileName = q.value(14).toString();
    b.FileName = q.value(15).toString();
    b.FileSize = q.value(16).toInt();
    return r;
}

// Sixteen values in the column order of insert's INSERT and of the first sixteen assignments in
// updateByPublisher.
QVariantList values(const BulletinRow &r)
{
    const TCBBoardMSG &b = r.board;
    return {b.FromID,         r.deptId,
            text(b.WhoName),  b.CreateDate,
            b.HintDate,       text(b.Title),
            text(b.Content),  b.IDC,
            b.TypeID,         b.Length,
            b.theWeek,        b.theDay,
            text(b.ToList),   text(b.TrueFileName),
            text(b.FileName), b.FileSize};
}

} // namespace

std::optional<qint32> BulletinStore::insert(const BulletinRow &row)
{
    QSqlQuery q = db_.query();
    if (!db_.exec(q,
                  QStringLiteral(
                      "INSERT INTO bulletins (from_id, dept_id, who_name, create_date, hint_date, title, "
                      "content, idc, type_id, length, the_week, the_day, to_list, true_file_name, "
                      "file_name, file_size) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                      "RETURNING id"),
                  values(row)) ||
        !q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

bool BulletinStore::updateByPublisher(const BulletinRow &row)
{
    QSqlQuery q = db_.query();
    QVariantList v = values(row);
    // The id is appended as the seventeenth value, for WHERE id = ?.
    v << row.board.id;
    return db_.exec(
               q,
               QStringLiteral("UPDATE bulletins SET from_id = ?, dept_id = ?, who_name = ?, create_date = ?, "
                              "hint_date = ?, title = ?, content = ?, idc = ?, type_id = ?, length = ?, "
                              "the_week = ?, the_day = ?, to_list = ?, true_file_name = ?, file_name = ?, "
                              "file_size = ? WHERE id = ?"),
               v) &&
           q.numRowsAffected() == 1;
}

bool BulletinStore::remove(qint32 id)
{
    return rows::removeById(db_, QStringLiteral("bulletins"), id);
}

std::optional<BulletinRow> BulletinStore::get(qint32 id)
{
    QList<BulletinRow> rows;
    // A failed select and a missing id both give nullopt.
    if (!select(QStringLiteral("id = ?"), {id}, &rows) || rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

bool BulletinStore::validAt(double now, QList<BulletinRow> *out)
{
    // The comparison is strict: a bulletin with create_date 100 and the_day 7 ends at 107.
    // validAt(107) leaves it out, while endedBetween(106, 107) includes it through its <= bound.
    return select(QStringLiteral("create_date + the_day > ?"), {now}, out);
}

bool BulletinStore::endedBetween(double after, double upTo, QList<BulletinRow> *out)
{
    return select(QStringLiteral("create_date + the_day > ? AND create_date + the_day <= ?"), {after, upTo},
                  out);
}

bool BulletinStore::find(const BulletinQuery &f, int limit, QList<BulletinRow> *out)
{
    const rows::Reach &r = f.reach;
    // The audience clause admits the asker's own bulletins, those for everybody, and those whose
    // to_list holds ",42," for user 42 or ",7," for department 7. It also admits those whose
    // dept_id is in reach. The three values fill from_id and the two to_list placeholders in that
    // order. The text search binds f.text twice, for title and content, then its GBK bytes for the
    // long text.
    rows::Conditions where(db_.isSqlite());
    // Everybody (0); the people (1) or departments (3) in the list.
    const auto listed = [](qint32 id) { return QStringLiteral(",%1,").arg(id); };
    where.add(Sql()
                  .add(QStringLiteral("from_id = ? OR type_id = 0 OR (type_id = 1 AND ") +
                           where.contains(QStringLiteral("to_list")) +
                           QStringLiteral(") OR (type_id = 3 AND ") +
                           where.contains(QStringLiteral("to_list")) + QStringLiteral(") OR "),
                       {r.userId, listed(r.userId), listed(r.departmentId)})
                  .add(rows::departmentInReach(QStringLiteral("dept_id"), r)));
    where.addSpan(QStringLiteral("hint_date"), f.hintDates);
    where.addPerson(QStringLiteral("from_id"), f.fromName);
    where.addContains(QStringLiteral("who_name"), f.whoName);
    // The content column holds the preview; the whole text is the bulletin's
    // long text, stored as the GBK bytes the client sent.
    if (!f.text.isEmpty())
        where.add(
            where.contains(QStringLiteral("title")) + QStringLiteral(" OR ") +
                where.contains(QStringLiteral("content")) +
                QStringLiteral(" OR EXISTS (SELECT 1 FROM long_texts t WHERE t.type_id = %1 AND "
                               "t.pid = bulletins.id AND t.seq = 1 AND t.provisional_id = 0 AND %2)")
                    .arg(QString::number(TextOfBulletin), rows::gbkContains(QStringLiteral("t.content"))),
            {f.text, f.text, gbk::encode(f.text)});
    // w.values follow the placeholder order; the limit is appended last for LIMIT ?, and a
    // negative limit becomes 0, so no rows are returned.
    const Sql w = where.sql();
    return rows::select(db_,
                        QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM bulletins WHERE ") +
                            w.text + QStringLiteral(" ORDER BY create_date, id LIMIT ?"),
                        w.values + QVariantList{qMax(limit, 0)}, &readRow, out);
}

bool BulletinStore::all(QList<BulletinRow> *out)
{
    // "1 = 1" keeps select's WHERE clause well formed when there is no filter.
    return select(QStringLiteral("1 = 1"), {}, out);
}

bool BulletinStore::select(const QString &where, const QVariantList &values, QList<BulletinRow> *out)
{
    // The id breaks ties between equal create_date values, so the order is the same on every call.
    return rows::select(db_,
                        QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM bulletins WHERE ") +
                            where + QStringLiteral(" ORDER BY create_date, id"),
                        values, &readRow, out);
}

} // namespace tavik::server
