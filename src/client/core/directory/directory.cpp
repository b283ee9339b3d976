/*
 * Holds the directory's departments and employees as owned blocks, with id indexes and a
 * parent-to-children index, and walks the department tree. Adding appends a block and indexes it
 * by id, keeping the first one; a department is also listed under its ParentID. Clearing moves the
 * blocks into the old lists through retire, so pointers from earlier batches stay valid until
 * reset destroys both lists. FindBranchsByID and branchAndDescendants share walkBranchs and differ
 * only in what they do with each visited id.
 */
#include "directory.h"

#include <QStringTokenizer>

#include <iterator>

namespace tavik {

namespace {

// Returned by reference for ids without children, so it must outlive every caller; a
// namespace-level empty vector does.
const std::vector<const Branch *> kNoBranchs;

template <typename T>
void retire(std::vector<std::unique_ptr<T>> &list, std::vector<std::unique_ptr<T>> &old)
{
    // Only the owners move; the blocks stay where they are, so every pointer handed out earlier
    // still points at a live block.
    old.insert(old.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    list.clear();
}

} // namespace

void Directory::reset()
{
    // The clear calls retire the current blocks first, so the two calls that follow free every
    // block of every batch.
    clearEmployees();
    clearBranchs();
    m_oldEmployees.clear();
    m_oldBranchs.clear();
}

void Directory::clearBranchs()
{
    // The indexes hold raw pointers into m_branchs, so they are emptied in the same step as the
    // blocks are retired.
    m_children.clear();
    m_branchByID.clear();
    retire(m_branchs, m_oldBranchs);
}

Branch *Directory::addBranch(const Branch &b)
{
    auto &block = m_branchs.emplace_back(std::make_unique<Branch>(b));
    if (!m_branchByID.contains(block->ID)) // the first of a duplicate id wins
        m_branchByID.insert(block->ID, block.get());
    // A department is listed under its ParentID even if that parent never arrives. Ids 5 and 6
    // with ParentID 1 make m_children[1] = {5, 6}.
    m_children[block->ParentID].push_back(block.get());
    return block.get();
}

void Directory::clearEmployees()
{
    // Me points at a block of this list, so it is dropped together with the list.
    Me = nullptr;
    m_employeeByID.clear();
    retire(m_employees, m_oldEmployees);
}

Employee *Directory::addEmployee(const Employee &e)
{
    auto &block = m_employees.emplace_back(std::make_unique<Employee>(e));
    if (!m_employeeByID.contains(block->ID))
        m_employeeByID.insert(block->ID, block.get());
    return block.get();
}

Employee *Directory::FindEmployeeByID(qint32 id) const
{
    return m_employeeByID.value(id, nullptr);
}

Employee *Directory::FindEmployeeByName(const QString &text) const
{
    for (const auto &e : m_employees) {
        // Both names are tested per employee in one pass, so an earlier employee matched by Name
        // wins over a later one matched by LoginName.
        if (e->LoginName == text || e->Name == text)
            return e.get();
    }
    return nullptr;
}

const Branch *Directory::branchByID(qint32 id) const
{
    return m_branchByID.value(id, nullptr);
}

const std::vector<const Branch *> &Directory::childBranchs(qint32 id) const
{
    const auto it = m_children.constFind(id);
    return it == m_children.cend() ? kNoBranchs : *it;
}

// Depth first from id, children in list order, never entering an id twice.
// An explicit stack: a long ParentID chain must not exhaust the call stack.
template <typename Visit>
void Directory::walkBranchs(qint32 id, QSet<qint32> &seen, Visit visit) const
{
    std::vector<qint32> stack{id};
    while (!stack.empty()) {
        const qint32 current = stack.back();
        stack.pop_back();
        // An id can be pushed more than once through a cycle or a repeated id; it is skipped when
        // popped again.
        if (seen.contains(current))
            continue;
        seen.insert(current);
        visit(current);
        const auto &children = childBranchs(current);
        // Children are pushed in reverse so the first in list order is popped first. For 1 with
        // children 5 and 6 the order is 1, 5, the subtree of 5, then 6.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back((*it)->ID);
    }
}

void Directory::FindBranchsByID(qint32 id, QString &seen, QString &result) const
{
    result.clear();
    // Membership in seen is textual: only a token written exactly as the
    // decimal form of an id stands for that id.
    QSet<qint32> visited;
    // A token such as "07" or " 7" parses as 7 but is not its decimal form, so it marks nothing as
    // visited.
    for (const auto token : QStringTokenizer(seen, u',')) {
        bool ok = false;
        const qint32 value = token.toInt(&ok);
        if (ok && token == QString::number(value))
            visited.insert(value);
    }
    // Each newly entered id goes into both result and seen, so a later call with the same seen
    // skips this subtree; when id itself is already in seen, result stays empty.
    walkBranchs(id, visited, [&](qint32 branch) {
        const QString text = QString::number(branch);
        if (!result.isEmpty())
            result += u',';
        result += text;
        if (!seen.isEmpty())
            seen += u',';
        seen += text;
    });
}

QSet<qint32> Directory::branchAndDescendants(qint32 id) const
{
    QSet<qint32> ids;
    walkBranchs(id, ids, [](qint32) {});
    return ids;
}

bool idInList(qint32 id, const QString &list)
{
    const QString text = QString::number(id);
    // Whole tokens are compared, so 12 does not match inside ",112,".
    for (const auto token : QStringTokenizer(list, u','))
        if (token == text)
            return true;
    return false;
}

} // namespace tavik
