/*
 * Holds departments and accounts in memory and keeps a pre-encoded copy of them for logins. load
 * orders the departments, builds the id and login indexes, encodes one record per department and
 * per non-deleted account, and marks every block stale. The setters change an account or its live
 * entry, then reencode re-encodes that one person and marks only their block stale. snapshot
 * rebuilds just the stale blocks and hands out one shared snapshot until the next change resets
 * it, so load must run before the first snapshot.
 */
#include "directory.h"

#include "protocol/protocol.h"

#include <algorithm>

namespace tavik::server {

void Directory::load(const QList<DepartmentRow> &departments, const QList<AccountRow> &accounts)
{
    departments_.clear();
    departmentIndex_.clear();
    // Parents before children, siblings by position: a client can build its
    // tree in one pass. Departments caught in a parent cycle come last.
    QList<DepartmentRow> sorted = departments;
    // Stable sort by position, then id, fixes the sibling order that every later pass over sorted
    // keeps.
    std::stable_sort(sorted.begin(), sorted.end(), [](const DepartmentRow &a, const DepartmentRow &b) {
        return a.position != b.position ? a.position < b.position : a.id < b.id;
    });
    QSet<qint32> ids;
    for (const DepartmentRow &d : sorted)
        ids.insert(d.id);
    QSet<qint32> placed;
    QList<qint32> frontier;
    for (const DepartmentRow &d : sorted) {
        // Roots are departments whose parent is not among the loaded ids, or that name themselves
        // as parent.
        if (!ids.contains(d.parentId) || d.parentId == d.id) {
            departments_.append(d);
            placed.insert(d.id);
            frontier.append(d.id);
        }
    }
    // One scan of sorted per tree level: a department joins once its parent was placed in the
    // previous level, so siblings keep position order.
    while (!frontier.isEmpty()) {
        QList<qint32> next;
        for (const DepartmentRow &d : sorted) {
            if (!placed.contains(d.id) && frontier.contains(d.parentId)) {
                departments_.append(d);
                placed.insert(d.id);
                next.append(d.id);
            }
        }
        frontier = next;
    }
    // Whatever was never reached from a root lies in a parent cycle and is appended in sorted
    // order.
    for (const DepartmentRow &d : sorted) {
        if (!placed.contains(d.id))
            departments_.append(d);
    }
    for (qsizetype i = 0; i < departments_.size(); ++i)
        departmentIndex_.insert(departments_[i].id, i);

    accounts_ = accounts;
    accountIndex_.clear();
    loginIndex_.clear();
    for (qsizetype i = 0; i < accounts_.size(); ++i) {
        accountIndex_.insert(accounts_[i].id, i);
        // With a duplicate login name the later account wins the index, so accountByLogin returns
        // the last one.
        loginIndex_.insert(accounts_[i].loginName, i);
    }

    branches_.clear();
    for (const DepartmentRow &d : departments_) {
        Branch b;
        b.ID = d.id;
        b.ParentID = d.parentId;
        b.Name = d.name;
        b.Position = d.position;
        branches_.append(encode(b));
    }
    employees_.clear();
    employeePosition_.clear();
    // Deleted accounts stay in accounts_ and its indexes but get no encoded record and no
    // employeePosition_ entry.
    for (const AccountRow &a : accounts_) {
        if (a.deleted)
            continue;
        employeePosition_.insert(a.id, employees_.size());
        employees_.append(encode(toEmployee(a)));
    }
    // Ceiling division: 130 departments make 3 branch blocks. Branch blocks come first, then
    // employee blocks.
    const qsizetype branchBlocks = (branches_.size() + BlockRecords - 1) / BlockRecords;
    const qsizetype employeeBlocks = (employees_.size() + BlockRecords - 1) / BlockRecords;
    blocks_.clear();
    for (qsizetype b = 0; b < branchBlocks + employeeBlocks; ++b)
        blocks_.append(QByteArray());
    // Every block starts stale and the snapshot is dropped, so the next snapshot call encodes all
    // blocks.
    staleBlocks_.clear();
    for (qsizetype b = 0; b < blocks_.size(); ++b)
        staleBlocks_.append(b);
    snapshot_.reset();
}

const AccountRow *Directory::account(qint32 id) const
{
    const auto it = accountIndex_.constFind(id);
    return it == accountIndex_.cend() ? nullptr : &accounts_[*it];
}

const AccountRow *Directory::accountByLogin(const QString &loginName) const
{
    const auto it = loginIndex_.constFind(loginName);
    return it == loginIndex_.cend() ? nullptr : &accounts_[*it];
}

const DepartmentRow *Directory::department(qint32 id) const
{
    const auto it = departmentIndex_.constFind(id);
    return it == departmentIndex_.cend() ? nullptr : &departments_[*it];
}

QSet<qint32> Directory::departmentAndBelow(qint32 id) const
{
    QSet<qint32> out;
    if (!department(id))
        return out;
    // The out set stops the walk from looping when departments form a parent cycle.
    QList<qint32> todo{id};
    while (!todo.isEmpty()) {
        const qint32 current = todo.takeLast();
        if (out.contains(current))
            continue;
        out.insert(current);
        for (const DepartmentRow &d : departments_) {
            if (d.parentId == current && d.id != current)
                todo.append(d.id);
        }
    }
    return out;
}

void Directory::setName(qint32 id, const QString &name)
{
    const auto it = accountIndex_.constFind(id);
    if (it == accountIndex_.cend())
        return;
    accounts_[*it].name = name;
    reencode(id);
}

// No reencode: the hash is not part of the record sent to clients.
void Directory::setPasswordHash(qint32 id, const QString &hash)
{
    const auto it = accountIndex_.constFind(id);
    if (it != accountIndex_.cend())
        accounts_[*it].passwordHash = hash;
}

void Directory::setLive(qint32 id, const LiveInfo &live)
{
    live_.insert(id, live);
    reencode(id);
}

void Directory::setState(qint32 id, const QString &state)
{
    // A state change only applies to someone with a live entry; offline people keep OfflineState.
    const auto it = live_.find(id);
    if (it == live_.end())
        return;
    it->state = state;
    reencode(id);
}

void Directory::clearLive(qint32 id)
{
    if (live_.remove(id))
        reencode(id);
}

const LiveInfo *Directory::live(qint32 id) const
{
    const auto it = live_.constFind(id);
    return it == live_.cend() ? nullptr : &*it;
}

Employee Directory::toEmployee(const AccountRow &a) const
{
    Employee e;
    e.ID = a.id;
    e.BranchID = a.branchId;
    e.seq = a.id;
    e.LoginName = a.loginName;
    // Password stays empty: no hash and no password ever goes to a client.
    e.Name = a.name;
    e.Sex = a.sex;
    e.ToolTips = a.toolTips;
    e.Mobile = a.mobile;
    e.LevelID = a.levelId;
    e.SendID = a.sendId;
    e.BoardID = a.boardId;
    e.OrderSeq = a.orderSeq;
    e.OutDept = a.outDept;
    e.Position = a.position;
    if (const LiveInfo *l = live(a.id)) {
        e.State = l->state;
        e.LocalIP = l->localIp;
        e.LocalPort = l->localPort;
        e.IP = l->ip;
        e.Port = l->port;
    } else {
        e.State = OfflineState;
    }
    return e;
}

Employee Directory::employee(qint32 id) const
{
    const AccountRow *a = account(id);
    return a ? toEmployee(*a) : Employee{};
}

void Directory::reencode(qint32 id)
{
    const auto pos = employeePosition_.constFind(id);
    const AccountRow *a = account(id);
    // Unknown and deleted accounts have no encoded record to replace.
    if (pos == employeePosition_.cend() || !a)
        return;
    employees_[*pos] = encode(toEmployee(*a));
    const qsizetype branchBlocks = (branches_.size() + BlockRecords - 1) / BlockRecords;
    // With 130 departments (3 branch blocks), the employee at position 70 lies in block 3 + 70/64
    // = 4.
    const qsizetype block = branchBlocks + *pos / BlockRecords;
    // Each block is listed at most once, so it is rebuilt only once.
    if (!staleBlocks_.contains(block))
        staleBlocks_.append(block);
    snapshot_.reset();
}

namespace {

void appendSeriesRecord(QByteArray &out, quint8 kind, qint32 current, qint32 count, const QByteArray &record)
{
    // Layout: one kind byte, Current and Count as 4-byte integers, then the record, which gives
    // the 9 bytes per record reserved in buildBlock.
    out.append(char(kind));
    char header[8];
    codec::store<qint32>(header, current);
    codec::store<qint32>(header + 4, count);
    out.append(header, 8);
    out.append(record);
}

} // namespace

QByteArray Directory::buildBlock(qsizetype block) const
{
    // Each batch ends with the record whose Current equals Count.
    const qsizetype branchBlocks = (branches_.size() + BlockRecords - 1) / BlockRecords;
    const bool ofBranches = block < branchBlocks;
    const QList<QByteArray> &records = ofBranches ? branches_ : employees_;
    // Block 4 with 3 branch blocks starts at employee (4 − 3) × 64 = 64, and the last block may be
    // short.
    const qsizetype first = (ofBranches ? block : block - branchBlocks) * BlockRecords;
    const qsizetype end = qMin(first + BlockRecords, records.size());
    QByteArray out;
    out.reserve((end - first) *
                (9 + (ofBranches ? RecordTraits<Branch>::Size : RecordTraits<Employee>::Size)));
    for (qsizetype i = first; i < end; ++i)
        appendSeriesRecord(out, ofBranches ? skSendBranch : skSendEmployee, qint32(i),
                           qint32(records.size() - 1), records[i]);
    return out;
}

std::shared_ptr<const DirectorySnapshot> Directory::snapshot()
{
    if (!snapshot_) {
        // A snapshot held by a login in progress keeps its own blocks.
        for (const qsizetype b : std::as_const(staleBlocks_))
            blocks_[b] = buildBlock(b);
        staleBlocks_.clear();
        // The snapshot takes the current blocks list, and it is reused until a change or load
        // resets snapshot_.
        snapshot_ = std::make_shared<const DirectorySnapshot>(DirectorySnapshot{blocks_});
    }
    return snapshot_;
}

} // namespace tavik::server
