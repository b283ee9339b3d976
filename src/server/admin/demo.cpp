// The demo organisation: enough structure to see every level, right and
// tree shape of the client.
#include "admin.h"

#include "server/password.h"

namespace tavik::server::admin {

namespace {

// One department of the demo tree; it must come after its parent in the table, because the
// parent's stored id is looked up when the child is inserted.
struct DemoDepartment
{
    const char16_t *name;
    int parent; // index into the list, -1 for the top
};

// One demo account; level, send, board, outDept and modify are copied unchanged into the account
// row's levelId, sendId, boardId, outDept and modify.
struct DemoPerson
{
    const char *login;
    const char16_t *name;
    const char16_t *title;
    int department; // index into the department list
    int level, send, board, outDept, modify;
    const char16_t *sex;
};

// Order matters: index 0 is the root and every parent index is smaller than the index of its
// child.
const DemoDepartment departments[] = {
    {u"总公司", -1}, {u"行政部", 0}, {u"技术部", 0}, {u"开发组", 2}, {u"测试组", 2}, {u"销售部", 0},
};

// Logins are plain ASCII, read with fromLatin1; modify values stay within the 0 to 3 range that
// the admin commands accept.
const DemoPerson people[] = {
    {"zhangwei", u"张伟", u"总经理", 0, 3, 3, 1, 0, 0, u"M"},
    {"wangfang", u"王芳", u"行政经理", 1, 2, 1, 1, 0, 0, u"F"},
    {"lina", u"李娜", u"行政专员", 1, 0, 1, 0, 0, 1, u"F"},
    {"liuyang", u"刘洋", u"技术总监", 2, 2, 3, 1, 0, 0, u"M"},
    {"chenjing", u"陈静", u"开发组长", 3, 1, 1, 0, 0, 0, u"F"},
    {"yangmin", u"杨敏", u"开发工程师", 3, 0, 1, 0, 0, 2, u"F"},
    {"zhaolei", u"赵磊", u"开发工程师", 3, 0, 0, 0, 0, 0, u"M"},
    {"huangqiang", u"黄强", u"测试组长", 4, 1, 1, 0, 0, 0, u"M"},
    {"zhoujie", u"周杰", u"测试工程师", 4, 0, 1, 0, 1, 0, u"M"},
    {"wuxia", u"吴霞", u"销售经理", 5, 2, 1, 1, 0, 0, u"F"},
    {"xuming", u"徐明", u"销售代表", 5, 0, 1, 0, 1, 3, u"M"},
    {"sunli", u"孙丽", u"销售代表", 5, 0, 0, 0, 0, 0, u"F"},
};

} // namespace

// Refuses unless the department table is empty, then inserts every department, every person and
// one version bump in a single transaction. Output lines are gathered while inserting and printed
// only after the whole transaction succeeds, so a failure prints nothing.
QString initDemo(Storage &storage, const QString &password, int iterations, QTextStream &out)
{
    QList<DepartmentRow> existing;
    if (!storage.accounts().departments(&existing))
        return QStringLiteral("cannot read the database");
    if (!existing.isEmpty())
        return QStringLiteral("the database already holds an organisation; use a new file for the demo");

    QList<qint32> deptIds;
    QStringList lines;
    const bool ok = storage.database().transaction([&] {
        int position = 0;
        for (const DemoDepartment &d : departments) {
            DepartmentRow row;
            row.name = QString::fromUtf16(d.name);
            // deptIds holds stored ids in table order; example: the fourth entry has parent 2 and
            // takes the id stored for the third.
            row.parentId = d.parent < 0 ? 0 : deptIds.at(d.parent);
            // Positions run 0, 1, 2 and so on across all departments, not per parent.
            row.position = position++;
            const auto id = storage.accounts().addDepartment(row);
            if (!id)
                return false;
            deptIds << *id;
        }
        int order = 0;
        for (const DemoPerson &p : people) {
            AccountRow row;
            row.loginName = QString::fromLatin1(p.login);
            row.name = QString::fromUtf16(p.name);
            row.toolTips = QString::fromUtf16(p.title);
            row.sex = QString::fromUtf16(p.sex);
            row.branchId = deptIds.at(p.department);
            row.levelId = p.level;
            row.sendId = p.send;
            row.boardId = p.board;
            row.outDept = p.outDept;
            row.modify = p.modify;
            // orderSeq follows table order, 0 to 11 for the twelve people.
            row.orderSeq = order++;
            // With an empty password each account draws its own; otherwise every account shares
            // the given one, which is repeated on every line.
            const QString pw = password.isEmpty() ? password::generate() : password;
            row.passwordHash = password::hash(pw, iterations);
            const auto id = storage.accounts().addAccount(row);
            if (!id)
                return false;
            // The four-string arg call fills %1 to %4 at once; each following numeric arg fills
            // the lowest marker left, %5 through %9.
            lines << QStringLiteral("%1\t%2\t%3\t%4\tlevel %5\tsend %6\tboard %7\toutdept %8\tmodify %9")
                         .arg(row.loginName, pw, row.name, row.toolTips)
                         .arg(row.levelId)
                         .arg(row.sendId)
                         .arg(row.boardId)
                         .arg(row.outDept)
                         .arg(row.modify);
        }
        // Any failed insert has already returned false, so the bump runs only once every row is
        // added.
        return storage.accounts().bumpDirectoryVersion();
    });
    if (!ok)
        return QStringLiteral("could not store the demo organisation");
    out << "# demo organisation: " << deptIds.size() << " departments, " << lines.size() << " accounts\n";
    out << "# account\tpassword\tname\ttitle\trights\n";
    for (const QString &l : lines)
        out << l << "\n";
    return {};
}

} // namespace tavik::server::admin
