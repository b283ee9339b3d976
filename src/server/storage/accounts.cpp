/*
 * Reads and writes the departments and employees tables for AccountStore, plus the
 * directory_version row of meta. Each method takes a fresh query from db_, runs one prepared
 * statement with positional values, and turns the rows into DepartmentRow or AccountRow.
 * AccountColumns, readAccount and accountValues must list the fields in the same order as the SQL
 * text, because values are read and bound by position. Inserts get the new id back through
 * RETURNING, and updates count as done only when exactly one row changed. The name-and-password
 * change and the version bump each run as one transaction.
 */
#include "accounts.h"

#include <QSqlQuery>
#include <QVariant>

namespace tavik::server {

namespace {

// This order fixes the indexes readAccount reads by, with id at 0 and deleted at 15. A column
// inserted in the middle shifts every later index there.
const QString AccountColumns = QStringLiteral(
    "id, branch_id, login_name, password_hash, name, sex, tooltips, mobile, level_id, send_id, board_id, "
    "out_dept, order_seq, position, modify, deleted");

AccountRow readAccount(const QSqlQuery &q)
{
    AccountRow r;
    r.id = q.value(0).toInt();
    r.branchId = q.value(1).toInt();
    r.loginName = q.value(2).toString();
    r.passwordHash = q.value(3).toString();
    r.name = q.value(4).toString();
    r.sex = q.value(5).toString();
    r.toolTips = q.value(6).toString();
    r.mobile = q.value(7).toString();
    r.levelId = q.value(8).toInt();
    r.sendId = q.value(9).toInt();
    r.boardId = q.value(10).toInt();
    r.outDept = q.value(11).toInt();
    r.orderSeq = q.value(12).toInt();
    r.position = q.value(13).toInt();
    r.modify = q.value(14).toInt();
    // deleted is stored as an integer, and any nonzero value reads as true.
    r.deleted = q.value(15).toInt() != 0;
    return r;
}

// An empty text is stored as '', never as NULL.
QString text(const QString &s)
{
    // A non-null string, empty or not, passes through unchanged; only a null one is replaced.
    return s.isNull() ? QStringLiteral("") : s;
}

QVariantList accountValues(const AccountRow &r)
{
    // The order matches the fifteen placeholders of addAccount's INSERT and the first fifteen of
    // updateAccount's UPDATE. The id is left out so that updateAccount can append it for WHERE id
    // = ?. loginName does not go through text(), so a null login name is bound as it is.
    return {r.branchId,     r.loginName, text(r.passwordHash),
            text(r.name),   text(r.sex), text(r.toolTips),
            text(r.mobile), r.levelId,   r.sendId,
            r.boardId,      r.outDept,   r.orderSeq,
            r.position,     r.modify,    r.deleted ? 1 : 0};
}

DepartmentRow readDepartment(const QSqlQuery &q)
{
    // Indexes 0 to 3 follow the column list "id, parent_id, name, position" that both department
    // queries select.
    return DepartmentRow{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toInt()};
}

} // namespace

bool AccountStore::departments(QList<DepartmentRow> *out)
{
    QSqlQuery q = db_.query();
    q.setForwardOnly(true);
    if (!db_.exec(
            q, QStringLiteral("SELECT id, parent_id, name, position FROM departments ORDER BY position, id")))
        return false;
    // out is cleared only after the query ran, so on failure the caller's list keeps its previous
    // contents.
    out->clear();
    while (q.next())
        out->append(readDepartment(q));
    return true;
}

bool AccountStore::accounts(QList<AccountRow> *out)
{
    QSqlQuery q = db_.query();
    q.setForwardOnly(true);
    if (!db_.exec(q, QStringLiteral("SELECT ") + AccountColumns +
                         QStringLiteral(" FROM employees ORDER BY order_seq, id")))
        return false;
    out->clear();
    while (q.next())
        out->append(readAccount(q));
    return true;
}

std::optional<DepartmentRow> AccountStore::department(qint32 id)
{
    QSqlQuery q = db_.query();
    // A failed statement and a missing id both give nullopt; the caller cannot tell them apart.
    if (!db_.exec(q, QStringLiteral("SELECT id, parent_id, name, position FROM departments WHERE id = ?"),
                  {id}) ||
        !q.next())
        return std::nullopt;
    return readDepartment(q);
}

std::optional<AccountRow> AccountStore::account(qint32 id)
{
    QSqlQuery q = db_.query();
    if (!db_.exec(q,
                  QStringLiteral("SELECT ") + AccountColumns + QStringLiteral(" FROM employees WHERE id = ?"),
                  {id}) ||
        !q.next())
        return std::nullopt;
    return readAccount(q);
}

std::optional<AccountRow> AccountStore::accountByLogin(const QString &loginName)
{
    QSqlQuery q = db_.query();
    // If several rows share the login name, the one the database yields first is returned.
    if (!db_.exec(q,
                  QStringLiteral("SELECT ") + AccountColumns +
                      QStringLiteral(" FROM employees WHERE login_name = ?"),
                  {loginName}) ||
        !q.next())
        return std::nullopt;
    return readAccount(q);
}

std::optional<qint32> AccountStore::addDepartment(const DepartmentRow &row)
{
    QSqlQuery q = db_.query();
    if (!db_.exec(q,
                  QStringLiteral(
                      "INSERT INTO departments (parent_id, name, position) VALUES (?, ?, ?) RETURNING id"),
                  {row.parentId, text(row.name), row.position}) ||
        !q.next())
        return std::nullopt;
    // The id comes from the RETURNING clause, which is the row q.next() moved onto.
    return q.value(0).toInt();
}

bool AccountStore::updateDepartment(const DepartmentRow &row)
{
    QSqlQuery q = db_.query();
    // A statement that runs but matches no id still returns false, through the row count.
    return db_.exec(
               q, QStringLiteral("UPDATE departments SET parent_id = ?, name = ?, position = ? WHERE id = ?"),
               {row.parentId, text(row.name), row.position, row.id}) &&
           q.numRowsAffected() == 1;
}

std::optional<qint32> AccountStore::addAccount(const AccountRow &row)
{
    QSqlQuery q = db_.query();
    if (!db_.exec(q,
                  QStringLiteral(
                      "INSERT INTO employees (branch_id, login_name, password_hash, name, sex, tooltips, "
                      "mobile, level_id, send_id, board_id, out_dept, order_seq, position, modify, "
                      "deleted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
                  accountValues(row)) ||
        !q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

bool AccountStore::updateAccount(const AccountRow &row)
{
    QSqlQuery q = db_.query();
    QVariantList values = accountValues(row);
    // The id becomes the sixteenth value, for the WHERE clause.
    values << row.id;
    return db_.exec(q,
                    QStringLiteral(
                        "UPDATE employees SET branch_id = ?, login_name = ?, password_hash = ?, name = ?, "
                        "sex = ?, tooltips = ?, mobile = ?, level_id = ?, send_id = ?, board_id = ?, "
                        "out_dept = ?, order_seq = ?, position = ?, modify = ?, deleted = ? WHERE id = ?"),
                    values) &&
           q.numRowsAffected() == 1;
}

bool AccountStore::changeNameAndPassword(qint32 id, const QString &name, const QString &passwordHash)
{
    // Returning false from either update rolls both back, so the name never changes without the
    // password. With both values empty nothing runs and the result is true; an unknown id also
    // gives true, because row counts are not checked here.
    return db_.transaction([&] {
        QSqlQuery q = db_.query();
        if (!name.isEmpty() &&
            !db_.exec(q, QStringLiteral("UPDATE employees SET name = ? WHERE id = ?"), {name, id}))
            return false;
        if (!passwordHash.isEmpty() &&
            !db_.exec(q, QStringLiteral("UPDATE employees SET password_hash = ? WHERE id = ?"),
                      {passwordHash, id}))
            return false;
        return true;
    });
}

qint64 AccountStore::directoryVersion()
{
    QSqlQuery q = db_.query();
    if (!db_.exec(q, QStringLiteral("SELECT value FROM meta WHERE key = 'directory_version'")) || !q.next())
        return -1;
    // The value is stored as text. -1 means the row is missing or the query failed, and a
    // non-numeric value reads as 0.
    return q.value(0).toString().toLongLong();
}

bool AccountStore::bumpDirectoryVersion()
{
    return db_.transaction([&] {
        // Reading and writing inside one transaction makes the new value follow the one just read;
        // a stored "41" becomes "42". A missing row gives -1, and the check below then rolls back.
        const qint64 v = directoryVersion();
        QSqlQuery q = db_.query();
        return v >= 0 &&
               db_.exec(q, QStringLiteral("UPDATE meta SET value = ? WHERE key = 'directory_version'"),
                        {QString::number(v + 1)});
    });
}

} // namespace tavik::server
