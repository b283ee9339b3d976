// The organisation as the server holds it in memory: departments, accounts
// (with their password hashes, which never leave this object towards a
// client) and the live presence of everyone online. Logins read the
// directory from a snapshot of pre-encoded records, so a login storm costs
// copies, not encoding.
#pragma once

#include "storage/accounts.h"

#include "protocol/records_session.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>

#include <memory>

namespace tavik::server {

// What a live connection adds to a person's record.
struct LiveInfo
{
    QString state;
    QString localIp;
    qint32 localPort = 0;
    QString ip;
    qint32 port = 0;
};

// The state text of everybody who is not connected.
inline const QString OfflineState = QStringLiteral("断开");

// The whole directory as a login sends it: the numbered series of
// departments, then of people, as packets ready to write, in blocks. A
// presence change re-encodes one block; every login of the same moment
// shares the same blocks.
struct DirectorySnapshot
{
    QList<QByteArray> blocks;
};

class Directory
{
public:
    // Replaces the persistent part; the live part of people still present is kept.
    void load(const QList<DepartmentRow> &departments, const QList<AccountRow> &accounts);

    const AccountRow *account(qint32 id) const;
    // Exact, case-sensitive, as clients compare account names.
    const AccountRow *accountByLogin(const QString &loginName) const;
    const DepartmentRow *department(qint32 id) const;
    const QList<DepartmentRow> &departments() const { return departments_; }
    const QList<AccountRow> &accounts() const { return accounts_; }
    // The department and every department below it.
    QSet<qint32> departmentAndBelow(qint32 id) const;

    void setName(qint32 id, const QString &name);
    void setPasswordHash(qint32 id, const QString &hash);

    void setLive(qint32 id, const LiveInfo &live);
    void setState(qint32 id, const QString &state);
    void clearLive(qint32 id);
    const LiveInfo *live(qint32 id) const;

    // The person's record as clients get it: live fields filled, password empty.
    Employee employee(qint32 id) const;

    std::shared_ptr<const DirectorySnapshot> snapshot();

    // Records per block of a snapshot.
    static constexpr qsizetype BlockRecords = 64;

private:
    void reencode(qint32 id);
    QByteArray buildBlock(qsizetype block) const;
    Employee toEmployee(const AccountRow &a) const;

    QList<DepartmentRow> departments_;
    QHash<qint32, qsizetype> departmentIndex_;
    QList<AccountRow> accounts_;
    QHash<qint32, qsizetype> accountIndex_;
    QHash<QString, qsizetype> loginIndex_;
    QHash<qint32, LiveInfo> live_;

    QList<QByteArray> branches_;
    QList<QByteArray> employees_;
    QHash<qint32, qsizetype> employeePosition_;
    QList<QByteArray> blocks_;
    QList<qsizetype> staleBlocks_;
    std::shared_ptr<const DirectorySnapshot> snapshot_;
};

} // namespace tavik::server
