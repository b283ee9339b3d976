// The administrator's commands over the database: departments, accounts,
// passwords and the demo organisation. Each returns an error text, empty on
// success, and writes what it did to out. Every change bumps the directory
// version so a running server reloads it.
#pragma once

#include "server/storage/storage.h"

#include <QTextStream>

#include <optional>

namespace tavik::server::admin {

// Fields given on the command line; unset ones keep their value (or take
// the default for a new account).
struct AccountFields
{
    std::optional<QString> name;
    std::optional<qint32> branchId;
    std::optional<QString> title; // ToolTips
    std::optional<QString> sex;
    std::optional<QString> mobile;
    std::optional<qint32> levelId;
    std::optional<qint32> sendId;
    std::optional<qint32> boardId;
    std::optional<qint32> outDept;
    std::optional<qint32> orderSeq;
    std::optional<qint32> modify;
    std::optional<bool> deleted;
};

struct DepartmentFields
{
    std::optional<QString> name;
    std::optional<qint32> parentId;
    std::optional<qint32> position;
};

QString addDepartment(Storage &storage, const DepartmentFields &fields, QTextStream &out);
QString changeDepartment(Storage &storage, qint32 id, const DepartmentFields &fields, QTextStream &out);
// password empty: a random one is made and printed.
QString addUser(Storage &storage, const QString &loginName, const AccountFields &fields, QString password,
                int iterations, QTextStream &out);
QString changeUser(Storage &storage, const QString &loginName, const AccountFields &fields, QTextStream &out);
QString setPassword(Storage &storage, const QString &loginName, QString password, int iterations,
                    QTextStream &out);
QString list(Storage &storage, QTextStream &out);

// A few departments in a tree and a dozen people of every level. With an
// empty password every account gets its own random one; all are printed.
QString initDemo(Storage &storage, const QString &password, int iterations, QTextStream &out);

// Checks shared by the commands: names fit their wire fields.
QString checkLoginName(const QString &loginName);

} // namespace tavik::server::admin
