/*
 * Implements the administrator commands by checking command-line values against the GBK byte sizes
 * of their wire fields and then writing through the account store inside one database transaction.
 * Each add or change builds a fresh row or loads the stored one, lays only the set optional fields
 * over it and validates the result before any write. The row write and the directory version bump
 * run in the same transaction. A command's success line goes to out only after that transaction
 * reports success. Errors come back as text and end the command early.
 */
#include "admin.h"

#include "server/password.h"

#include "protocol/gbk.h"

namespace tavik::server::admin {

namespace {

// Returns an error naming what when the text holds a character GBK cannot encode or needs more
// than capacity bytes in GBK; empty means it fits. Encodability is tested first, so byteLength is
// only asked of text GBK can write. Example: with capacity 40, twenty Chinese characters at two
// GBK bytes each fit exactly.
QString checkText(const QString &what, const QString &text, int capacity)
{
    if (!gbk::canEncode(text))
        return QStringLiteral("%1 holds characters that GBK cannot write").arg(what);
    if (gbk::byteLength(text) > capacity)
        return QStringLiteral("%1 is longer than %2 bytes in GBK").arg(what).arg(capacity);
    return {};
}

// Lays each set field of f over row and leaves unset ones alone, then validates the whole row, so
// changing one field still fails if an untouched field breaks a rule. Used by addUser on a fresh
// row and by changeUser on a stored one. It returns the first error found, possibly with row
// partly changed, and callers then return without storing it.
QString apply(Storage &storage, AccountRow &row, const AccountFields &f)
{
    // Only the name is trimmed; title, sex and mobile are kept exactly as given.
    if (f.name)
        row.name = f.name->trimmed();
    if (f.branchId)
        row.branchId = *f.branchId;
    // The title option is stored in the toolTips column.
    if (f.title)
        row.toolTips = *f.title;
    if (f.sex)
        row.sex = *f.sex;
    if (f.mobile)
        row.mobile = *f.mobile;
    if (f.levelId)
        row.levelId = *f.levelId;
    if (f.sendId)
        row.sendId = *f.sendId;
    if (f.boardId)
        row.boardId = *f.boardId;
    if (f.outDept)
        row.outDept = *f.outDept;
    if (f.orderSeq)
        row.orderSeq = *f.orderSeq;
    if (f.modify)
        row.modify = *f.modify;
    if (f.deleted)
        row.deleted = *f.deleted;
    // Tested after the overlay, so a name of only spaces, which trimming empties, is caught here
    // as well.
    if (row.name.isEmpty())
        return QStringLiteral("a user needs a display name (--name)");
    // GBK byte limits per field: name 40, title 30, sex 1, mobile 20; the loop returns at the
    // first field that does not fit.
    for (const auto &[what, text, cap] : {std::tuple{QStringLiteral("the name"), row.name, 40},
                                          std::tuple{QStringLiteral("the title"), row.toolTips, 30},
                                          std::tuple{QStringLiteral("the sex"), row.sex, 1},
                                          std::tuple{QStringLiteral("the mobile"), row.mobile, 20}}) {
        const QString e = checkText(what, text, cap);
        if (!e.isEmpty())
            return e;
    }
    if (row.modify < 0 || row.modify > 3)
        return QStringLiteral("--modify takes 0 (name and password), 1 (password), 2 (name) or 3 (nothing)");
    // branchId must name a stored department; for a new account it always comes from f, since
    // addUser refuses to go on without it.
    if (!storage.accounts().department(row.branchId))
        return QStringLiteral("no department %1").arg(row.branchId);
    return {};
}

} // namespace

// Refuses a name that is empty, all whitespace, or has whitespace at either end, since trimming
// would change it; inner spaces pass. Example: " bob" fails, "bob" goes on to the 20-byte GBK
// check.
QString checkLoginName(const QString &loginName)
{
    if (loginName.trimmed().isEmpty() || loginName != loginName.trimmed())
        return QStringLiteral("an account name is not empty and has no spaces around it");
    return checkText(QStringLiteral("the account name"), loginName, 20);
}

// A new department takes parent 0 and position 0 when unset; parent 0 skips the existence check
// and marks a top-level department, matching how the demo stores its root.
QString addDepartment(Storage &storage, const DepartmentFields &f, QTextStream &out)
{
    DepartmentRow row;
    row.name = f.name.value_or(QString()).trimmed();
    row.parentId = f.parentId.value_or(0);
    row.position = f.position.value_or(0);
    if (row.name.isEmpty())
        return QStringLiteral("a department needs a name (--name)");
    // Department names get 60 GBK bytes.
    if (const QString e = checkText(QStringLiteral("the name"), row.name, 60); !e.isEmpty())
        return e;
    if (row.parentId != 0 && !storage.accounts().department(row.parentId))
        return QStringLiteral("no parent department %1").arg(row.parentId);
    std::optional<qint32> id;
    // id is filled inside the lambda; a failed insert leaves it empty and also makes the
    // transaction report failure, so *id below is read only after success.
    const bool ok = storage.database().transaction([&] {
        id = storage.accounts().addDepartment(row);
        return id && storage.accounts().bumpDirectoryVersion();
    });
    if (!ok)
        return QStringLiteral("could not store the department");
    out << "department " << *id << "\t" << row.name << "\n";
    return {};
}

// Loads the stored department, lays the set fields over it, checks the name again and refuses a
// parent equal to the department's own id before writing.
QString changeDepartment(Storage &storage, qint32 id, const DepartmentFields &f, QTextStream &out)
{
    std::optional<DepartmentRow> row = storage.accounts().department(id);
    if (!row)
        return QStringLiteral("no department %1").arg(id);
    if (f.name)
        row->name = f.name->trimmed();
    if (f.parentId)
        row->parentId = *f.parentId;
    if (f.position)
        row->position = *f.position;
    if (row->name.isEmpty())
        return QStringLiteral("a department needs a name");
    if (const QString e = checkText(QStringLiteral("the name"), row->name, 60); !e.isEmpty())
        return e;
    // Example: department 5 given parent 5 is rejected here.
    if (row->parentId == id)
        return QStringLiteral("a department cannot be its own parent");
    const bool ok = storage.database().transaction([&] {
        return storage.accounts().updateDepartment(*row) && storage.accounts().bumpDirectoryVersion();
    });
    if (!ok)
        return QStringLiteral("could not store the department");
    out << "department " << id << "\t" << row->name << "\n";
    return {};
}

// Checks the login name and that no account holds it, requires a department, applies f to a fresh
// row and then hashes the password with the given iteration count. Only a generated password is
// echoed to out.
QString addUser(Storage &storage, const QString &loginName, const AccountFields &f, QString pw,
                int iterations, QTextStream &out)
{
    if (const QString e = checkLoginName(loginName); !e.isEmpty())
        return e;
    if (storage.accounts().accountByLogin(loginName))
        return QStringLiteral("the account %1 exists").arg(loginName);
    AccountRow row;
    row.loginName = loginName;
    // Checked before apply because a fresh row has no stored department to fall back on.
    if (!f.branchId)
        return QStringLiteral("a user needs a department (--dept)");
    if (const QString e = apply(storage, row, f); !e.isEmpty())
        return e;
    // An empty pw asks for a generated one; the flag decides whether the password is printed.
    const bool generated = pw.isEmpty();
    if (generated)
        pw = password::generate();
    // The 20-byte GBK limit also holds for a generated password.
    if (const QString e = checkText(QStringLiteral("the password"), pw, 20); !e.isEmpty())
        return e;
    row.passwordHash = password::hash(pw, iterations);
    std::optional<qint32> id;
    const bool ok = storage.database().transaction([&] {
        id = storage.accounts().addAccount(row);
        return id && storage.accounts().bumpDirectoryVersion();
    });
    if (!ok)
        return QStringLiteral("could not store the account");
    out << "user " << *id << "\t" << loginName;
    if (generated)
        out << "\tpassword " << pw;
    out << "\n";
    return {};
}

// The login name is only the lookup key and stays unchanged; the stored password hash is written
// back untouched because apply never sets it.
QString changeUser(Storage &storage, const QString &loginName, const AccountFields &f, QTextStream &out)
{
    std::optional<AccountRow> row = storage.accounts().accountByLogin(loginName);
    if (!row)
        return QStringLiteral("no account %1").arg(loginName);
    if (const QString e = apply(storage, *row, f); !e.isEmpty())
        return e;
    const bool ok = storage.database().transaction(
        [&] { return storage.accounts().updateAccount(*row) && storage.accounts().bumpDirectoryVersion(); });
    if (!ok)
        return QStringLiteral("could not store the account");
    // Accounts left with the deleted flag set get a trailing marker.
    out << "user " << row->id << "\t" << loginName << (row->deleted ? "\tdeleted" : "") << "\n";
    return {};
}

// Only the password hash of the loaded row changes, but the whole row is written back together
// with a directory version bump.
QString setPassword(Storage &storage, const QString &loginName, QString pw, int iterations, QTextStream &out)
{
    std::optional<AccountRow> row = storage.accounts().accountByLogin(loginName);
    if (!row)
        return QStringLiteral("no account %1").arg(loginName);
    const bool generated = pw.isEmpty();
    if (generated)
        pw = password::generate();
    if (const QString e = checkText(QStringLiteral("the password"), pw, 20); !e.isEmpty())
        return e;
    row->passwordHash = password::hash(pw, iterations);
    const bool ok = storage.database().transaction(
        [&] { return storage.accounts().updateAccount(*row) && storage.accounts().bumpDirectoryVersion(); });
    if (!ok)
        return QStringLiteral("could not store the password");
    out << "password set for " << loginName;
    if (generated)
        out << ": " << pw;
    out << "\n";
    return {};
}

// Both tables are read before anything is printed, so a failed read writes nothing. Each section
// opens with a # line naming its tab-separated columns; users omit sex, mobile and orderSeq and
// print deleted as 1 or 0.
QString list(Storage &storage, QTextStream &out)
{
    QList<DepartmentRow> departments;
    QList<AccountRow> accounts;
    if (!storage.accounts().departments(&departments) || !storage.accounts().accounts(&accounts))
        return QStringLiteral("cannot read the directory");
    out << "# departments: id\tparent\tposition\tname\n";
    for (const DepartmentRow &d : departments)
        out << d.id << "\t" << d.parentId << "\t" << d.position << "\t" << d.name << "\n";
    out << "# users: id\tdept\tlogin\tname\ttitle\tlevel\tsend\tboard\toutdept\tmodify\tdeleted\n";
    for (const AccountRow &a : accounts)
        out << a.id << "\t" << a.branchId << "\t" << a.loginName << "\t" << a.name << "\t" << a.toolTips
            << "\t" << a.levelId << "\t" << a.sendId << "\t" << a.boardId << "\t" << a.outDept << "\t"
            << a.modify << "\t" << (a.deleted ? 1 : 0) << "\n";
    return {};
}

} // namespace tavik::server::admin
