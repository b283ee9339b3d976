// Departments and user accounts in the database.
#pragma once

#include "database.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavik::server {

struct DepartmentRow
{
    qint32 id = 0;
    qint32 parentId = 0;
    QString name;
    qint32 position = 0;
};

struct AccountRow
{
    qint32 id = 0;
    qint32 branchId = 0;
    QString loginName;
    QString passwordHash;
    QString name;
    QString sex;
    QString toolTips;
    QString mobile;
    qint32 levelId = 0;
    qint32 sendId = 0;
    qint32 boardId = 0;
    qint32 outDept = 0;
    qint32 orderSeq = 0;
    qint32 position = 0;
    qint32 modify = 0; // 0 name and password, 1 password only, 2 name only, 3 nothing
    bool deleted = false;
};

class AccountStore
{
public:
    explicit AccountStore(Database &db) : db_(db) {}

    bool departments(QList<DepartmentRow> *out);
    bool accounts(QList<AccountRow> *out);
    std::optional<DepartmentRow> department(qint32 id);
    std::optional<AccountRow> account(qint32 id);
    std::optional<AccountRow> accountByLogin(const QString &loginName);

    // New rows take the next id; returns it.
    std::optional<qint32> addDepartment(const DepartmentRow &row);
    bool updateDepartment(const DepartmentRow &row);
    std::optional<qint32> addAccount(const AccountRow &row);
    // Every column but the id.
    bool updateAccount(const AccountRow &row);
    // The change a user makes to their own display name and password, in one
    // transaction; an empty value keeps the stored one.
    bool changeNameAndPassword(qint32 id, const QString &name, const QString &passwordHash);

    // Bumped by every change made outside the running server, so it can
    // notice and reload the directory.
    qint64 directoryVersion();
    bool bumpDirectoryVersion();

private:
    Database &db_;
};

} // namespace tavik::server
