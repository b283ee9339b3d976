// The organisation directory received at login: departments and employees in
// arrival order, the logged-in user, and the lookups every subsystem uses.
//
// One Directory object owns every block; addresses stay stable until reset(),
// so trees, windows and Me may keep plain pointers to them. A new batch from
// the server empties a list, but the blocks it held stay alive until reset()
// (at logout): a tree still showing the previous directory never reads freed
// memory, whatever order the server sends things in. All use happens on the
// UI thread (the receive thread hands each record over synchronously), so the
// lists carry no lock.
#pragma once

#include "protocol/protocol.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace tavik {

class Directory
{
public:
    Directory() = default;
    Directory(const Directory &) = delete;
    Directory &operator=(const Directory &) = delete;

    // Frees every block, current and emptied out, and drops Me. Whoever calls
    // it must first drop the tree nodes and windows that point at blocks.
    void reset();

    // Departments, in the order received. Clearing empties the list and its
    // indexes; the blocks live on until reset().
    void clearBranchs();
    Branch *addBranch(const Branch &b);
    const std::vector<std::unique_ptr<Branch>> &Branchs() const { return m_branchs; }

    // Employees, in the order received. Clearing empties the list and its
    // index and drops Me; the blocks live on until reset().
    void clearEmployees();
    Employee *addEmployee(const Employee &e);
    const std::vector<std::unique_ptr<Employee>> &Employees() const { return m_employees; }

    // The logged-in user: a block of Employees, or null outside a login.
    Employee *Me = nullptr;

    // The first employee with that id, or null. The id of a stored block must
    // not be changed: the index is keyed by it.
    Employee *FindEmployeeByID(qint32 id) const;
    // The first employee, in list order, whose LoginName or else whose Name
    // equals text exactly. Names may change after arrival, so this walks the list.
    Employee *FindEmployeeByName(const QString &text) const;
    // The first department with that id, or null. ID and ParentID of a stored
    // department must not be changed: the indexes are keyed by them.
    const Branch *branchByID(qint32 id) const;

    // The ids of department id and all departments below it, depth first in
    // list order, as comma-separated decimal text in result. seen holds ids
    // already visited (comma-separated; extended by this call): a visited id
    // is not entered again, which also ends cycles in ParentID.
    void FindBranchsByID(qint32 id, QString &seen, QString &result) const;
    // The same set for callers that only test membership: id and every id
    // below it.
    QSet<qint32> branchAndDescendants(qint32 id) const;

    // The departments whose ParentID is id, in list order.
    const std::vector<const Branch *> &childBranchs(qint32 id) const;

private:
    template <typename Visit>
    void walkBranchs(qint32 id, QSet<qint32> &seen, Visit visit) const;

    std::vector<std::unique_ptr<Branch>> m_branchs;
    QHash<qint32, Branch *> m_branchByID;
    QHash<qint32, std::vector<const Branch *>> m_children;

    std::vector<std::unique_ptr<Employee>> m_employees;
    QHash<qint32, Employee *> m_employeeByID;

    // Blocks of earlier batches, kept until reset().
    std::vector<std::unique_ptr<Branch>> m_oldBranchs;
    std::vector<std::unique_ptr<Employee>> m_oldEmployees;
};

// True when id occurs in a comma-separated id list such as FindBranchsByID's
// result (the id enclosed in commas inside the list enclosed in commas).
bool idInList(qint32 id, const QString &list);

} // namespace tavik
