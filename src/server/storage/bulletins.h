// Bulletins in the database. The publisher's name comes from the directory
// when a bulletin is sent out.
#pragma once

#include "database.h"
#include "rows.h"

#include "protocol/records_work.h"

#include <QList>

#include <optional>

namespace tavik::server {

struct BulletinRow
{
    TCBBoardMSG board; // FromName left empty
    qint32 deptId = 0; // the publisher's department when it was published
};

class BulletinStore
{
public:
    explicit BulletinStore(Database &db) : db_(db) {}

    std::optional<qint32> insert(const BulletinRow &row);
    bool updateByPublisher(const BulletinRow &row);
    bool remove(qint32 id);
    std::optional<BulletinRow> get(qint32 id);
    // Bulletins still valid at the moment now (created less than theDay
    // days before it), oldest first.
    bool validAt(double now, QList<BulletinRow> *out);
    // Bulletins whose validity ended after the moment after, up to and
    // including the moment upTo.
    bool endedBetween(double after, double upTo, QList<BulletinRow> *out);
    bool all(QList<BulletinRow> *out);

private:
    bool select(const QString &where, const QVariantList &values, QList<BulletinRow> *out);
    Database &db_;
};

} // namespace tavik::server
